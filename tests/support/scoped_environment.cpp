/*
 * Remembers a variable's value before overwriting it, then writes it back or unsets a variable
 * that had none. Objects for the same name must therefore end in reverse order of their creation.
 */
#include "support/scoped_environment.h"

#include "platform/environment.h"
#include "platform/paths.h"

namespace test_support {

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value)
    : name_(std::move(name)), previous_(platform::EnvironmentValue(name_)) {
  platform::SetEnvironmentValue(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() {
  if (previous_) {
    platform::SetEnvironmentValue(name_, *previous_);
  } else {
    platform::UnsetEnvironmentValue(name_);
  }
}

bool IsWindows() {
  return platform::PreferredSeparator() == '\\';
}

}  // namespace test_support
