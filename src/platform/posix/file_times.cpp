/*
 * Converts Linux file times and the packed local times of archives into FILETIME ticks, which
 * count 100 nanoseconds from 1601. Both ways shift Unix seconds by the same epoch difference
 * before scaling. Failed lookups and impossible dates give an empty optional.
 */
#include "platform/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

namespace platform {
namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDifferenceSeconds = 11644473600LL;

// A zero timestamp becomes 0 ticks, not the tick count of 1970; File::SetTimes leaves a time of 0
// unchanged. Otherwise 1 second and 250 nanoseconds give (1 + 11644473600) * 10000000 + 2.
FileTime ToFileTime(int64_t seconds, uint32_t nanoseconds) {
  if (seconds == 0 && nanoseconds == 0)
    return 0;
  return static_cast<FileTime>((seconds + kEpochDifferenceSeconds) * 10000000LL +
                               nanoseconds / 100);
}

FileTime ToFileTime(const struct statx_timestamp& time) {
  return ToFileTime(time.tv_sec, time.tv_nsec);
}

// Packed years run from 1980 to 2107, so the century rule matters: 2000 is a leap year, 2100 is
// not.
bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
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
  // Not every file system records a birth time. Without this bit the field holds nothing usable,
  // so creation keeps its default.
  if ((facts.stx_mask & STATX_BTIME) != 0)
    result.creation = ToFileTime(facts.stx_btime);
  result.last_access = ToFileTime(facts.stx_atime);
  result.last_write = ToFileTime(facts.stx_mtime);
  result.size = facts.stx_size;
  return result;
}

// The high half holds the date and the low half the time, in two-second steps. 0x5A6F6DAF splits
// into 0x5A6F, which is 2025-03-15, and 0x6DAF, which is 13:45:30.
std::optional<FileTime> LocalDosTimeToFileTime(uint32_t dos_date_time) {
  const uint32_t date = dos_date_time >> 16;
  const uint32_t time = dos_date_time & 0xFFFFu;
  const int year = 1980 + static_cast<int>(date >> 9);
  const int month = static_cast<int>((date >> 5) & 0x0Fu);
  const int day = static_cast<int>(date & 0x1Fu);
  const int hour = static_cast<int>(time >> 11);
  const int minute = static_cast<int>((time >> 5) & 0x3Fu);
  const int second = static_cast<int>(time & 0x1Fu) * 2;
  // mktime would roll a day 31 of April over into May; the archive's time is then not one.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return std::nullopt;
  }
  struct tm fields {};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;  // whatever the zone observed on that date
  const time_t seconds = mktime(&fields);
  // Since the year is at least 1980, -1 can only mean failure here, not the last second of 1969.
  if (seconds == static_cast<time_t>(-1))
    return std::nullopt;
  return static_cast<FileTime>((static_cast<int64_t>(seconds) + kEpochDifferenceSeconds) *
                               10000000LL);
}

}  // namespace platform
