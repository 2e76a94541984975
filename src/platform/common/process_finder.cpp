#include "platform/process_finder.h"

#include "support/path_split.h"
#include "support/text.h"

namespace platform {

ProcessHandle ProcessFinder::FindProcess(const std::string& executable_path) const {
  const support::SplitPathParts parts = support::SplitPath(executable_path);
  const std::string file_name = parts.name + parts.extension;
  ProcessHandle found;
  (void)lister_.ForEachProcess([&](const ProcessEntry& entry) {
    // The listing's name is cheap to compare; only a process of that name is asked more.
    if (!support::EqualsIgnoreCase(entry.file_name, file_name) ||
        !RunsFileAsThisUser(entry.process_id, executable_path)) {
      return false;
    }
    found = ProcessHandle::Open(entry.process_id);
    return found.IsOpen();
  });
  return found;
}

bool ProcessFinder::CloseProcess(const std::string& executable_path, bool wait_first,
                                 uint32_t timeout_ms) const {
  ProcessHandle process = FindProcess(executable_path);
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
