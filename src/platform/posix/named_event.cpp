#include "platform/named_event.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/posix/runtime_files.h"
#include "platform/posix/service_folder.h"
#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

constexpr char kSetMark = '1';

std::string EventPath(const std::string& name) {
  return posix::ServiceFilePath(posix::EscapedFileName(name) + ".event");
}

// An open file description lock on the first byte: it stays with this descriptor, whichever
// thread closes what.
bool Lock(int fd, short type, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0)
      return true;
    if (errno != EINTR)
      return false;
  }
}

// Whether a process holds a lock on the file with this device and inode, as /proc/locks lists
// them ("1: OFDLCK ADVISORY READ -1 08:01:1234 0 0"): how a process that may not open the
// event learns that it exists.
bool ListedAsLocked(dev_t device, ino_t inode) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      unsigned major_number = 0;
      unsigned minor_number = 0;
      unsigned long long number = 0;
      char end = 0;
      if (std::sscanf(word.c_str(), "%x:%x:%llu%c", &major_number, &minor_number, &number, &end) ==
              3 &&
          major_number == major(device) && minor_number == minor(device) && number == inode) {
        return true;
      }
    }
  }
  return false;
}

// For a process that does not own the folder: whether some holder keeps the event.
NamedEvent::Outcome OutcomeForOthers(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return NamedEvent::Outcome::kFailed;
  return ListedAsLocked(info.st_dev, info.st_ino) ? NamedEvent::Outcome::kAlreadyExists
                                                  : NamedEvent::Outcome::kFailed;
}

}  // namespace

NamedEvent NamedEvent::CreateOrOpen(const std::string& name, Outcome& outcome) {
  NamedEvent event;
  outcome = Outcome::kFailed;
  const std::string path = EventPath(name);
  // Only the folder's owner makes, holds and sets the event.
  if (!posix::MakeServiceFolder()) {
    outcome = OutcomeForOthers(path);
    return event;
  }
  UniqueHandle fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  struct stat info {};
  if (!fd.IsValid() || ::fstat(posix::Fd(fd), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != ::geteuid()) {
    return event;
  }
  // The first holder starts the event afresh, as a new event is not set; the others wait until
  // it has done so. Turning the write lock into a read lock is atomic.
  bool created = false;
  if (Lock(posix::Fd(fd), F_WRLCK, false)) {
    created = true;
    if (::ftruncate(posix::Fd(fd), 0) != 0)
      return event;
  }
  if (!Lock(posix::Fd(fd), F_RDLCK, true))
    return event;
  UniqueHandle watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!watch.IsValid() ||
      ::inotify_add_watch(posix::Fd(watch), path.c_str(), IN_MODIFY | IN_CLOSE_WRITE) < 0) {
    return event;
  }
  event.handle_ = std::move(fd);
  event.watch_ = std::move(watch);
  outcome = created ? Outcome::kCreated : Outcome::kAlreadyExists;
  return event;
}

bool NamedEvent::IsOpen() const {
  return handle_.IsValid();
}

bool NamedEvent::Set() {
  return IsOpen() && ::pwrite(posix::Fd(handle_), &kSetMark, 1, 0) == 1;
}

bool NamedEvent::IsSet() const {
  char mark = 0;
  return IsOpen() && ::pread(posix::Fd(handle_), &mark, 1, 0) == 1 && mark == kSetMark;
}

}  // namespace platform
