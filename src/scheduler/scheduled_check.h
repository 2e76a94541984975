#pragma once

// The scheduled update check: the one work item of the system's scheduler (platform's
// ITaskScheduler) that starts the client with its check-in-background switch, by the name the
// application's record gives it. The schedule page makes, replaces and deletes it; the
// permission manager's uninstall removes it.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/scheduled_task.h"

namespace scheduler {

// "Automatic Updates Checking for " and the application's name.
[[nodiscard]] std::string ScheduledCheckName(std::string_view application_name);

// Deletes the scheduled check named `check_name` when it exists.
void RemoveScheduledCheck(platform::ITaskScheduler& scheduler, const std::string& check_name);

// Gathers what the work item is to contain, then writes, looks up or deletes it.
class CScheduledTask {
 public:
  explicit CScheduledTask(platform::ITaskScheduler& scheduler) : scheduler_(scheduler) {}
  virtual ~CScheduledTask() = default;

  void SetProgram(std::string program) { definition_.program = std::move(program); }
  void SetParameters(std::string parameters) { definition_.parameters = std::move(parameters); }
  void SetStartingDirectory(std::string folder) {
    definition_.starting_directory = std::move(folder);
  }
  void SetAccountName(std::string account) { definition_.account = std::move(account); }
  void SetComment(std::string comment) { definition_.comment = std::move(comment); }
  void SetFrequency(int32_t frequency) { definition_.frequency = frequency; }
  // The seconds and milliseconds are dropped.
  void SetStartDateTime(const platform::SystemTime& start);

  [[nodiscard]] bool TaskExists(const std::string& name) const;
  // An empty name fails without asking the scheduler.
  [[nodiscard]] platform::TaskResult DeleteTask(const std::string& name) const;
  // Fails with "Missing parameters" without a start, a name or a program.
  [[nodiscard]] platform::TaskResult SaveTask(const std::string& name, bool fail_if_exists) const;

  [[nodiscard]] const platform::ScheduledTaskDefinition& definition() const { return definition_; }

 private:
  platform::ITaskScheduler& scheduler_;
  platform::ScheduledTaskDefinition definition_;
};

}  // namespace scheduler
