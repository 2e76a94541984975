/*
 * Converts between packed MS-DOS fields and 100-nanosecond ticks since 1601, by way of a count of
 * days since 1970. DaysFromCivil and CivilFromDays are each other's inverse for real dates. Both
 * count years from March, which puts the leap day at the year's end, and work in 400-year eras of
 * 146097 days.
 */
#include "items/dos_date_time.h"

namespace items {
namespace {

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsPerDay = 86400;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDaysFrom1601To1970 = 134774;

// Days since 1970-01-01 of a proleptic Gregorian date; months outside 1..12 carry over.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // Division truncates toward zero, so months below 1 need their own formula: month 0 gives -(12 /
  // 12), the year before, and the next line makes it December.
  year += (month - 1) >= 0 ? (month - 1) / 12 : -((12 - month) / 12);
  month = ((month - 1) % 12 + 12) % 12 + 1;
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  // Days since 1 March: March gives 0 and April (153 * 1 + 2) / 5 = 31.
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

struct CivilDate {
  int64_t year;
  int64_t month;
  int64_t day;
};

CivilDate CivilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  // Leap days are taken out before dividing by 365. The era's last day, 146096, gives (146096 -
  // 100 + 4 - 1) / 365 = 399, not 400.
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

}  // namespace

platform::FileTime DosDateTimeToFileTime(uint32_t date_time) {
  const uint32_t date = date_time >> 16;
  const uint32_t time = date_time & 0xFFFF;
  // A zero date becomes 30 November 1979: month 0 is December 1979, and day 0 the day before its
  // first.
  const int64_t days = DaysFromCivil(1980 + (date >> 9), (date >> 5) & 0xF, date & 0x1F);
  const int64_t seconds = (time >> 11) * 3600 + ((time >> 5) & 0x3F) * 60 + (time & 0x1F) * 2;
  const int64_t since_1601 = (days + kDaysFrom1601To1970) * kSecondsPerDay + seconds;
  return static_cast<platform::FileTime>(since_1601 * kTicksPerSecond);
}

std::optional<uint32_t> FileTimeToDosDateTime(platform::FileTime time) {
  const auto total_seconds = static_cast<int64_t>(time / kTicksPerSecond);
  const int64_t days = total_seconds / kSecondsPerDay - kDaysFrom1601To1970;
  const int64_t seconds = total_seconds % kSecondsPerDay;
  const CivilDate civil = CivilFromDays(days);
  // The year has 7 bits, so 1980 + 127 = 2107 is the last that fits.
  if (civil.year < 1980 || civil.year > 2107)
    return std::nullopt;
  const auto date =
      static_cast<uint32_t>(((civil.year - 1980) << 9) | (civil.month << 5) | civil.day);
  const auto clock = static_cast<uint32_t>(((seconds / 3600) << 11) | (((seconds / 60) % 60) << 5) |
                                           ((seconds % 60) / 2));
  return (date << 16) | clock;
}

}  // namespace items
