#pragma once

// Finds the running instances of a program by its executable file name and closes them, first
// by asking and then by force. One finder serves one finishing step.

#include <cstdint>
#include <string>

#include "platform/process_control.h"

namespace startup {

// What the finishing step passes: the time a main application has to close after being asked,
// and how many instances it closes at most (one per CloseProcessByName call).
inline constexpr uint32_t kCloseTimeoutMs = 5000;
inline constexpr int kMaximumCloseCalls = 11;

class ProcessFinder {
 public:
  // Looks up the system's listing entry points; tests force the native query on Windows.
  explicit ProcessFinder(platform::ProcessListing listing = platform::ProcessListing::kPreferred)
      : lister_(listing) {}

  // The first running process whose executable file name (without folder) equals `name` without
  // regard to letter case, opened to wait for it and to end it. A closed handle when none runs,
  // and also when the first one found cannot be opened: the search stops at the first match.
  [[nodiscard]] platform::ProcessHandle FindProcessByName(const std::string& name) const;

  // Closes the first process FindProcessByName finds: with `wait_first` it first waits, without
  // limit, until the process ends by itself; then it asks the process's windows to close and,
  // when it has not ended within `timeout_ms`, ends it. True when a process was found (and is
  // now closed), false when none was. Blocks the calling thread for as long as it waits.
  bool CloseProcessByName(const std::string& name, bool wait_first, uint32_t timeout_ms) const;

 private:
  platform::ProcessLister lister_;
};

}  // namespace startup
