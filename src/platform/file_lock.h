#pragma once

// An exclusive lock on a lock file that several processes (of any user who can open the file)
// contend for. The system drops the lock when its holder closes the file or dies, so a killed
// holder never leaves it taken. The file stays behind on release: removing it would let a third
// process lock a new file while a second still waits on the old one.
//
// Linux: flock on the file opened for reading (made with mode 0644 when missing). Windows: the
// file opened with every sharing mode (made hidden when missing) and LockFileEx on its first byte.
// Both lock per open file, so two locks in one process exclude each other too.

#include <cstdint>
#include <string>

#include "platform/unique_handle.h"

namespace platform {

class FileLock {
 public:
  // kNoRight: the lock file is missing and this user may not make it (a folder the user may
  // only read), or may not open it.
  enum class Outcome { kLocked, kBusy, kNoRight, kFailed };

  FileLock() = default;

  // Tries once, without waiting. Unless kLocked the object holds nothing; on kNoRight and kFailed
  // `error` is the system's error code.
  [[nodiscard]] static FileLock TryLock(const std::string& path, Outcome& outcome, uint32_t& error);

  [[nodiscard]] bool IsHeld() const { return handle_.IsValid(); }
  // Releases the lock and closes the file; also done by the destructor.
  void Release() { handle_.Reset(); }

 private:
  UniqueHandle handle_;
};

}  // namespace platform
