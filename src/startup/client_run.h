#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace startup {

struct ClientProcess;

// The parts of the start-up sequence that reach outside the client's own objects: the
// permission manager's tasks, windows, the main application, the scheduler, and the clock of
// the instance mutex's retry. Tests put in their own; each default says what it does until the
// part behind it exists.
struct ClientRunHooks {
  // Given the whole command line; true when it held a permission-manager switch and the task
  // has been carried out. Default: no dispatcher yet, false.
  std::function<bool(const std::string& command_line)> dispatch_permission_manager;
  // Removes the scheduled check (after the permission manager's uninstall). Default: nothing.
  std::function<void()> remove_scheduled_check;
  // Shows the stand-alone message window and waits until it is closed. Default: the text
  // goes to the log as a line.
  std::function<void(const std::string& text)> show_message;
  // Starts the main application; true when it started. Default: RunContext's
  // LaunchMainApplication.
  std::function<bool()> launch_main_application;
  // Waits the given milliseconds. Default: the real clock.
  std::function<void(uint32_t milliseconds)> sleep;
};

// The start-up sequence over the process-wide objects: platform set-up, the log and its header,
// the command line, the permission manager's tasks, the instance mutex, then the run mode's
// work.
void RunClientProcess(ClientProcess& process, const std::string& command_line, int32_t show_command,
                      ClientRunHooks hooks = {});

// How long a second client waits before its second try for the instance mutex, and how much
// longer in CheckBackground mode.
inline constexpr uint32_t kInstanceRetryWaitMs = 1000;
inline constexpr uint32_t kBackgroundExtraWaitMs = 10000;

}  // namespace startup
