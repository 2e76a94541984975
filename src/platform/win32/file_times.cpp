/*
 * Reads a file's times and size without opening it, and converts packed DOS local times to UTC
 * ones. Both paths end in one 64-bit count joined from the two halves of a FILETIME.
 */
#include "platform/file_times.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {
namespace {

FileTime ToFileTime(const FILETIME& time) {
  return (static_cast<FileTime>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

std::optional<FileFacts> QueryFileFacts(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(win32::ToWide(path).c_str(), GetFileExInfoStandard, &data))
    return std::nullopt;
  FileFacts result;
  result.creation = ToFileTime(data.ftCreationTime);
  result.last_access = ToFileTime(data.ftLastAccessTime);
  result.last_write = ToFileTime(data.ftLastWriteTime);
  result.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return result;
}

std::optional<FileTime> LocalDosTimeToFileTime(uint32_t dos_date_time) {
  FILETIME local{};
  FILETIME utc{};
  // The date is the high word: 0x58210800 splits into date 0x5821 and time 0x0800, which is 1
  // January 2024 at 01:00 local time.
  if (!::DosDateTimeToFileTime(static_cast<WORD>(dos_date_time >> 16),
                               static_cast<WORD>(dos_date_time & 0xFFFFu), &local) ||
      !LocalFileTimeToFileTime(&local, &utc)) {
    return std::nullopt;
  }
  return ToFileTime(utc);
}

}  // namespace platform
