#pragma once

// Finds the running instances of a program by its executable file and closes them, first
// by asking and then by force: the system's side of HostApplication::CloseInstance.

#include <cstdint>
#include <string>

#include "platform/process_control.h"

namespace platform {

class ProcessFinder {
 public:
  // Looks up the system's listing entry points; tests force the native query on Windows.
  explicit ProcessFinder(ProcessListing listing = ProcessListing::kPreferred) : lister_(listing) {}

  // The first running process that runs the program file at `executable_path` as this user
  // (RunsFileAsThisUser), opened to wait for it and to end it; a closed handle when none runs.
  // Processes of other files of that name, and other users' processes, are passed over.
  [[nodiscard]] ProcessHandle FindProcess(const std::string& executable_path) const;

  // Closes the first process FindProcess finds: with `wait_first` it first waits, without
  // limit, until the process ends by itself; then it asks the process's windows to close and,
  // when it has not ended within `timeout_ms`, ends it. True when a process was found (and is
  // now closed), false when none was. Blocks the calling thread for as long as it waits.
  bool CloseProcess(const std::string& executable_path, bool wait_first, uint32_t timeout_ms) const;

 private:
  ProcessLister lister_;
};

}  // namespace platform
