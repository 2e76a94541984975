// The scheduled check's work item as the client gathers it, over a scheduler that counts what
// reaches it; the system's schedulers are the platform tests'.

#include "scheduler/scheduled_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace {

using platform::ScheduledTaskDefinition;
using platform::SystemTime;
using platform::TaskResult;
using scheduler::CScheduledTask;

// Counts the calls that reach the scheduler.
class CountingScheduler final : public platform::ITaskScheduler {
 public:
  bool Exists(const std::string&) override { return ++calls, false; }
  TaskResult Delete(const std::string&) override { return ++calls, TaskResult{}; }
  TaskResult Save(const std::string&, const ScheduledTaskDefinition& definition, bool) override {
    saved = definition;
    return ++calls, TaskResult{};
  }
  std::optional<platform::StoredTask> Read(const std::string&) override {
    return ++calls, std::nullopt;
  }
  int calls = 0;
  ScheduledTaskDefinition saved;
};

// Holds work items by name.
class NamedScheduler final : public platform::ITaskScheduler {
 public:
  bool Exists(const std::string& name) override { return names.contains(name); }
  TaskResult Delete(const std::string& name) override {
    names.erase(name);
    ++deletes;
    return {};
  }
  TaskResult Save(const std::string& name, const ScheduledTaskDefinition&, bool) override {
    names.insert(name);
    return {};
  }
  std::optional<platform::StoredTask> Read(const std::string&) override { return std::nullopt; }

  std::set<std::string> names;
  int deletes = 0;
};

TEST(CScheduledTaskTest, MissingPartsFailBeforeTheScheduler) {
  CountingScheduler scheduler;
  CScheduledTask task(scheduler);
  EXPECT_EQ(task.SaveTask("name", false).error, "Missing parameters");  // no start, no program
  task.SetStartDateTime({2024, 5, 3, 1, 10, 20, 30, 400});
  EXPECT_EQ(task.SaveTask("name", false).error, "Missing parameters");  // no program
  task.SetProgram("/opt/app/client");
  EXPECT_EQ(task.SaveTask("", false).error, "Missing parameters");
  const TaskResult deleted = task.DeleteTask("");
  EXPECT_FALSE(deleted.Succeeded());
  EXPECT_FALSE(task.TaskExists(""));
  EXPECT_EQ(scheduler.calls, 0);

  ASSERT_TRUE(task.SaveTask("name", false).Succeeded());
  // Seconds and milliseconds are dropped from the start.
  EXPECT_EQ(scheduler.saved.start, (SystemTime{2024, 5, 3, 1, 10, 20, 0, 0}));
}

TEST(ScheduledCheckTest, RemovingTakesAwayOnlyAnExistingCheckOfItsName) {
  EXPECT_EQ(scheduler::ScheduledCheckName("Widget"), "Automatic Updates Checking for Widget");
  NamedScheduler system;
  scheduler::RemoveScheduledCheck(system, scheduler::ScheduledCheckName("Widget"));
  EXPECT_EQ(system.deletes, 0);  // none there: nothing to do
  system.names = {scheduler::ScheduledCheckName("Widget"), scheduler::ScheduledCheckName("Other")};
  scheduler::RemoveScheduledCheck(system, scheduler::ScheduledCheckName("Widget"));
  EXPECT_EQ(system.names, std::set<std::string>{scheduler::ScheduledCheckName("Other")});
}

}  // namespace
