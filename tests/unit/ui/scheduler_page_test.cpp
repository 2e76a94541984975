// The schedule window over the scripted view: the page's texts and choices, what each choice
// leaves in the system's scheduler (stand-ins on Linux, the Task Scheduler of the test prefix on
// Windows), read back from it; a cancel changes nothing; a failed save is logged.

#include "ui/scheduler_page.h"

#include "scheduler/scheduled_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/scheduled_task.h"
#include "session/string_table.h"
#include "support/scheduler_stand_ins.h"
#include "view/window_host.h"
#include "view/window_templates.h"
#include "wizard_fixture.h"

namespace ui {
namespace {

using testing::HasSubstr;
using window_model::kIdCancel;
using window_model::kIdFinish;
using window_model::kIdScheduleDaily;
using window_model::kIdScheduleMonthly;
using window_model::kIdScheduleNever;
using window_model::kIdScheduleWeekly;

constexpr char kCheckName[] = "Automatic Updates Checking for Sample";

class SchedulerPageTest : public ui_test::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    stand_ins_.SetUserManager(true);
    stand_ins_.Forget(kCheckName);
    Build("Scheduler");
  }

  void TearDown() override {
    WizardFixture::TearDown();
    window_.reset();
  }

  // Opens the window on the runner, as the entry point does, and waits for its page.
  void Open() {
    window_ = std::make_unique<PageSchedulerOnly>(process_->wizard_parts, process_->schedule_parts);
    runner_ = std::thread([this] { window_->Run(); });
    ASSERT_TRUE(view_.WaitForPage(0));
  }

  // Opens the window, picks `choice` and presses Finish.
  void Choose(int32_t choice) {
    Open();
    ASSERT_TRUE(view_.Available(choice)) << choice;
    ASSERT_TRUE(view_.Click(choice));
    ASSERT_TRUE(view_.Press(kIdFinish));
    Join();
  }

  [[nodiscard]] std::optional<platform::StoredTask> Stored() const {
    return process_->schedule_parts.scheduler.Read(kCheckName);
  }

  test_support::SchedulerStandIns stand_ins_;
  std::unique_ptr<PageSchedulerOnly> window_;
};

TEST_F(SchedulerPageTest, ShowsTheChoicesWithFinishDisabledUntilOneIsMade) {
  Open();
  EXPECT_EQ(view_.Text(window_model::kIdSchedulerTitle), "Sample");
  EXPECT_EQ(view_.Text(window_model::kIdSchedulerIntro),
            session::UniformLineBreaks(String(session::kIdsScheduleIntro)));
  EXPECT_EQ(view_.Text(kIdScheduleDaily), "Daily");
  EXPECT_EQ(view_.Text(kIdScheduleWeekly), "Weekly");
  EXPECT_EQ(view_.Text(kIdScheduleMonthly), "Monthly");
  EXPECT_EQ(view_.Text(kIdScheduleNever), "Never!");
  EXPECT_FALSE(view_.Screen().has_header);
  // Nothing scheduled yet: nothing to remove.
  EXPECT_FALSE(view_.Available(kIdScheduleNever));
  EXPECT_FALSE(view_.Available(kIdFinish));
  for (const int32_t choice : {kIdScheduleDaily, kIdScheduleWeekly, kIdScheduleMonthly})
    EXPECT_FALSE(view_.Shown(choice)->checked) << choice;
  ASSERT_TRUE(view_.Click(kIdScheduleMonthly));
  EXPECT_TRUE(view_.Available(kIdFinish));
  ASSERT_TRUE(view_.Press(kIdCancel));
  Join();
  EXPECT_FALSE(Stored().has_value());
}

TEST_F(SchedulerPageTest, TheLabelsFollowTheLanguage) {
  if (test_support::IsWindows())
    GTEST_SKIP() << "the Windows client takes the user's language from the system";
  process_.reset();
  const test_support::ScopedEnvironment german("LANGUAGE", "de");
  Build("Scheduler");
  Open();
  EXPECT_EQ(view_.Text(kIdScheduleDaily), "Täglich");
  EXPECT_EQ(view_.Text(kIdScheduleWeekly), "Wöchentlich");
  EXPECT_EQ(view_.Text(kIdScheduleMonthly), "Monatlich");
  EXPECT_EQ(view_.Text(kIdScheduleNever), "Nie!");
  ASSERT_TRUE(view_.Press(kIdCancel));
  Join();
}

