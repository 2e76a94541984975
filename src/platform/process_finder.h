#pragma once

// Finds the running instances of a program by its executable file name and closes them, first
// by asking and then by force: the system's side of HostApplication::CloseInstance.

#include <cstdint>
#include <string>

#include "platform/process_control.h"

namespace platform {

class ProcessFinder {
 public:
  // Looks up the system's listing entry points; tests force the native query on Windows.
  explicit ProcessFinder(ProcessListing listing = ProcessListing::kPreferred)
      : lister_(listing) {}

  // The first running process whose executable file name (without folder) equals `name` without
  // regard to letter case, opened to wait for it and to end it. A closed handle when none runs,
  // and also when the first one found cannot be opened: the search stops at the first match.
  [[nodiscard]] ProcessHandle FindProcessByName(const std::string& name) const;

  // Closes the first process FindProcessByName finds: with `wait_first` it first waits, without
  // limit, until the process ends by itself; then it asks the process's windows to close and,
  // when it has not ended within `timeout_ms`, ends it. True when a process was found (and is
  // now closed), false when none was. Blocks the calling thread for as long as it waits.
  bool CloseProcessByName(const std::string& name, bool wait_first, uint32_t timeout_ms) const;

 private:
  ProcessLister lister_;
};

}  // namespace platform
