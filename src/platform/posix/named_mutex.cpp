#include "platform/named_mutex.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>

#include <utility>

#include "platform/posix/runtime_folder.h"
#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

// Letters, digits, "-", "_" and "." stand as they are; every other byte becomes "%XX", so distinct
// names stay distinct and none can leave the folder.
std::string LockFileName(const std::string& name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string file;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.') {
      file += c;
    } else {
      file += '%';
      file += kHex[byte >> 4];
      file += kHex[byte & 0xF];
    }
  }
  return file + ".lock";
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
