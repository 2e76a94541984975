#include "platform/named_mutex.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>

#include <utility>

#include "platform/posix/runtime_files.h"
#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

std::string LockFileName(const std::string& name) {
  return posix::EscapedFileName(name) + ".lock";
}

}  // namespace

NamedMutex NamedMutex::Create(const std::string& name, Outcome& outcome) {
  NamedMutex mutex;
  const std::string path = posix::RuntimeFilePath(LockFileName(name));
  if (path.empty()) {
    outcome = Outcome::kFailed;
    return mutex;
  }
  // The lock file stays behind on release: removing it would let a third process lock a new
  // file while a second still waits on the old one.
  UniqueHandle fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.IsValid()) {
    outcome = Outcome::kFailed;
    return mutex;
  }
  if (flock(posix::Fd(fd), LOCK_EX | LOCK_NB) != 0) {
    outcome = errno == EWOULDBLOCK ? Outcome::kAlreadyExists : Outcome::kFailed;
    return mutex;
  }
  mutex.handle_ = std::move(fd);
  outcome = Outcome::kCreated;
  return mutex;
}

bool NamedMutex::IsHeld() const {
  return handle_.IsValid();
}

// Closing the lock file's last descriptor drops the lock.
void NamedMutex::Release() {
  handle_.Reset();
}

}  // namespace platform
