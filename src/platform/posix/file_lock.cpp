/*
 * Takes an exclusive flock on a file without waiting, creating the file if it is absent, and tells
 * a lock held elsewhere apart from missing rights and other failures.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <utility>

#include "platform/posix/system_path.h"
#include "platform/posix/unique_fd.h"

namespace platform {

FileLock FileLock::TryLock(const std::string& path, Outcome& outcome, uint32_t& error) {
  FileLock lock;
  error = 0;
  // Read access is enough for flock, so users who may only read the file still take part.
  UniqueHandle fd(::open(posix::SystemPath(path).c_str(),
                         O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644));
  if (!fd.IsValid()) {
    error = static_cast<uint32_t>(errno);
    outcome =
        errno == EACCES || errno == EPERM || errno == EROFS ? Outcome::kNoRight : Outcome::kFailed;
    return lock;
  }
  int result = 0;
  do {
    result = ::flock(posix::Fd(fd), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    error = static_cast<uint32_t>(errno);
    outcome = errno == EWOULDBLOCK ? Outcome::kBusy : Outcome::kFailed;
    if (outcome == Outcome::kBusy)
      error = 0;
    return lock;
  }
  // The lock lasts as long as the open descriptor, so the returned object has to own it. On the
  // failure paths above, the object comes back without one.
  lock.handle_ = std::move(fd);
  outcome = Outcome::kLocked;
  return lock;
}

}  // namespace platform
