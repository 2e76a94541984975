#pragma once

// The system's ANSI code page, in which the status file and other small local XML files are
// written. Windows: CP_ACP. Linux: the locale's character set, normally UTF-8.

#include <string>
#include <string_view>

namespace platform {

[[nodiscard]] std::string AnsiToUtf8(std::string_view ansi);
// Characters the code page cannot hold become "?".
[[nodiscard]] std::string Utf8ToAnsi(std::string_view text);

}  // namespace platform
