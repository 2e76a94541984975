#pragma once

// The times and size of a file by its path, as a directory listing reports them, and the
// conversion of the MS-DOS times that zip archives carry.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace platform {

struct FileFacts {
  FileTime creation = 0;  // Linux: the birth time where the file system keeps one, else 0
  FileTime last_access = 0;
  FileTime last_write = 0;
  uint64_t size = 0;
};

// None when the path is missing or cannot be queried; LastErrorCode() then tells why.
[[nodiscard]] std::optional<FileFacts> QueryFileFacts(const std::string& path);

// An MS-DOS date (high 16 bits) and time (low 16 bits) read as local time, as a UTC file time.
// None when a field is out of range (month 0, day 31 of a 30-day month, hour 24 ...).
// Windows converts with the time zone's current bias (LocalFileTimeToFileTime); Linux with the
// C library's mktime, which takes the daylight saving time of that date.
[[nodiscard]] std::optional<FileTime> LocalDosTimeToFileTime(uint32_t dos_date_time);

}  // namespace platform
