#include "platform/scheduled_task.h"

#include "support/civil_date.h"

namespace platform {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

}  // namespace

SystemTime SystemTimeOf(int64_t seconds_since_1970) {
  int64_t days = seconds_since_1970 / kSecondsPerDay;
  int64_t rest = seconds_since_1970 % kSecondsPerDay;
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  const support::CivilDate date = support::CivilFromDays(days);
  SystemTime time;
  time.year = static_cast<uint16_t>(date.year);
  time.month = static_cast<uint16_t>(date.month);
  time.day = static_cast<uint16_t>(date.day);
  // 1970-01-01 was a Thursday.
  time.day_of_week = static_cast<uint16_t>(((days % 7) + 7 + 4) % 7);
  time.hour = static_cast<uint16_t>(rest / 3600);
  time.minute = static_cast<uint16_t>((rest / 60) % 60);
  time.second = static_cast<uint16_t>(rest % 60);
  return time;
}

}  // namespace platform
