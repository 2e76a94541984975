/*
 * Opens a path while refusing any symbolic link in it, and names the component at fault where it
 * can. OpenWithoutLinks normalizes the path, asks the kernel through openat2, and turns to
 * OpenByWalk only when that call is unknown or the caller chose the walk. The walk and FirstLinkOf
 * both cut the path into names and go down one folder descriptor at a time, so a check and the
 * step after it start from the same open folder. Nothing is shared between calls; errno carries
 * each failure and has to be read before the next system call.
 */
#include "platform/posix/no_follow_open.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/posix/system_path.h"
#include "platform/posix/unique_fd.h"

namespace platform::posix {
namespace {

// O_PATH gives a descriptor that serves only as a starting point for further lookups, so a folder
// that may be searched but not read can still be passed through.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct SplitPath {
  bool absolute = false;
  // The names between separators; empty ones and "." dropped.
  std::vector<std::string> names;
};

// ".." stays among the names and is looked up like any other folder.
SplitPath Split(const std::string& system_path) {
  SplitPath split;
  split.absolute = !system_path.empty() && system_path.front() == '/';
  size_t start = 0;
  // The bound includes size() so that the piece after the last separator is handled too. For
  // "/a//b/" the pieces are "", "a", "", "b" and "", which leaves the names a and b.
  while (start <= system_path.size()) {
    size_t end = system_path.find('/', start);
    if (end == std::string::npos)
      end = system_path.size();
    std::string name = system_path.substr(start, end - start);
    if (!name.empty() && name != ".")
      split.names.push_back(std::move(name));
    start = end + 1;
  }
  return split;
}

UniqueHandle OpenStart(const SplitPath& split) {
  return UniqueHandle(::open(split.absolute ? "/" : ".", kFolderFlags));
}

// Rebuilds the path up to and including the first `count` names: for "/a/./b" a count of 2 gives
// "/a/b", so the result can differ in spelling from the caller's path.
std::string Joined(const SplitPath& split, size_t count) {
  std::string path = split.absolute ? "/" : "";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0)
      path += '/';
    path += split.names[i];
  }
  return path;
}

// A failed look counts as no link, which leaves the caller to report its first error.
bool IsLinkAt(int folder, const std::string& name) {
  struct stat info {};
  return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

LinkFreeOpening Opened(UniqueHandle fd) {
  LinkFreeOpening opening;
  opening.fd = std::move(fd);
  return opening;
}

LinkFreeOpening Failure(int error, std::string link = {}) {
  LinkFreeOpening opening;
  opening.error = error;
  opening.link = std::move(link);
  return opening;
}

LinkFreeOpening OpenByWalk(const std::string& system_path, int flags, mode_t mode) {
  const SplitPath split = Split(system_path);
  UniqueHandle folder = OpenStart(split);
  if (!folder.IsValid())
    return Failure(errno);
  if (split.names.empty()) {
    // "/" or ".": a folder, never a link.
    UniqueHandle fd(::openat(Fd(folder), ".", flags, mode));
    return fd.IsValid() ? Opened(std::move(fd)) : Failure(errno);
  }
  for (size_t i = 0; i < split.names.size(); ++i) {
    const std::string& name = split.names[i];
    const bool last = i + 1 == split.names.size();
    UniqueHandle next(::openat(Fd(folder), name.c_str(), last ? flags : kFolderFlags, mode));
    if (!next.IsValid()) {
      // Saved first, because the fstatat in IsLinkAt may overwrite errno.
      const int error = errno;
      // O_DIRECTORY on a link says ENOTDIR, O_NOFOLLOW on the last says ELOOP: both name it.
      // (O_EXCL on a link says EEXIST, as openat2 does.)
      if ((error == ENOTDIR || error == ELOOP) && IsLinkAt(Fd(folder), name))
        return Failure(ELOOP, Joined(split, i + 1));
      return Failure(error);
    }
    if (last)
      return Opened(std::move(next));
    folder = std::move(next);
  }
  // Not reached: there is at least one name here, and the pass for the last one returns.
  return Failure(ENOENT);
}

// -1 with errno, ENOSYS where the kernel has no openat2.
int OpenByKernel(const std::string& system_path, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags);
  // openat2 answers EINVAL to a mode without a creating flag, where open would ignore it.
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_NO_SYMLINKS;
  return static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, system_path.c_str(), &how, sizeof(how)));
}

}  // namespace

LinkFreeOpening OpenWithoutLinks(const std::string& path, int flags, mode_t mode,
                                 LinkFreeResolution resolution) {
  const std::string system_path = SystemPath(path);
  flags |= O_NOFOLLOW | O_CLOEXEC;
  if (resolution == LinkFreeResolution::kKernel) {
    UniqueHandle fd(OpenByKernel(system_path, flags, mode));
    if (fd.IsValid())
      return Opened(std::move(fd));
    const int error = errno;
    // The kernel does not say which component was the link, so a second lookup finds it. The path
    // may have changed in between, and then the name can come back empty.
    if (error == ELOOP)
      return Failure(ELOOP, FirstLinkOf(system_path));
    if (error != ENOSYS)
      return Failure(error);
  }
  return OpenByWalk(system_path, flags, mode);
}

std::string FirstLinkOf(const std::string& path) {
  const SplitPath split = Split(SystemPath(path));
  UniqueHandle folder = OpenStart(split);
  if (!folder.IsValid())
    return split.absolute ? "/" : ".";
  for (size_t i = 0; i < split.names.size(); ++i) {
    const std::string& name = split.names[i];
    struct stat info {};
    if (::fstatat(Fd(folder), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // Missing, or below a file: nothing further exists to be a link.
      if (errno == ENOENT || errno == ENOTDIR)
        return {};
      // Any other error, such as EACCES, leaves the component unknown, so it is reported as if it
      // were a link.
      return Joined(split, i + 1);
    }
    if (S_ISLNK(info.st_mode))
      return Joined(split, i + 1);
    if (!S_ISDIR(info.st_mode) || i + 1 == split.names.size())
      return {};
    UniqueHandle next(::openat(Fd(folder), name.c_str(), kFolderFlags));
    // A folder a moment ago; whatever took its place cannot be vouched for.
    if (!next.IsValid())
      return Joined(split, i + 1);
    folder = std::move(next);
  }
  return {};
}

}  // namespace platform::posix
