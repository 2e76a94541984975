#pragma once

// The system's scheduler pointed at a folder of the test's own. On Linux: a unit folder for the
// user timers, and stand-ins for systemctl (records its arguments, one call a line; answers
// with the exit code the test sets) and crontab (keeps the user's crontab in a file of the
// folder). Windows keeps the real Task Scheduler of the test prefix; the work items the test
// names are deleted at the end.

#include <string>
#include <vector>

#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace test_support {

class SchedulerStandIns {
 public:
  SchedulerStandIns();
  ~SchedulerStandIns();
  SchedulerStandIns(const SchedulerStandIns&) = delete;
  SchedulerStandIns& operator=(const SchedulerStandIns&) = delete;

  // Whether `systemctl --user` answers (else the crontab is used).
  void SetUserManager(bool answers);
  // Calls of systemctl so far, each its arguments joined by spaces.
  [[nodiscard]] std::vector<std::string> SystemctlCalls() const;
  [[nodiscard]] std::string UnitFolder() const { return folder_.File("units"); }
  [[nodiscard]] std::string CrontabFile() const { return folder_.File("crontab"); }
  [[nodiscard]] const std::string& folder() const { return folder_.path(); }
  // Deleted at the end (Windows).
  void Forget(const std::string& name) { names_.push_back(name); }

 private:
  ScopedTempFolder folder_;
  ScopedEnvironment systemctl_;
  ScopedEnvironment crontab_;
  ScopedEnvironment units_;
  std::vector<std::string> names_;
};

}  // namespace test_support
