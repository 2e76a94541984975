#include "support/file_guards.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <optional>

namespace test_support {
namespace {

struct SavedLimit {
  rlimit limit;
  struct sigaction action;
};
std::optional<SavedLimit> saved_limit;

}  // namespace

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
  return ::symlink(target.c_str(), link.c_str()) == 0;
}

bool RunsAsRoot() {
  return ::geteuid() == 0;
}

uint32_t EffectiveUser() {
  return ::geteuid();
}

uint32_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

bool SetOwner(const std::string& path, uint32_t user, uint32_t group) {
  return ::lchown(path.c_str(), user, group) == 0;
}

bool SetMode(const std::string& path, uint32_t mode) {
  return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool SetImmutable(const std::string& path, bool immutable) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

bool LimitFileSize(uint64_t bytes) {
  SavedLimit saved{};
  if (saved_limit || ::getrlimit(RLIMIT_FSIZE, &saved.limit) != 0)
    return false;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  if (::sigaction(SIGXFSZ, &ignore, &saved.action) != 0)
    return false;
  const rlimit capped{static_cast<rlim_t>(bytes), saved.limit.rlim_max};
  if (::setrlimit(RLIMIT_FSIZE, &capped) != 0) {
    (void)::sigaction(SIGXFSZ, &saved.action, nullptr);
    return false;
  }
  saved_limit = saved;
  return true;
}

void RestoreFileSizeLimit() {
  if (!saved_limit)
    return;
  (void)::setrlimit(RLIMIT_FSIZE, &saved_limit->limit);
  (void)::sigaction(SIGXFSZ, &saved_limit->action, nullptr);
  saved_limit.reset();
}

intptr_t HoldWithoutSharing(const std::string&) {
  return -1;
}

void ReleaseHeld(intptr_t) {}

}  // namespace test_support
