#pragma once

// Reading a child program's output with a time limit, for the programs the platform runs
// (systemctl, crontab) that must not hold the client for ever.

#include <chrono>
#include <string>

namespace platform::posix {

// Reads `fd` until the writer closes it or `limit` passes; false on the limit.
[[nodiscard]] bool ReadUntilClosed(int fd, std::string& output, std::chrono::milliseconds limit);

}  // namespace platform::posix
