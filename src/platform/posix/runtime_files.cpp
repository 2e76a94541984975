#include "platform/posix/runtime_files.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform::posix {
namespace {

constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ErrorText(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

// A folder that only this user (and root) may change; links are followed, as for $HOME.
std::string CheckOwnedByUs(const std::string& folder, const struct stat& info) {
  if (!S_ISDIR(info.st_mode))
    return folder + " is not a folder";
  if (info.st_uid != ::geteuid())
    return folder + " belongs to another user";
  if ((info.st_mode & kWritableByOthers) != 0)
    return folder + " can be written by other users";
  return {};
}

// Whoever may write to the parent may rename the folder and put another in its place, unless
// the parent is sticky (as /tmp is); its owner always may.
std::string CheckParent(const std::string& folder) {
  const std::string parent = ParentOf(folder);
  struct stat info {};
  if (::stat(parent.c_str(), &info) != 0)
    return ErrorText(parent, errno);
  if (info.st_uid != ::geteuid() && info.st_uid != 0)
    return parent + " belongs to another user";
  if ((info.st_mode & kWritableByOthers) != 0 && (info.st_mode & S_ISVTX) == 0)
    return parent + " can be written by other users and is not sticky";
  return {};
}

// Makes `folder` when it is missing and checks it, itself not followed when it is a link.
std::string MakeOwnFolder(const std::string& folder) {
  if (std::string refusal = CheckParent(folder); !refusal.empty())
    return refusal;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return ErrorText(folder, errno);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0)
    return ErrorText(folder, errno);
  return CheckOwnedByUs(folder, info);
}

std::string HomeFolder() {
  std::string home = Environment("HOME");
  if (home.empty()) {
    const passwd* entry = ::getpwuid(::geteuid());
    if (entry != nullptr && entry->pw_dir != nullptr)
      home = entry->pw_dir;
  }
  return WithoutTrailingSlashes(home);
}

// $HOME/.cache/velloro/runtime, each level made when missing.
RuntimeFolderChoice PrivateFallback() {
  const std::string home = HomeFolder();
  if (home.empty() || home.front() != '/')
    return {{}, "the user has no home folder"};
  struct stat info {};
  if (::stat(home.c_str(), &info) != 0)
    return {{}, ErrorText(home, errno)};
  if (std::string refusal = CheckOwnedByUs(home, info); !refusal.empty())
    return {{}, refusal};
  std::string folder = home;
  for (const char* level : {"/.cache", "/velloro", "/runtime"}) {
    folder += level;
    if (std::string refusal = MakeOwnFolder(folder); !refusal.empty())
      return {{}, refusal};
  }
  return {folder, {}};
}

std::string FirstChoice() {
  const std::string own = Environment("VELLORO_RUNTIME_DIR");
  if (!own.empty())
    return WithoutTrailingSlashes(own);
  const std::string xdg = Environment("XDG_RUNTIME_DIR");
  if (!xdg.empty())
    return WithoutTrailingSlashes(xdg) + "/velloro";
  return "/tmp/velloro-" + std::to_string(::getuid());
}

}  // namespace

RuntimeFolderChoice ChooseRuntimeFolder() {
  const std::string first = FirstChoice();
  const std::string refusal = MakeOwnFolder(first);
  if (refusal.empty())
    return {first, {}};
  RuntimeFolderChoice fallback = PrivateFallback();
  if (fallback.path.empty())
    return {{}, refusal + "; " + fallback.refusal};
  fallback.refusal = refusal;
  return fallback;
}

std::string RuntimeFolder() {
  return ChooseRuntimeFolder().path;
}

std::string RuntimeFilePath(std::string_view name) {
  const std::string folder = RuntimeFolder();
  return folder.empty() ? std::string() : folder + "/" + std::string(name);
}

std::string EscapedFileName(std::string_view name) {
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
  return file;
}

}  // namespace platform::posix
