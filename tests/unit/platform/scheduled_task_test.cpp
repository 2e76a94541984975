// The system's scheduler (the Task Scheduler of the test prefix on Windows, stand-ins on Linux)
// read back, and the times it keeps.

#include "platform/scheduled_task.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "scheduler/scheduled_check.h"
#include "support/scheduler_stand_ins.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace {

using platform::ScheduledTaskDefinition;
using platform::StoredTask;
using platform::SystemTime;
using platform::TaskResult;
using scheduler::CScheduledTask;

// Seconds since 1970 in UTC are split into calendar fields, with the day of the week worked out
// too. The last two cases sit one second apart across midnight, so an error of one at a day's edge
// shows up.
TEST(SystemTimeTest, DatesAndDaysOfTheWeek) {
  const struct {
    int64_t seconds;
    // The fields run year, month, day of the week (0 is Sunday), day, hour, minute, second,
    // milliseconds. 3723 seconds past midnight is 1 h 2 min 3 s, hence the 1, 2, 3 in the leap day
    // case.
    SystemTime expected;
  } cases[] = {
      {0, {1970, 1, 4, 1, 0, 0, 0, 0}},                   // a Thursday
      {951782400 + 3723, {2000, 2, 2, 29, 1, 2, 3, 0}},   // leap day, a Tuesday
      {1700000000, {2023, 11, 2, 14, 22, 13, 20, 0}},     // a Tuesday
      {1711843200 - 1, {2024, 3, 6, 30, 23, 59, 59, 0}},  // Saturday night
      {1711843200, {2024, 3, 0, 31, 0, 0, 0, 0}},         // Sunday
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::SystemTimeOf(c.seconds), c.expected) << c.seconds;
}

class SystemSchedulerTest : public testing::Test {
 protected:
  void SetUp() override {
    stand_ins_.SetUserManager(true);
    stand_ins_.Forget(kName);
  }

  // The start is in January 2031, so only the day and the frequency differ between callers. The
  // day must exist in January.
  [[nodiscard]] ScheduledTaskDefinition Definition(int32_t frequency, uint16_t day = 14) const {
    ScheduledTaskDefinition definition;
    definition.start = {2031, 1, 0, day, 10, 20, 0, 0};  // a trigger keeps no day of week
    definition.frequency = frequency;
    definition.program = program_;
    definition.parameters = "background";
    definition.starting_directory = folder_.path();
    definition.account = "tester";
    definition.comment = "Automatic update checks for app.exe.";
    return definition;
  }

  static constexpr char kName[] = "Automatic Updates Checking for Velloro Test";
  test_support::SchedulerStandIns stand_ins_;
  test_support::ScopedTempFolder folder_;
  std::string program_ = folder_.File(test_support::IsWindows() ? "client.exe" : "client");
  std::unique_ptr<platform::ITaskScheduler> scheduler_ = platform::CreateSystemTaskScheduler();
};

// What the scheduler holds of each frequency, in its own terms.
TEST_F(SystemSchedulerTest, EachFrequencyIsStoredAsItsTrigger) {
  const bool windows = test_support::IsWindows();
  const struct {
    int32_t frequency;
    uint16_t day;
    // The masks set bit n-1 for day n: the 31st is 1 << 30, or 0x40000000, and the 2nd is 0x2.
    // 0xfff is all twelve months, and day 0x1 is Sunday, though 14 January 2031 is a Tuesday.
    std::string schedule;
  } cases[] = {
      {platform::kScheduleOnce, 14, windows ? "once" : "2031-01-14 10:20:00 UTC"},
      {platform::kScheduleDaily, 14, windows ? "daily every 1" : "*-*-* 10:20:00 UTC"},
      // Sundays, whatever day it was saved on.
      {platform::kScheduleWeekly, 14,
       windows ? "weekly every 1 on days 0x1" : "Sun *-*-* 10:20:00 UTC"},
      // Only months that have a 31st.
      {platform::kScheduleMonthly, 31,
       windows ? "monthly on days 0x40000000 in months 0xfff" : "*-*-31 10:20:00 UTC"},
      {7, 2, windows ? "monthly on days 0x2 in months 0xfff" : "*-*-02 10:20:00 UTC"},
  };
  for (const auto& c : cases) {
    ScheduledTaskDefinition definition = Definition(c.frequency, c.day);
    // Nothing is deleted between the cases, so each save after the first has to replace the task
    // before it.
    const TaskResult saved = scheduler_->Save(kName, definition, false);
    ASSERT_TRUE(saved.Succeeded()) << c.frequency << " " << saved.error << " " << saved.code;
    const std::optional<StoredTask> stored = scheduler_->Read(kName);
    ASSERT_TRUE(stored.has_value()) << c.frequency;
    EXPECT_EQ(stored->schedule, c.schedule);
    // A frequency above weekly, such as 7, gets a monthly trigger and reads back as
    // kScheduleMonthly, so the expected definition is changed to that before the comparison.
    if (c.frequency > platform::kScheduleWeekly)
      definition.frequency = platform::kScheduleMonthly;
    // Wine's Task Scheduler keeps no account for a work item without a password.
    if (windows)
      definition.account = stored->definition.account;
    EXPECT_EQ(stored->definition, definition) << c.frequency;
  }
}

TEST_F(SystemSchedulerTest, ReplacedUnlessItMustNotExistAndDeleted) {
  EXPECT_FALSE(scheduler_->Exists(kName));
  ASSERT_TRUE(scheduler_->Save(kName, Definition(platform::kScheduleDaily), false).Succeeded());
  EXPECT_TRUE(scheduler_->Exists(kName));
  if (test_support::IsWindows()) {
    EXPECT_TRUE(std::filesystem::exists(std::string("C:\\windows\\tasks\\") + kName + ".job"));
  }

  // With true as the last argument an existing name is refused, and the daily task read back next
  // shows that the refusal changed nothing.
  const TaskResult refused = scheduler_->Save(kName, Definition(platform::kScheduleWeekly), true);
  EXPECT_EQ(refused.error,
            "CScheduledTask::SaveTask() - A task with the given name already exists; failing.\n");
  EXPECT_EQ(scheduler_->Read(kName)->definition.frequency, platform::kScheduleDaily);

  ASSERT_TRUE(scheduler_->Save(kName, Definition(platform::kScheduleWeekly), false).Succeeded());
  EXPECT_EQ(scheduler_->Read(kName)->definition.frequency, platform::kScheduleWeekly);

  EXPECT_TRUE(scheduler_->Delete(kName).Succeeded());
  EXPECT_FALSE(scheduler_->Exists(kName));
  EXPECT_FALSE(scheduler_->Read(kName).has_value());
  // Deleting a name that is no longer there is reported as a failure, not passed over.
  const TaskResult again = scheduler_->Delete(kName);
  EXPECT_FALSE(again.Succeeded());
  EXPECT_EQ(again.error, "CScheduledTask::DeleteTask() - failed to delete task.");
}

}  // namespace
