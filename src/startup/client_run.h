#pragma once

#include <cstdint>
#include <string>

namespace startup {

struct ClientProcess;

// The start-up sequence over the process-wide objects: platform set-up, the log and its header,
// the command line, the permission-manager switches, the instance mutex, then the run mode's
// work.
void RunClientProcess(ClientProcess& process, const std::string& command_line,
                      int32_t show_command);

// How long a second client waits before its second try for the instance mutex, and how much
// longer in CheckBackground mode.
inline constexpr uint32_t kInstanceRetryWaitMs = 1000;
inline constexpr uint32_t kBackgroundExtraWaitMs = 10000;

}  // namespace startup
