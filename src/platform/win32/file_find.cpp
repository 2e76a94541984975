/*
 * Looks up one path or lists one folder through the Win32 find calls. Both functions open a find
 * handle, let FindHandle close it on every return, and copy what they need out of the
 * WIN32_FIND_DATAW block. An empty optional means that the first find call failed, for whatever
 * reason.
 */
#include "platform/file_find.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {
namespace {

uint64_t Ticks(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

class FindHandle {
 public:
  explicit FindHandle(HANDLE find) : find_(find) {}
  ~FindHandle() {
    if (find_ != INVALID_HANDLE_VALUE)
      FindClose(find_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;

  [[nodiscard]] bool valid() const { return find_ != INVALID_HANDLE_VALUE; }
  [[nodiscard]] HANDLE get() const { return find_; }

 private:
  HANDLE find_;
};

}  // namespace

std::optional<FoundFile> FindFile(const std::string& path) {
  WIN32_FIND_DATAW data{};
  // A wildcard in the path is matched too, and the first hit is the one reported.
  const FindHandle find(FindFirstFileW(win32::ToWide(path).c_str(), &data));
  if (!find.valid())
    return std::nullopt;
  FoundFile found;
  found.is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // The size comes in two halves: high 1 and low 0 make 4294967296 bytes.
  found.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  found.last_write = Ticks(data.ftLastWriteTime);
  return found;
}

std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path) {
  std::string pattern = path;
  if (pattern.empty() || (pattern.back() != '\\' && pattern.back() != '/'))
    pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAW data{};
  const FindHandle find(FindFirstFileW(win32::ToWide(pattern).c_str(), &data));
  if (!find.valid())
    return std::nullopt;
  std::vector<FolderEntry> entries;
  do {
    const std::string name = win32::FromWide(data.cFileName);
    if (name == "." || name == "..")
      continue;
    entries.push_back({name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, false});
  } while (FindNextFileW(find.get(), &data));
  return entries;
}

}  // namespace platform
