#pragma once

// The process environment, as the C runtime sees it, so that libraries loaded into the process
// and child processes see the same values.

#include <optional>
#include <string>

namespace platform {

// None when the variable is not set.
[[nodiscard]] std::optional<std::string> EnvironmentValue(const std::string& name);
// Windows has no empty variables: an empty value removes the variable there.
bool SetEnvironmentValue(const std::string& name, const std::string& value);
bool UnsetEnvironmentValue(const std::string& name);

}  // namespace platform
