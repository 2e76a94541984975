// How the Linux scheduler keeps the scheduled check: user timers where the user's manager
// answers, the user's crontab elsewhere, with stand-ins for systemctl and crontab.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <sstream>

#include "platform/scheduled_task.h"
#include "support/scheduler_stand_ins.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace {

using test_support::ReadWholeFile;
using test_support::WriteWholeFile;

constexpr char kName[] = "Automatic Updates Checking for Sample";
// The task name with its spaces turned into hyphens, behind a fixed prefix; the tests use it to
// find the unit files.
constexpr char kUnit[] = "velloro-Automatic-Updates-Checking-for-Sample";

class ScheduledTaskStoreTest : public testing::Test {
 protected:
  [[nodiscard]] platform::ScheduledTaskDefinition Definition(int32_t frequency) const {
    platform::ScheduledTaskDefinition definition;
    // The fields run year, month, day of week, day, so this is 14 January 2031, 10:20. The time is
    // UTC, as the timer and crontab expectations below show.
    definition.start = {2031, 1, 0, 14, 10, 20, 0, 0};  // a trigger keeps no day of week
    definition.frequency = frequency;
    definition.program = program_;
    definition.parameters = parameters_;
    definition.starting_directory = folder_.path();
    definition.comment = "Automatic update checks for 100% app.exe.";
    return definition;
  }

  // A program that writes its folder and each argument on a line of its own.
  void WriteRecorder() {
    // The folder line truncates the file and each argument is appended, so the file describes the
    // latest run alone. The brackets make the argument boundaries visible.
    WriteWholeFile(program_, "#!/bin/sh\npwd > '" + folder_.File("ran") +
                                 "'\nfor a in \"$@\"; do echo \"[$a]\" >> '" + folder_.File("ran") +
                                 "'; done\n");
    // Without the execute permission the shell could not start the script by its path.
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
  }

  [[nodiscard]] std::vector<std::string> CrontabLines() const {
    std::vector<std::string> lines;
    std::istringstream text(ReadWholeFile(stand_ins_.CrontabFile()));
    for (std::string line; std::getline(text, line);)
      lines.push_back(line);
    return lines;
  }

  test_support::SchedulerStandIns stand_ins_;
  test_support::ScopedTempFolder folder_;
  // Quotes, a dollar, a percent and a space: none may change what runs.
  std::string program_ = folder_.File("it's client");
  // Splits into three arguments: background, the quoted text with its space, and the backquoted
  // id. Were a shell to expand the second, a file named pwned would appear.
  std::string parameters_ = "background \"$(touch pwned) 50%\" `id`";
  std::unique_ptr<platform::ITaskScheduler> scheduler_ = platform::CreateSystemTaskScheduler();
};

TEST_F(ScheduledTaskStoreTest, UserTimerWhereTheManagerAnswers) {
  stand_ins_.SetUserManager(true);
  ASSERT_TRUE(scheduler_->Save(kName, Definition(platform::kScheduleDaily), false).Succeeded());

  const std::string timer = ReadWholeFile(stand_ins_.UnitFolder() + "/" + kUnit + ".timer");
  const std::string service = ReadWholeFile(stand_ins_.UnitFolder() + "/" + kUnit + ".service");
  EXPECT_NE(timer.find("\nOnCalendar=*-*-* 10:20:00 UTC\n"), std::string::npos) << timer;
  EXPECT_NE(timer.find("\nUnit=" + std::string(kUnit) + ".service\n"), std::string::npos);
  // systemd treats a percent sign in a unit file as the start of a specifier, so a literal one
  // must be doubled.
  EXPECT_NE(timer.find("\nDescription=Automatic update checks for 100%% app.exe.\n"),
            std::string::npos);
  // systemd also expands dollar signs in ExecStart, hence the doubled one. Backquotes mean nothing
  // to it and stay as they are. Each argument is quoted separately, which keeps the spaces in the
  // path and in the second argument.
  EXPECT_NE(service.find("\nExecStart=\"" + folder_.path() +
                         "/it's client\" \"background\" \"$$(touch pwned) 50%%\" \"`id`\"\n"),
            std::string::npos)
      << service;
  EXPECT_NE(service.find("\nWorkingDirectory=" + folder_.path() + "\n"), std::string::npos);
  // Where the manager answers, the crontab must stay untouched, or the check would be scheduled
  // twice.
  EXPECT_FALSE(std::filesystem::exists(stand_ins_.CrontabFile()));

  EXPECT_TRUE(scheduler_->Delete(kName).Succeeded());
  EXPECT_FALSE(std::filesystem::exists(stand_ins_.UnitFolder() + "/" + kUnit + ".timer"));
  EXPECT_FALSE(std::filesystem::exists(stand_ins_.UnitFolder() + "/" + kUnit + ".service"));
  const std::string unit = std::string(kUnit) + ".timer";
  // The order counts: the manager is probed once, then reloaded so that it knows the new files
  // before the timer is enabled. Deleting disables the timer first and reloads afterwards.
  EXPECT_EQ(stand_ins_.SystemctlCalls(),
            (std::vector<std::string>{
                "--user --no-pager --no-ask-password show-environment",
                "--user --no-pager --no-ask-password daemon-reload",
                "--user --no-pager --no-ask-password enable --now -- " + unit,
                "--user --no-pager --no-ask-password disable --now -- " + unit,
                "--user --no-pager --no-ask-password daemon-reload",
            }));
}

