#pragma once

#include <cstdint>
#include <string>

namespace startup {

// The client's run from its command line (without the program name) and the show command it
// was started with. Always returns 0, the process's exit code.
int RunClient(const std::string& command_line, int32_t show_command);

}  // namespace startup
