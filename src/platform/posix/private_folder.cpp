#include "platform/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_text.h"

namespace platform {
namespace {

std::string SystemPath(std::string path) {
  for (char& c : path) {
    if (c == '\\')
      c = '/';
  }
  return path;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::string ErrorText(const std::string& path, int error) {
  return path + ": " +
         SystemErrorMessage(static_cast<uint32_t>(error))
             .value_or("error " + std::to_string(error));
}

constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

// The user's folder in a shared temporary folder: made when missing, and only taken when
// nobody else can have put it there or can change what is in it.
std::string CheckOwnFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return ErrorText(folder, errno);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0)
    return ErrorText(folder, errno);
  if (!S_ISDIR(info.st_mode))
    return folder + " is not a folder";
  if (info.st_uid != ::geteuid())
    return folder + " belongs to another user";
  if ((info.st_mode & kWritableByOthers) != 0)
    return folder + " can be written by other users";
  // Ours and closed to writers: readers are shut out too, since downloads may be private.
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return ErrorText(folder, errno);
  return {};
}

}  // namespace

PrivateFolder PrivateFolderBelow(const std::string& temporary_folder, const std::string& name) {
  const std::string base = WithoutTrailingSlashes(SystemPath(temporary_folder));
  const std::string prefix = base == "/" ? base : base + "/";
  struct stat info {};
  if (::stat(base.c_str(), &info) != 0)
    return {prefix + name, ErrorText(base, errno)};
  if (!S_ISDIR(info.st_mode))
    return {prefix + name, base + " is not a folder"};
  if ((info.st_mode & kWritableByOthers) == 0) {
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
      return {prefix + name, base + " belongs to another user"};
    const bool ends_with_separator = !temporary_folder.empty() && (temporary_folder.back() == '/' ||
                                                                   temporary_folder.back() == '\\');
    return {temporary_folder + (ends_with_separator ? "" : "/") + name, ""};
  }
  // Without the sticky bit anyone who may write there may also rename or remove our folder.
  if ((info.st_mode & S_ISVTX) == 0)
    return {prefix + name, base + " can be written by other users and is not sticky"};
  const std::string own = prefix + "velloro-" + std::to_string(::geteuid());
  return {own + "/" + name, CheckOwnFolder(own)};
}

}  // namespace platform
