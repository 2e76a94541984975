/*
 * Names the update check and passes lookups, deletions and saves on to the system's scheduler,
 * turning away incomplete requests before it is called.
 */
#include "scheduler/scheduled_check.h"

namespace scheduler {

std::string ScheduledCheckName(std::string_view application_name) {
  return "Automatic Updates Checking for " + std::string(application_name);
}

void RemoveScheduledCheck(platform::ITaskScheduler& scheduler, const std::string& check_name) {
  // Used only for lookup and deletion, so the definition stays unfilled.
  const CScheduledTask task(scheduler);
  if (task.TaskExists(check_name))
    (void)task.DeleteTask(check_name);
}

void CScheduledTask::SetStartDateTime(const platform::SystemTime& start) {
  definition_.start = start;
  // A start of 09:30:45.120 is kept as 09:30:00.000.
  definition_.start.second = 0;
  definition_.start.milliseconds = 0;
}

bool CScheduledTask::TaskExists(const std::string& name) const {
  return !name.empty() && scheduler_.Exists(name);
}

platform::TaskResult CScheduledTask::DeleteTask(const std::string& name) const {
  if (name.empty())
    return {platform::kTaskFail, {}};
  return scheduler_.Delete(name);
}

platform::TaskResult CScheduledTask::SaveTask(const std::string& name, bool fail_if_exists) const {
  // A year of 0 counts as no start; nothing is written then.
  if (definition_.start.year == 0 || name.empty() || definition_.program.empty())
    return {platform::kTaskFail, "Missing parameters"};
  return scheduler_.Save(name, definition_, fail_if_exists);
}

}  // namespace scheduler
