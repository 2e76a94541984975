/*
 * Converts seconds since 1970 to a UTC date and time, and checks a work item before the scheduler
 * sees it. The setters fill one definition in any order; SaveTask needs its start and program set
 * by then. An empty name never reaches the scheduler.
 */
#include "platform/scheduled_task.h"

namespace platform {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 to the proleptic Gregorian date (Howard Hinnant's civil_from_days).
void CivilFromDays(int64_t days, int64_t& year, uint32_t& month, uint32_t& day) {
  // Counts from 0000-03-01 instead: with years starting in March, the leap day comes last and
  // shifts no other month.
  days += 719468;
  // Division truncates toward zero, so negative days are lowered first to round down; `day_of_era`
  // then stays within 0 to 146096.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<uint32_t>(days - era * 146097);
  const uint32_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const uint32_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months count from March as 0. Day 0 of 1970 gives day_of_year 306 and month_index 10, so
  // January 1, and the year goes up by one.
  const uint32_t month_index = (5 * day_of_year + 2) / 153;
  day = day_of_year - (153 * month_index + 2) / 5 + 1;
  month = month_index < 10 ? month_index + 3 : month_index - 9;
  year = static_cast<int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

SystemTime SystemTimeOf(int64_t seconds_since_1970) {
  int64_t days = seconds_since_1970 / kSecondsPerDay;
  int64_t rest = seconds_since_1970 % kSecondsPerDay;
  // Before 1970 the remainder is negative: -1 second becomes day -1 with 86399 seconds left,
  // 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  int64_t year = 0;
  uint32_t month = 0;
  uint32_t day = 0;
  CivilFromDays(days, year, month, day);
  SystemTime time;
  time.year = static_cast<uint16_t>(year);
  time.month = static_cast<uint16_t>(month);
  time.day = static_cast<uint16_t>(day);
  // 1970-01-01 was a Thursday.
  time.day_of_week = static_cast<uint16_t>(((days % 7) + 7 + 4) % 7);
  time.hour = static_cast<uint16_t>(rest / 3600);
  time.minute = static_cast<uint16_t>((rest / 60) % 60);
  time.second = static_cast<uint16_t>(rest % 60);
  return time;
}

void CScheduledTask::SetStartDateTime(const SystemTime& start) {
  definition_.start = start;
  definition_.start.second = 0;
  definition_.start.milliseconds = 0;
}

bool CScheduledTask::TaskExists(const std::string& name) const {
  return !name.empty() && scheduler_.Exists(name);
}

TaskResult CScheduledTask::DeleteTask(const std::string& name) const {
  if (name.empty())
    return {kTaskFail, {}};
  return scheduler_.Delete(name);
}

TaskResult CScheduledTask::SaveTask(const std::string& name, bool fail_if_exists) const {
  if (definition_.start.year == 0 || name.empty() || definition_.program.empty())
    return {kTaskFail, "Missing parameters"};
  return scheduler_.Save(name, definition_, fail_if_exists);
}

}  // namespace platform
