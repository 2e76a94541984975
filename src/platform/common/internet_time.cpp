#include "platform/internet.h"

#include "support/civil_date.h"

namespace platform {
namespace {

constexpr int64_t kTicksPerSecond = 10000000;

}  // namespace

std::optional<FileTime> FileTimeFromSystemTime(const SystemTime& time) {
  if (time.year < 1601 || time.year > 30827 || time.month < 1 || time.month > 12 || time.day < 1 ||
      time.day > 31 || time.hour > 23 || time.minute > 59 || time.second > 59 ||
      time.milliseconds > 999) {
    return std::nullopt;
  }
  const int64_t days =
      support::DaysFromCivil(time.year, time.month, time.day) + support::kDaysFrom1601To1970;
  const int64_t seconds =
      days * 86400 + int64_t{time.hour} * 3600 + int64_t{time.minute} * 60 + time.second;
  return static_cast<FileTime>(seconds * kTicksPerSecond + int64_t{time.milliseconds} * 10000);
}

}  // namespace platform
