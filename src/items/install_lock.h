#pragma once

// Installations exclude each other per application folder: clients of different names (and of
// different users) may update one folder, and two of them changing it at once lose files. The
// lock is a lock file in the folder itself, since the folder is what they share: the download
// folders are per user. The system drops the lock when its holder dies.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_lock.h"
#include "support/clock.h"

namespace clientlog {
class ClientLog;
}

namespace items {

inline constexpr char kInstallLockName[] = "VelloroInstall.lock";
// How long an installation waits for another one in its folder, and how often it looks.
inline constexpr uint32_t kInstallLockWaitMs = 120'000;
inline constexpr uint32_t kInstallLockPollMs = 500;

[[nodiscard]] std::string InstallLockPath(const std::string& application_folder);

// Takes the lock of `application_folder` for an installation, waiting on `clock` up to `wait_ms`
// while another installation holds it. None, with the reason logged, when the lock file cannot
// be opened or the other installation does not end in time. A user who may not make the lock
// file (a folder only the permission manager may write) goes on with a lock not held, and the
// log says so: refusing would stop every update of such a folder before the file manager that
// can write it is asked.
[[nodiscard]] std::optional<platform::FileLock> LockForInstallation(
    const std::string& application_folder, clientlog::ClientLog& log, const support::Clock& clock,
    uint32_t wait_ms = kInstallLockWaitMs);

}  // namespace items
