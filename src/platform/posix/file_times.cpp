#include "platform/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace platform {
namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDifferenceSeconds = 11644473600LL;

FileTime ToFileTime(int64_t seconds, uint32_t nanoseconds) {
  if (seconds == 0 && nanoseconds == 0)
    return 0;
  return static_cast<FileTime>((seconds + kEpochDifferenceSeconds) * 10000000LL +
                               nanoseconds / 100);
}

FileTime ToFileTime(const struct statx_timestamp& time) {
  return ToFileTime(time.tv_sec, time.tv_nsec);
}

}  // namespace

std::optional<FileFacts> QueryFileFacts(const std::string& path) {
  std::string system_path = path;
  std::replace(system_path.begin(), system_path.end(), '\\', '/');
  struct statx facts {};
  const unsigned mask = STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_BTIME;
  if (statx(AT_FDCWD, system_path.c_str(), 0, mask, &facts) != 0)
    return std::nullopt;
  FileFacts result;
  if ((facts.stx_mask & STATX_BTIME) != 0)
    result.creation = ToFileTime(facts.stx_btime);
  result.last_access = ToFileTime(facts.stx_atime);
  result.last_write = ToFileTime(facts.stx_mtime);
  result.size = facts.stx_size;
  return result;
}

}  // namespace platform
