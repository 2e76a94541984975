/*
 * Looks up one path with stat, or lists a folder with readdir. Both turn backslashes into slashes
 * first and follow symbolic links, so a link is described by its target. A failed lookup gives an
 * empty optional, which stays distinct from the empty list of a folder without entries.
 */
#include "platform/file_find.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string_view>

#include "platform/posix/unique_fd.h"

namespace platform {
namespace {

constexpr uint64_t kUnixEpochTicks = 116444736000000000ull;  // 1970-01-01 in FILETIME ticks
constexpr uint64_t kTicksPerSecond = 10000000ull;

std::string SystemPath(std::string_view path) {
  std::string converted(path);
  for (char& c : converted) {
    if (c == '\\')
      c = '/';
  }
  return converted;
}

}  // namespace

std::optional<FoundFile> FindFile(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(SystemPath(path).c_str(), &info) != 0)
    return std::nullopt;
  FoundFile found;
  found.is_directory = S_ISDIR(info.st_mode);
  found.size = found.is_directory ? 0 : static_cast<uint64_t>(info.st_size);
  // Times before 1970 do not occur on files an update touches; clamp rather than wrap.
  const int64_t seconds = info.st_mtim.tv_sec < 0 ? 0 : info.st_mtim.tv_sec;
  // A file written 1 second and 500 nanoseconds into 1970 gives 116444736000000000 + 10000000 + 5.
  // Anything below 100 nanoseconds is dropped.
  found.last_write = kUnixEpochTicks + static_cast<uint64_t>(seconds) * kTicksPerSecond +
                     static_cast<uint64_t>(info.st_mtim.tv_nsec) / 100;
  return found;
}

std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) {
  const std::string folder_path = SystemPath(path);
  const posix::UniqueFolder folder(::opendir(folder_path.c_str()));
  if (folder == nullptr)
    return std::nullopt;
  std::vector<FolderEntry> entries;
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    struct stat info {};
    const std::string full = folder_path + "/" + std::string(name);
    // An entry that stat cannot reach, such as a dangling link, stays in the list. It counts as no
    // folder, and its last field is true, as it is for a socket or a device.
    const bool known = ::stat(full.c_str(), &info) == 0;
    const bool is_directory = known && S_ISDIR(info.st_mode);
    entries.push_back(
        {std::string(name), is_directory, !is_directory && !(known && S_ISREG(info.st_mode))});
  }
  return entries;
}

}  // namespace platform