TEST_F(SchedulerPageTest, DailyThenWeeklyReplacesThenNeverRemoves) {
  clock_.seconds = 1700000000 + 30;  // 2023-11-14 22:13:50 UTC
  Choose(kIdScheduleDaily);
  std::optional<platform::StoredTask> stored = Stored();
  ASSERT_TRUE(stored.has_value()) << Log();
  const platform::ScheduledTaskDefinition& daily = stored->definition;
  EXPECT_EQ(daily.frequency, platform::kScheduleDaily);
  EXPECT_EQ(daily.start, (platform::SystemTime{2023, 11, 0, 14, 22, 13, 0, 0}));
  EXPECT_EQ(daily.program, process_->paths.client_path);
  EXPECT_EQ(daily.parameters, "background");
  EXPECT_EQ(daily.starting_directory, process_->paths.client_folder);
  EXPECT_EQ(daily.comment, "Automatic update checks for app.exe.");
  if (!test_support::IsWindows()) {
    // Wine's Task Scheduler keeps no account for a work item without a password.
    EXPECT_EQ(daily.account, process_->system_info.UserName());
  }

  // A check exists now: Never can be chosen; Weekly replaces it under the same name.
  Choose(kIdScheduleWeekly);
  stored = Stored();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->definition.frequency, platform::kScheduleWeekly);

  // A cancel leaves it as it is.
  Open();
  ASSERT_TRUE(view_.Click(kIdScheduleDaily));
  ASSERT_TRUE(view_.Press(kIdCancel));
  Join();
  EXPECT_EQ(Stored()->definition.frequency, platform::kScheduleWeekly);

  Choose(kIdScheduleNever);
  EXPECT_FALSE(Stored().has_value());
  Open();
  EXPECT_FALSE(view_.Available(kIdScheduleNever));
  ASSERT_TRUE(view_.Press(kIdCancel));
  Join();
}

TEST_F(SchedulerPageTest, TheUninstallsRemovalTakesAwayTheCheckThePageMade) {
  // As the permission manager's uninstall names it.
  const auto remove = [this] {
    scheduler::RemoveScheduledCheck(
        process_->schedule_parts.scheduler,
        scheduler::ScheduledCheckName(config::SlotText(process_->configuration.application_name)));
  };
  remove();  // none: nothing to do
  Choose(kIdScheduleMonthly);
  ASSERT_EQ(Stored()->definition.frequency, platform::kScheduleMonthly);
  remove();
  EXPECT_FALSE(Stored().has_value());
}

// A scheduler that refuses every save.
class RefusingScheduler final : public platform::ITaskScheduler {
 public:
  bool Exists(const std::string&) override { return false; }
  platform::TaskResult Delete(const std::string&) override { return {}; }
  platform::TaskResult Save(const std::string&, const platform::ScheduledTaskDefinition&,
                            bool) override {
    return {platform::kTaskFail, "CScheduledTask::SaveTask() - error saving task."};
  }
  std::optional<platform::StoredTask> Read(const std::string&) override { return std::nullopt; }
};

TEST_F(SchedulerPageTest, AFailedSaveIsLoggedAndTheWindowStillCloses) {
  RefusingScheduler refusing;
  const ScheduleParts parts{refusing, "client", "folder", {}};
  window_ = std::make_unique<PageSchedulerOnly>(process_->wizard_parts, parts);
  runner_ = std::thread([this] { window_->Run(); });
  ASSERT_TRUE(view_.WaitForPage(0));
  ASSERT_TRUE(view_.Click(kIdScheduleDaily));
  ASSERT_TRUE(view_.Press(kIdFinish));
  Join();
  EXPECT_THAT(Log(), HasSubstr("The scheduled check could not be saved"));
  EXPECT_THAT(Log(), HasSubstr("CScheduledTask::SaveTask() - error saving task."));
}

}  // namespace
}  // namespace ui
