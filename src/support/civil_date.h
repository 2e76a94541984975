#pragma once

// Dates of the proleptic Gregorian calendar counted in days since 1970-01-01, which the DOS
// date stamps, the FILETIME conversions, the scheduler's times and the signature's Expires all
// reduce to. Days before 1970 are negative.

#include <cstdint>

namespace support {

struct CivilDate {
  int64_t year = 1970;
  int64_t month = 1;  // 1 to 12
  int64_t day = 1;    // 1 to 31
};

// Days from 1601-01-01 (the FILETIME epoch) to 1970-01-01.
inline constexpr int64_t kDaysFrom1601To1970 = 134774;

// The day of a date; a month outside 1 to 12 carries into the year (month 13 of 2020 is January
// 2021, month 0 December 2019), a day past the month's end into the next month.
[[nodiscard]] int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);
// The date of a day.
[[nodiscard]] CivilDate CivilFromDays(int64_t days);
// 28 to 31; `month` 1 to 12.
[[nodiscard]] int DaysInMonth(int64_t year, int64_t month);

}  // namespace support
