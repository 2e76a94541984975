#include "items/install_lock.h"

#include "log/client_log.h"
#include "support/path_split.h"

namespace items {

std::string InstallLockPath(const std::string& application_folder) {
  // "C:\App" and "C:\App\" give the same path, so clients that spell the folder either way meet on
  // one lock.
  const bool ends_with_separator =
      !application_folder.empty() && support::IsPathSeparator(application_folder.back());
  return application_folder + (ends_with_separator ? "" : "\\") + kInstallLockName;
}

std::optional<platform::FileLock> LockForInstallation(const std::string& application_folder,
                                                      clientlog::ClientLog& log,
                                                      const support::Clock& clock,
                                                      uint32_t wait_ms) {
  const std::string path = InstallLockPath(application_folder);
  uint32_t waited = 0;
  for (;;) {
    platform::FileLock::Outcome outcome = platform::FileLock::Outcome::kFailed;
    uint32_t error = 0;
    platform::FileLock lock = platform::FileLock::TryLock(path, outcome, error);
    if (outcome == platform::FileLock::Outcome::kLocked) {
      if (waited > 0)
        log.LogLine("The other installation has ended");
      return lock;
    }
    if (outcome == platform::FileLock::Outcome::kNoRight) {
      log.LogError(
          "The application folder cannot be locked for the installation; it goes on "
          "without the lock",
          error);
      log.LogPair("Lock file", path);
      return platform::FileLock();
    }
    if (outcome == platform::FileLock::Outcome::kFailed) {
      log.LogError("Unable to lock the application folder for the installation", error);
      log.LogPair("Lock file", path);
      return std::nullopt;
    }
    if (waited == 0)
      log.LogPair("Another installation is running in the application folder; waiting",
                  application_folder);
    if (waited >= wait_ms) {
      log.LogLine("The other installation did not end in time; this update is not installed");
      return std::nullopt;
    }
    clock.Sleep(kInstallLockPollMs);
    waited += kInstallLockPollMs;
  }
}

}  // namespace items
