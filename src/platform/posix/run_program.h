#pragma once

// Running one of the system's programs (systemctl, crontab) without a shell and with a time
// limit, so that one that hangs never holds the client for ever.

#include <chrono>
#include <string>
#include <vector>

namespace platform::posix {

struct ProgramRun {
  bool ran = false;  // started and ended within the limit
  int error = 0;     // why it did not: the start's errno, or ETIMEDOUT
  int exit_code = -1;
  std::string output;
  std::string errors;  // what it wrote to its error output, as far as the pipe held it
};

// Runs `program` with `arguments`: its input the null device, its output and error output read,
// no other descriptor of ours inherited. A program still running after `limit` is killed.
[[nodiscard]] ProgramRun RunProgram(std::string program, std::vector<std::string> arguments,
                                    std::chrono::milliseconds limit);

}  // namespace platform::posix
