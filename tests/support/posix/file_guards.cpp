#include "support/file_guards.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

namespace test_support {
namespace {

struct SavedLimit {
  rlimit limit;
  struct sigaction action;
};
// Holds a value while a cap is in force. A second LimitFileSize is refused then, as it would save
// the cap as the original limit.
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
  // st_mode includes the file type bits: a regular file of mode 0644 gives 0100644.
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

std::optional<Ownership> OwnerOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return std::nullopt;
  return Ownership{info.st_uid, info.st_gid};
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
  // The present flags are read first so that only the immutable bit changes.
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
  // Ignored before the cap is set, so no write can meet the cap with the old action in place. An
  // ignored signal stays ignored across exec, which covers started programs.
  if (::sigaction(SIGXFSZ, &ignore, &saved.action) != 0)
    return false;
  // The hard limit is kept, so the soft one can be raised again without privileges.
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

intptr_t ListenOnLocalSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating NUL must fit too: with Linux's 108-byte sun_path the longest path is 107
  // bytes.
  if (path.size() >= sizeof(address.sun_path))
    return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void CloseLocalSocket(intptr_t socket) {
  if (socket >= 0)
    ::close(static_cast<int>(socket));
}

int RunProgramAsUser(uint32_t user, uint32_t group, const std::string& program,
                     const std::vector<std::string>& arguments) {
  if (::geteuid() != 0)
    return -1;
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers refer into `words`, which must not change from here on.
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0)
    return -1;
  if (child == 0) {
    // The user id goes last: once root is given up, the groups can no longer be changed.
    if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
      ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return -1;
  }
  // A program ended by a signal also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

intptr_t HoldWithoutSharing(const std::string&) {
  return -1;
}

void ReleaseHeld(intptr_t) {}

}  // namespace test_support
