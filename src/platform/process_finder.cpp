#include "platform/process_finder.h"

#include "support/text.h"

namespace platform {

ProcessHandle ProcessFinder::FindProcessByName(const std::string& name) const {
  ProcessHandle found;
  (void)lister_.ForEachProcess([&](const ProcessEntry& entry) {
    if (!support::EqualsIgnoreCase(entry.file_name, name))
      return false;
    found = ProcessHandle::Open(entry.process_id);
    return true;
  });
  return found;
}

bool ProcessFinder::CloseProcessByName(const std::string& name, bool wait_first,
                                       uint32_t timeout_ms) const {
  ProcessHandle process = FindProcessByName(name);
  if (!process.IsOpen())
    return false;
  if (wait_first)
    (void)process.Wait(kWaitForever);
  process.RequestClose();
  if (process.Wait(timeout_ms) != WaitOutcome::kEnded)
    process.Terminate();
  return true;
}

}  // namespace platform
