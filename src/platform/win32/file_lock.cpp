/*
 * Takes an exclusive lock between processes without waiting, by opening or creating a hidden file
 * and locking its first byte. The returned FileLock holds the handle only on success, and outcome
 * tells a held lock, a missing right and other failures apart.
 */
#include "platform/file_lock.h"

#include <windows.h>

#include <utility>

#include "platform/win32/handle.h"
#include "platform/win32/wide.h"

namespace platform {

FileLock FileLock::TryLock(const std::string& path, Outcome& outcome, uint32_t& error) {
  FileLock lock;
  error = 0;
  // Every sharing mode: the byte lock below is what excludes, so a waiting process can open it.
  UniqueHandle file =
      win32::OwnHandle(CreateFileW(win32::ToWide(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr));
  if (!file.IsValid()) {
    error = GetLastError();
    outcome = error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ? Outcome::kNoRight
                                                                           : Outcome::kFailed;
    return lock;
  }
  // The zeroed offset puts the lock on byte 0, which Windows allows even in an empty file.
  OVERLAPPED start{};
  if (LockFileEx(win32::AsHandle(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                 0, &start) == 0) {
    const DWORD code = GetLastError();
    outcome = code == ERROR_LOCK_VIOLATION ? Outcome::kBusy : Outcome::kFailed;
    // Someone else holding the lock is an expected result, so kBusy comes with error 0; other
    // failures keep their system code.
    error = outcome == Outcome::kBusy ? 0 : code;
    return lock;
  }
  lock.handle_ = std::move(file);
  outcome = Outcome::kLocked;
  return lock;
}

}  // namespace platform
