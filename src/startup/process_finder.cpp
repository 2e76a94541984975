/*
 * Finds a process by walking the system's list and closes it through the one handle opened there,
 * so waiting, asking and ending act on the same process.
 */
#include "startup/process_finder.h"

#include "support/text.h"

namespace startup {

platform::ProcessHandle ProcessFinder::FindProcessByName(const std::string& name) const {
  platform::ProcessHandle found;
  (void)lister_.ForEachProcess([&](const platform::ProcessEntry& entry) {
    if (!support::EqualsIgnoreCase(entry.file_name, name))
      return false;
    found = platform::ProcessHandle::Open(entry.process_id);
    return true;
  });
  return found;
}

bool ProcessFinder::CloseProcessByName(const std::string& name, bool wait_first,
                                       uint32_t timeout_ms) const {
  platform::ProcessHandle process = FindProcessByName(name);
  if (!process.IsOpen())
    return false;
  if (wait_first)
    (void)process.Wait(platform::kWaitForever);
  process.RequestClose();
  // With 5000 ms, a process gone after 2000 is not terminated; any outcome but kEnded leads to
  // Terminate.
  if (process.Wait(timeout_ms) != platform::WaitOutcome::kEnded)
    process.Terminate();
  return true;
}

}  // namespace startup
