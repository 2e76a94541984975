#include "platform/environment.h"

#include <stdlib.h>

#include "platform/win32/wide.h"

namespace platform {

std::optional<std::string> EnvironmentValue(const std::string& name) {
  const wchar_t* value = _wgetenv(win32::ToWide(name).c_str());
  if (value == nullptr)
    return std::nullopt;
  return win32::FromWide(value);
}

// _wputenv keeps the C runtime's copy and the process block in step; SetEnvironmentVariableW
// alone would leave getenv in a loaded library reading the old value.
bool SetEnvironmentValue(const std::string& name, const std::string& value) {
  if (value.empty())
    return UnsetEnvironmentValue(name);
  return _wputenv(win32::ToWide(name + "=" + value).c_str()) == 0;
}

bool UnsetEnvironmentValue(const std::string& name) {
  return _wputenv(win32::ToWide(name + "=").c_str()) == 0;
}

}  // namespace platform
