#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The system's message text for an error code without its trailing line break (FormatMessageW
// from the system table; strerror's text of an errno value on Linux). None when the system has
// no text for the code.
// Internet error codes (12001 to 12999) take WinINet's texts, as FormatMessage gives them from
// wininet.dll's message table; Linux, which reports the same codes for libcurl's failures,
// gives the same meanings from InternetErrorMessage.
[[nodiscard]] std::optional<std::string> SystemErrorMessage(uint32_t code);

// The first and last of WinINet's error codes.
inline constexpr uint32_t kFirstInternetErrorCode = 12000;
inline constexpr uint32_t kLastInternetErrorCode = 12999;
// Our own text for an internet error code the transport reports; none for any other code.
[[nodiscard]] std::optional<std::string> InternetErrorMessage(uint32_t code);

}  // namespace platform
