#include "items/dos_date_time.h"

#include "support/civil_date.h"

namespace items {
namespace {

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsPerDay = 86400;

}  // namespace

platform::FileTime DosDateTimeToFileTime(uint32_t date_time) {
  const uint32_t date = date_time >> 16;
  const uint32_t time = date_time & 0xFFFF;
  const int64_t days = support::DaysFromCivil(1980 + (date >> 9), (date >> 5) & 0xF, date & 0x1F);
  const int64_t seconds = (time >> 11) * 3600 + ((time >> 5) & 0x3F) * 60 + (time & 0x1F) * 2;
  const int64_t since_1601 = (days + support::kDaysFrom1601To1970) * kSecondsPerDay + seconds;
  return static_cast<platform::FileTime>(since_1601 * kTicksPerSecond);
}

std::optional<uint32_t> FileTimeToDosDateTime(platform::FileTime time) {
  const auto total_seconds = static_cast<int64_t>(time / kTicksPerSecond);
  const int64_t days = total_seconds / kSecondsPerDay - support::kDaysFrom1601To1970;
  const int64_t seconds = total_seconds % kSecondsPerDay;
  const support::CivilDate civil = support::CivilFromDays(days);
  if (civil.year < 1980 || civil.year > 2107)
    return std::nullopt;
  const auto date =
      static_cast<uint32_t>(((civil.year - 1980) << 9) | (civil.month << 5) | civil.day);
  const auto clock = static_cast<uint32_t>(((seconds / 3600) << 11) | (((seconds / 60) % 60) << 5) |
                                           ((seconds % 60) / 2));
  return (date << 16) | clock;
}

}  // namespace items