// The fourth argument is the subcommand, after the three fixed options, so the replacement script
// succeeds for show-environment and fails for anything else. Save gets past the probe and must
// then clean up the unit files it wrote.
TEST_F(ScheduledTaskStoreTest, TimerThatCannotBeEnabledIsNotLeftBehind) {
  stand_ins_.SetUserManager(true);
  // The manager answers, then refuses the reload.
  WriteWholeFile(stand_ins_.folder() + "/systemctl", "#!/bin/sh\n[ \"$4\" = show-environment ]\n");
  const platform::TaskResult result =
      scheduler_->Save(kName, Definition(platform::kScheduleDaily), false);
  EXPECT_EQ(result.error, "CScheduledTask::SaveTask() - error saving task.");
  EXPECT_FALSE(scheduler_->Exists(kName));
}

TEST_F(ScheduledTaskStoreTest, CrontabLineRunsTheClientAsGiven) {
  stand_ins_.SetUserManager(false);
  const test_support::ScopedEnvironment zone("TZ", "UTC");
  // The C library keeps its own copy of the zone, so it has to read TZ again after the change.
  // With UTC, the expected 10:20 equals the time in the definition.
  tzset();
  WriteWholeFile(stand_ins_.CrontabFile(), "MAILTO=someone\n5 4 * * * /usr/bin/backup\n");
  WriteRecorder();
  ASSERT_TRUE(scheduler_->Save(kName, Definition(platform::kScheduleWeekly), false).Succeeded());

  std::vector<std::string> lines = CrontabLines();
  // The user's two lines come first and unchanged, followed by two lines for the task; the last
  // one holds the command.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "MAILTO=someone");
  EXPECT_EQ(lines[1], "5 4 * * * /usr/bin/backup");
  EXPECT_EQ(scheduler_->Read(kName)->schedule, "20 10 * * 0");
  // The whole definition must be recoverable from the crontab, including the comment and the
  // parameters with their special characters.
  EXPECT_EQ(scheduler_->Read(kName)->definition, Definition(platform::kScheduleWeekly));

  // What cron would run, through the shell as cron does ("\%" is cron's own escape).
  std::string command = lines[3].substr(lines[3].find(" cd ") + 1);
  // Each pass drops one backslash, turning 50\% into 50%, until none is left before a percent
  // sign. Cron would read an unescaped percent sign as a line break.
  for (size_t at = command.find("\\%"); at != std::string::npos; at = command.find("\\%"))
    command.erase(at, 1);
  // Going through a file keeps the command out of the quoting needed for the call below, so the
  // shell sees it just as cron would pass it.
  WriteWholeFile(folder_.File("command"), command + "\n");
  ASSERT_EQ(std::system(("/bin/sh '" + folder_.File("command") + "'").c_str()), 0);
  EXPECT_EQ(ReadWholeFile(folder_.File("ran")),
            folder_.path() + "\n[background]\n[$(touch pwned) 50%]\n[`id`]\n");
  // The command changes to this folder before it starts the client, so an expanded substitution
  // would have left its file here.
  EXPECT_FALSE(std::filesystem::exists(folder_.File("pwned")));

  // Replaced, then removed, leaving the user's own lines.
  ASSERT_TRUE(scheduler_->Save(kName, Definition(platform::kScheduleDaily), false).Succeeded());
  // Still four lines: saving under the same name replaces the entry and does not add a second one.
  EXPECT_EQ(CrontabLines().size(), 4u);
  EXPECT_EQ(scheduler_->Read(kName)->schedule, "20 10 * * *");
  EXPECT_TRUE(scheduler_->Delete(kName).Succeeded());
  EXPECT_EQ(CrontabLines(),
            (std::vector<std::string>{"MAILTO=someone", "5 4 * * * /usr/bin/backup"}));
}

// EST5 lies five hours behind UTC without daylight saving, so 10:20 UTC becomes 5:20 and the
// fields begin with 20 5. A single run also fixes day 14 and month 1, a monthly one just the day,
// a daily one neither.
TEST_F(ScheduledTaskStoreTest, CrontabTimesAreTheDaemonsLocalTime) {
  stand_ins_.SetUserManager(false);
  const test_support::ScopedEnvironment zone("TZ", "EST5");
  tzset();
  const struct {
    int32_t frequency;
    const char* schedule;
  } cases[] = {
      {platform::kScheduleOnce, "20 5 14 1 *"},
      {platform::kScheduleDaily, "20 5 * * *"},
      {platform::kScheduleMonthly, "20 5 14 * *"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(scheduler_->Save(kName, Definition(c.frequency), false).Succeeded());
    EXPECT_EQ(scheduler_->Read(kName)->schedule, c.schedule) << c.frequency;
  }
  tzset();
}

// Having no crontab yet is a normal start, but any other failure to list it must stop the save.
// Taking it for an empty crontab would overwrite the user's own lines with the task alone.
TEST_F(ScheduledTaskStoreTest, UnreadableCrontabIsNeverReplaced) {
  stand_ins_.SetUserManager(false);
  WriteWholeFile(stand_ins_.CrontabFile(), "5 4 * * * /usr/bin/backup\n");
  // crontab -l fails for another reason than "no crontab".
  WriteWholeFile(stand_ins_.folder() + "/crontab-program",
                 "#!/bin/sh\necho 'cannot connect' >&2\nexit 1\n");
  EXPECT_FALSE(scheduler_->Save(kName, Definition(platform::kScheduleDaily), false).Succeeded());
  EXPECT_EQ(ReadWholeFile(stand_ins_.CrontabFile()), "5 4 * * * /usr/bin/backup\n");
}

}  // namespace
