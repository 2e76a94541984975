#pragma once

// What the executable's entry point runs. The entry points (main on Linux, wWinMain on Windows,
// in entry.cpp of each back end) are linked into the client executable only; the client defines
// this function above the platform layer, so that nothing here depends on it.

#include <cstdint>
#include <string>

namespace platform {

// `command_line` is the program's arguments as one Windows command line (without the program
// name); `show_command` the SW_ value the program was started with. Returns the exit code.
int RunClientProgram(const std::string& command_line, int32_t show_command);

}  // namespace platform
