#pragma once

// The main application as the client controls it: its running instances are closed before an
// update installs, and it is started before a check or again after an update. The system's
// implementation works on real processes (process_control.h); tests put in their own.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/process_control.h"

namespace platform {

enum class LaunchOutcome {
  kRunning,      // started, and still running once it was idle for input
  kEndedAtOnce,  // started, but ended within 250 ms of being idle, as a launcher stub does
  kRefused,      // the system refused the start
};

struct LaunchResult {
  LaunchOutcome outcome = LaunchOutcome::kRefused;
  uint32_t error = 0;  // the system error code of a refused start
};

class HostApplication {
 public:
  virtual ~HostApplication() = default;

  // Closes the first running process of the program file at `executable_path` that runs as
  // this user (programs of the same name elsewhere, and other users' instances, are left
  // alone): with `wait_first` it first waits, without limit, until the process ends by itself;
  // then it asks the process to close and, when it has not ended within `timeout_ms`, ends it.
  // True when a process was found (and is now closed).
  virtual bool CloseInstance(const std::string& executable_path, bool wait_first,
                             uint32_t timeout_ms) = 0;
  // Starts `path` as the shell does, with `parameters` as its command line and `show_command`
  // for its first window, and waits until it is idle for input (at most 10 s).
  [[nodiscard]] virtual LaunchResult Launch(const std::string& path, const std::string& parameters,
                                            int32_t show_command) = 0;
  // Starts `path` again, shown normally, waiting for nothing. True when the system took the
  // start request.
  virtual bool Relaunch(const std::string& path, const std::string& parameters) = 0;
};

// The system's processes; tests force the native listing on Windows.
[[nodiscard]] std::unique_ptr<HostApplication> CreateSystemHostApplication(
    ProcessListing listing = ProcessListing::kPreferred);

}  // namespace platform
