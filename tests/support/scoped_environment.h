#pragma once

#include <optional>
#include <string>

namespace test_support {

// Sets an environment variable for the lifetime of the object and restores the old value.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::string& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// True on the Windows build (the tests' platform query; the tests carry no #ifdef).
[[nodiscard]] bool IsWindows();

}  // namespace test_support
