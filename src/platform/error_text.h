#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The system's message text for an error code without its trailing line break (FormatMessageW
// from the system table; strerror's text of an errno value on Linux). None when the system has
// no text for the code.
[[nodiscard]] std::optional<std::string> SystemErrorMessage(uint32_t code);

}  // namespace platform
