#pragma once

// The system's scheduler of programs, as the scheduled update check uses it: one work item by
// name, started at a time of day once, daily, weekly or monthly.
//
// Windows keeps it as a Task Scheduler 1.0 work item (ITaskScheduler, ITask, ITaskTrigger,
// IPersistFile; a .job file of the Tasks folder). Linux keeps it as a systemd user timer when
// the user's manager answers `systemctl --user` (the program named by VELLORO_SYSTEMCTL, by
// default /usr/bin/systemctl; the units go to VELLORO_SYSTEMD_USER_DIR, by default
// $XDG_CONFIG_HOME/systemd/user), else as a line of the user's crontab (the program named by
// VELLORO_CRONTAB, by default /usr/bin/crontab). Either keeps every field of the work item
// beside the schedule, so that it can be read back.
//
// Tests stand in for the scheduler through ITaskScheduler, or point the settings at folders
// and programs of their own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/internet.h"

namespace platform {

// Times are the SYSTEMTIME of platform/internet.h: year 0 is "not set", day of week 0 Sunday.

// The time in UTC, with its day of the week.
[[nodiscard]] SystemTime SystemTimeOf(int64_t seconds_since_1970);

// What the trigger's schedule frequency means: 1 once, 2 daily, 3 weekly, any other value
// monthly on the start's day of the month.
inline constexpr int32_t kScheduleOnce = 1;
inline constexpr int32_t kScheduleDaily = 2;
inline constexpr int32_t kScheduleWeekly = 3;
inline constexpr int32_t kScheduleMonthly = 4;

struct ScheduledTaskDefinition {
  SystemTime start;  // first run; only the date, hour and minute count
  SystemTime end;    // last day of the schedule; year 0 is no end
  int32_t frequency = 0;
  std::string program;             // full path
  std::string parameters;          // its command line, split as a Windows command line
  std::string starting_directory;  // its working folder
  std::string account;             // the user to run as (Windows NT family only)
  std::string comment;

  friend bool operator==(const ScheduledTaskDefinition&, const ScheduledTaskDefinition&) = default;
};

// HRESULT values.
inline constexpr int32_t kTaskOk = 0;
inline constexpr int32_t kTaskFail = static_cast<int32_t>(0x80004005);  // E_FAIL

// How an operation ended: `code` is the system's result (an HRESULT, kTaskOk when it
// succeeded); `error` says which step failed, in the scheduler's own words, when one did.
struct TaskResult {
  int32_t code = kTaskOk;
  std::string error;

  [[nodiscard]] bool Succeeded() const { return code >= 0 && error.empty(); }
};

// A work item as the scheduler holds it: its fields, and its schedule in the scheduler's own
// terms (Windows: the trigger, "daily every 1", "weekly every 1 on days 0x1", "monthly on days
// 0x40000000 in months 0xfff", "once"; Linux: the timer's OnCalendar value, or the five time
// fields of the crontab line).
struct StoredTask {
  ScheduledTaskDefinition definition;
  std::string schedule;
};

class ITaskScheduler {
 public:
  virtual ~ITaskScheduler() = default;
  // False also when the scheduler cannot be reached.
  [[nodiscard]] virtual bool Exists(const std::string& name) = 0;
  [[nodiscard]] virtual TaskResult Delete(const std::string& name) = 0;
  // Writes a new work item of that name; one that exists is replaced unless `fail_if_exists`.
  [[nodiscard]] virtual TaskResult Save(const std::string& name,
                                        const ScheduledTaskDefinition& definition,
                                        bool fail_if_exists) = 0;
  // What the scheduler holds under the name; none when it holds nothing readable.
  [[nodiscard]] virtual std::optional<StoredTask> Read(const std::string& name) = 0;
};

// The system's scheduler; usable from any thread.
[[nodiscard]] std::unique_ptr<ITaskScheduler> CreateSystemTaskScheduler();

}  // namespace platform
