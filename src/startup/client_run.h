#pragma once

#include <cstdint>
#include <string>

namespace startup {

struct ClientProcess;

// The start-up sequence over the process-wide objects: platform set-up, the log and its header,
// the command line; then the run mode's work.
void RunClientProcess(ClientProcess& process, const std::string& command_line,
                      int32_t show_command);

}  // namespace startup
