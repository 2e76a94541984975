/*
 * Turns a UTC calendar time into 100-ns ticks since 1601: the fields are range-checked, days are
 * counted from 1970 and shifted to 1601, then the time of day is added. day_of_week is ignored.
 */
#include "platform/internet.h"

namespace platform {
namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // Years start in March here, so a leap day comes last and one formula covers the month lengths:
  // 1970-01-01 becomes year 1969, day_of_year 306, result 0.
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

constexpr int64_t kDaysFrom1601To1970 = 134774;
constexpr int64_t kTicksPerSecond = 10000000;

}  // namespace

std::optional<FileTime> FileTimeFromSystemTime(const SystemTime& time) {
  // The upper year limit also keeps the signed 64-bit tick count below from overflowing.
  if (time.year < 1601 || time.year > 30827 || time.month < 1 || time.month > 12 || time.day < 1 ||
      time.day > 31 || time.hour > 23 || time.minute > 59 || time.second > 59 ||
      time.milliseconds > 999) {
    return std::nullopt;
  }
  const int64_t days = DaysFromCivil(time.year, time.month, time.day) + kDaysFrom1601To1970;
  const int64_t seconds =
      days * 86400 + int64_t{time.hour} * 3600 + int64_t{time.minute} * 60 + time.second;
  return static_cast<FileTime>(seconds * kTicksPerSecond + int64_t{time.milliseconds} * 10000);
}

}  // namespace platform
