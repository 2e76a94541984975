#include "platform/service_state_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/environment.h"
#include "platform/error_text.h"
#include "platform/posix/system_path.h"
#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

constexpr char kDefaultRoot[] = "/var/lib/velloro";
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kParentMode = 0755;
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string ErrorText(const std::string& path, int error) {
  return path + ": " +
         SystemErrorMessage(static_cast<uint32_t>(error))
             .value_or("error " + std::to_string(error));
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

// The names of an absolute path; empty ones and "." dropped.
std::vector<std::string> NamesOf(const std::string& path) {
  std::vector<std::string> names;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    std::string name = path.substr(start, end - start);
    if (!name.empty() && name != ".")
      names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

// Nobody but root and this user may rename or remove what is in a parent: its owner could, and
// so could anyone who may write to it unless the sticky bit keeps them to their own entries.
std::string CheckParent(const std::string& path, const struct stat& info) {
  if (info.st_uid != 0 && info.st_uid != ::geteuid())
    return path + " belongs to another user";
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0)
    return path + " can be written by other users and is not sticky";
  return {};
}

// `name` in `parent`, made when missing; refused unless it is a real folder.
std::string MakeOrFind(int parent, const std::string& name, const std::string& path, bool last,
                       struct stat& info) {
  const mode_t mode = last ? kFolderMode : kParentMode;
  if (::mkdirat(parent, name.c_str(), mode) == 0) {
    // The umask may have taken more away than it should.
    (void)::fchmodat(parent, name.c_str(), mode, AT_SYMLINK_NOFOLLOW);
  } else if (errno != EEXIST) {
    return ErrorText(path, errno);
  }
  if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
    return ErrorText(path, errno);
  if (S_ISLNK(info.st_mode))
    return path + " is a symbolic link";
  if (!S_ISDIR(info.st_mode))
    return path + " is not a folder";
  return {};
}

std::string CheckFolder(int parent, const std::string& name, const std::string& path,
                        const struct stat& info) {
  if (info.st_uid != ::geteuid())
    return path + " belongs to another user";
  // The parent cannot change under us, so the name still is the folder just looked at.
  if ((info.st_mode & 07777) != kFolderMode &&
      ::fchmodat(parent, name.c_str(), kFolderMode, AT_SYMLINK_NOFOLLOW) != 0) {
    return ErrorText(path, errno);
  }
  return {};
}

std::string MakeFolder(const std::string& path) {
  if (path.empty() || path.front() != '/')
    return path + " is not an absolute path";
  const std::vector<std::string> names = NamesOf(path);
  if (names.empty())
    return "/ cannot be the service's folder";
  UniqueHandle folder(::open("/", kFolderFlags));
  struct stat info {};
  if (!folder.IsValid() || ::fstat(posix::Fd(folder), &info) != 0)
    return ErrorText("/", errno);
  if (std::string refusal = CheckParent("/", info); !refusal.empty())
    return refusal;
  std::string walked;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    // Lexically ".." could lead out of a folder that has been checked into one that has not.
    if (name == "..")
      return path + " goes up with \"..\"";
    walked += "/" + name;
    const bool last = i + 1 == names.size();
    if (std::string refusal = MakeOrFind(posix::Fd(folder), name, walked, last, info);
        !refusal.empty()) {
      return refusal;
    }
    if (last)
      return CheckFolder(posix::Fd(folder), name, walked, info);
    UniqueHandle next(::openat(posix::Fd(folder), name.c_str(), kFolderFlags));
    if (!next.IsValid() || ::fstat(posix::Fd(next), &info) != 0)
      return ErrorText(walked, errno);
    if (std::string refusal = CheckParent(walked, info); !refusal.empty())
      return refusal;
    folder = std::move(next);
  }
  return {};
}

}  // namespace

ServiceStateFolder MakeServiceStateFolder(const std::string& path) {
  ServiceStateFolder folder;
  folder.path = WithoutTrailingSlashes(posix::SystemPath(path));
  folder.refusal = MakeFolder(folder.path);
  return folder;
}

std::string DefaultServiceStateRoot() {
  std::string root = EnvironmentValue("VELLORO_SERVICE_STATE_DIR").value_or("");
  return root.empty() ? kDefaultRoot : WithoutTrailingSlashes(root);
}

}  // namespace platform
