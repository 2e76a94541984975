// The silent path of the start-up sequence: the real client, embedded with a record that points
// at a share folder made here, started as a process in the silent modes; and the instance
// mutex's retry, in this process with the clock put in by the test.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "config/client_configuration.h"
#include "config/record_fields.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/process_finder.h"
#include "platform/scheduled_task.h"
#include "startup/client_process.h"
#include "startup/client_run.h"
#include "startup/instance_mutex.h"
#include "support/background_program.h"
#include "support/captured_log.h"
#include "support/close_probes.h"
#include "support/host_fakes.h"
#include "support/scheduler_stand_ins.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "view/window_host.h"

namespace startup {
namespace {

using test_support::BuildFolder;
using test_support::ProgramPath;
using test_support::ScopedTempFolder;
using test_support::WriteWholeFile;
using testing::HasSubstr;
using testing::Not;

using test_support::RunProgram;

// A client folder with a client embedded with the record, a share with the document, and the
// temporary folder of the client's runs redirected.
class SilentCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteWholeFile(client_.File("app.dll"), "client copy");
    settings_ = {
        "primary.config.scheme=file:",
        "primary.config.host=" + share_.File("update.xml"),
        "log_file=ClientLog.txt",
        "logging_enabled=1",
        "check_background_switch=Background",
        "main_executable=app.exe",
        "inbuilt_version=1.0",
    };
  }

  // Runs the client with the settings and returns its log.
  std::string RunClient(const std::vector<std::string>& arguments) {
    std::vector<std::string> embed = {"embed", ProgramPath(BuildFolder(), "velloro-client"),
                                      "--out", ProgramPath(client_.path(), "velloro-client")};
    for (const std::string& setting : settings_) {
      embed.push_back("--set");
      embed.push_back(setting);
    }
    EXPECT_EQ(RunProgram(ProgramPath(BuildFolder(), "velloro-config"), embed), 0u);
    EXPECT_EQ(RunProgram(ProgramPath(client_.path(), "velloro-client"), arguments), 0u);
    return test_support::LogFileText(client_.File("ClientLog.txt"));
  }

  // A document offering `version`, with the client's file listed as fetched by its size only.
  std::string Document(const std::string& version) {
    return "<Velloro><UpdateVersion>" + version + "</UpdateVersion><FileList><Directory Name=\"" +
           client_.path() +
           "\"><File Name=\"new.dll\" Size=\"7\"/></Directory></FileList></Velloro>";
  }

  ScopedTempFolder client_;
  ScopedTempFolder share_;
  ScopedTempFolder temp_;
  test_support::ScopedEnvironment tmpdir_{"TMPDIR", temp_.path()};
  test_support::ScopedEnvironment tmp_{"TMP", temp_.path()};
  test_support::ScopedEnvironment temp_variable_{"TEMP", temp_.path()};
  std::vector<std::string> settings_;
};

TEST_F(SilentCheckTest, BackgroundCheckFindsNoNewerVersion) {
  WriteWholeFile(share_.File("update.xml"), Document("1.0.0"));
  const std::string log = RunClient({"/background"});
  EXPECT_THAT(log, HasSubstr("\tCheckBackground mode detected\r\n"));
  // gtest's own regular expressions lack brackets on Windows.
  EXPECT_TRUE(std::regex_search(log, std::regex("\tLanguage:\t[0-9]+\r\n\tLocale  :\t[0-9]+\r\n")))
      << log;
  EXPECT_THAT(log, HasSubstr("\r\nChecking requirement for update\r\n"
                             "\tCurrent version:\t1.0\r\n"
                             "\tRemote version :\t1.0.0\r\n"
                             "\tA software update is not available\r\n"));
  EXPECT_THAT(log, Not(HasSubstr("Processing...")));
  EXPECT_THAT(log, Not(HasSubstr("launch"))) << "only the standard mode starts the application";
  EXPECT_THAT(log, Not(HasSubstr("Instance already exists")));
}

TEST_F(SilentCheckTest, StandardModeLaunchesFirstThenFindsAnUpdate) {
  settings_.push_back("check_before_launch=0");
  WriteWholeFile(share_.File("update.xml"), Document("2.0"));
  const std::string log = RunClient({});
  const std::string app = client_.File("app.exe");
  const std::string launch_lines =
      "\tAutomatic launch of the main application\r\n"
      "\tMain application program not found:\t" +
      app + "\r\n\tUnable to launch:\t" + app + "\r\n";
  const size_t launch = log.find(launch_lines);
  const size_t check = log.find("\r\nChecking requirement for update\r\n");
  ASSERT_NE(launch, std::string::npos) << log;
  ASSERT_NE(check, std::string::npos) << log;
  EXPECT_LT(launch, check) << "started before the check";
  EXPECT_THAT(log, HasSubstr("\tRemote version :\t2.0\r\n"));
  EXPECT_THAT(log, HasSubstr("\r\nProcessing...\r\n"));
  EXPECT_THAT(log, HasSubstr("new.dll"));
  // A needed update of the normal type goes on in the wizard, which a client without a terminal
  // (or, on Windows, without its windows) cannot show.
  EXPECT_THAT(log, HasSubstr("\tThe update is not installed: it needs the user's consent in the "
                             "update wizard, which cannot be shown ("));
  EXPECT_EQ(log.find("Unable to launch", launch + launch_lines.size()), std::string::npos)
      << "launched once";
}

TEST_F(SilentCheckTest, StandardModeStartsTheMainApplicationWithTheClientsCommandLine) {
  test_support::CloseProbes probes;
  const std::string app = probes.MakeCopy("MainApp", client_.path());
  settings_.insert(settings_.end(), {"check_before_launch=0", "main_executable=" + app});
  WriteWholeFile(share_.File("update.xml"), Document("1.0"));
  const std::string ready_file = probes.NewReadyFile();
  const std::string log =
      RunClient({"polite", ready_file, "60000", "--open", "my doc.txt", "say \"hi\""});
  EXPECT_THAT(log, HasSubstr("\tAutomatic launch of the main application\r\n"));
  EXPECT_THAT(log, Not(HasSubstr("Unable to launch"))) << log;
  const test_support::ProbeReport report = test_support::ReadProbeReport(ready_file);
  ASSERT_TRUE(report.written);
  EXPECT_THAT(report.arguments, testing::ElementsAre("--open", "my doc.txt", "say \"hi\""));
  // Not a child of this process, which can still wait for it to close.
  const platform::ProcessFinder finder;
  const std::string app_path = client_.File(app);
  EXPECT_TRUE(finder.CloseProcess(app_path, false, report.closable ? 5000 : 100));
  EXPECT_FALSE(finder.FindProcess(app_path).IsOpen());
}

TEST_F(SilentCheckTest, SilentUpdateIsFetchedInstalledAndRemembered) {
  const std::string document = Document("2.0");
  WriteWholeFile(share_.File("update.xml"),
                 document.substr(0, 9) + "<UpdateType>Silent</UpdateType>" + document.substr(9));
  WriteWholeFile(share_.File("new.dll"), "version");
  const std::string log = RunClient({"Background"});
  const size_t run = log.find(
      "\r\nDownloading files\r\n\tNo. file requests:\t1\r\n\tDownload file:\tnew.dll, 7\r\n");
  ASSERT_NE(run, std::string::npos) << log;
  EXPECT_THAT(log.substr(run), HasSubstr("\tFile transfer status:\tSuccess\r\n"
                                         "\tTerminating main application:\tapp.exe\r\n"
                                         "\tMoving files to directories\r\n"
                                         "\r\nUpdate was successful!\r\n"));
  EXPECT_THAT(log, Not(HasSubstr("wizard")));
  EXPECT_EQ(test_support::ReadWholeFile(client_.File("new.dll")), "version");
  EXPECT_EQ(platform::LookUpPath(test_support::JoinPath(temp_.path(), "VelloroFiles")),
            platform::PathKind::kMissing);

  // The next run knows the installed version.
  const std::string next = RunClient({"Background"});
  EXPECT_THAT(next, HasSubstr("\tCurrent version:\t2.0\r\n\tRemote version :\t2.0\r\n"
                              "\tA software update is not available\r\n"));
}

// Started without a terminal (or, on Windows, without the wizard's windows): no questions, as
// in a background check, and a normal update is not installed but said to be waiting.
TEST_F(SilentCheckTest, WithoutWindowsACheckNowRunGoesOnAsABackgroundCheck) {
  settings_.push_back("check_now_switch=Now");
  WriteWholeFile(share_.File("update.xml"), Document("2.0"));
  WriteWholeFile(share_.File("new.dll"), "version");
  const std::string log = RunClient({"Now"});
  const size_t fallback = log.find("\tThe update wizard cannot be shown (");
  const size_t check = log.find("\tRemote version :\t2.0\r\n");
  const size_t not_installed = log.find(
      "\tThe update is not installed: it needs the user's consent in the update "
      "wizard, which cannot be shown (");
  ASSERT_NE(fallback, std::string::npos) << log;
  ASSERT_NE(check, std::string::npos) << log;
  ASSERT_NE(not_installed, std::string::npos) << log;
  EXPECT_LT(fallback, check);
  EXPECT_LT(check, not_installed);
  EXPECT_THAT(log.substr(fallback), HasSubstr("): the run goes on as a background check\r\n"));
  if (!test_support::IsWindows()) {
    EXPECT_THAT(log, HasSubstr("(standard input or output is not a terminal)"));
  }
  EXPECT_THAT(log, Not(HasSubstr("Downloading files\r\n")));
  EXPECT_EQ(test_support::ReadWholeFile(client_.File("new.dll")), "");
}

TEST_F(SilentCheckTest, AStoppedInstallationIsUndoneBeforeTheCheckAndAnUndoneOneHoldsItBack) {
  WriteWholeFile(share_.File("update.xml"), Document("2.0"));
  const std::string folder = test_support::JoinPath(temp_.path(), "VelloroFiles");
  ASSERT_EQ(platform::MakeDirectory(folder), platform::MakeDirectoryResult::kCreated);
  const std::string backup = test_support::JoinPath(folder, "UpdateFile1.bak");
  const std::string journal = test_support::JoinPath(folder, "InstallJournal");
  // As a run killed after it had replaced app.dll leaves it.
  WriteWholeFile(backup, "client copy");
  WriteWholeFile(client_.File("app.dll"), "new copy");
  WriteWholeFile(
      journal, "VelloroInstallJournal 1\nR\t" + client_.File("app.dll") + "\t" + backup + "\nB\n");
  std::string log = RunClient({"Background"});
  const size_t repair = log.find(
      "\r\nPutting back the files of an installation that was stopped part-way\r\n"
      "\tPut back:\t" +
      client_.File("app.dll") +
      "\r\n"
      "\tThe files replaced so far were put back\r\n");
  const size_t check = log.find("\r\nChecking requirement for update\r\n");
  ASSERT_NE(repair, std::string::npos) << log;
  EXPECT_LT(repair, check) << log;
  EXPECT_EQ(test_support::ReadWholeFile(client_.File("app.dll")), "client copy");
  EXPECT_EQ(platform::LookUpPath(journal), platform::PathKind::kMissing);

  // A backup that is gone with its file: nothing can put it back, and no new installation may
  // replace the journal that tells of it.
  WriteWholeFile(
      journal, "VelloroInstallJournal 1\nR\t" + client_.File("lost.dll") + "\t" + backup + "\nB\n");
  log = RunClient({"Background"});
  EXPECT_THAT(log, HasSubstr("\tUnable to put back:\t" + client_.File("lost.dll") +
                             "\r\n\tBackup location:\t" + backup +
                             "\r\n\tNot every file could be put back; the download folder keeps "
                             "the backups of those that were not\r\n"
                             "\tThe update waits until the files of the stopped installation can "
                             "be put back\r\n"));
  EXPECT_THAT(log, Not(HasSubstr("Checking requirement")));
  EXPECT_EQ(platform::LookUpPath(journal), platform::PathKind::kFile);
}

// Started first, the application would run from half-installed files and hold them open
// against the repair.
TEST_F(SilentCheckTest, AStoppedInstallationIsUndoneBeforeTheApplicationIsStartedFirst) {
  settings_.push_back("check_before_launch=0");
  WriteWholeFile(share_.File("update.xml"), Document("1.0"));
  const std::string folder = test_support::JoinPath(temp_.path(), "VelloroFiles");
  ASSERT_EQ(platform::MakeDirectory(folder), platform::MakeDirectoryResult::kCreated);
  const std::string backup = test_support::JoinPath(folder, "UpdateFile1.bak");
  WriteWholeFile(backup, "client copy");
  WriteWholeFile(client_.File("app.dll"), "new copy");
  WriteWholeFile(
      test_support::JoinPath(folder, "InstallJournal"),
      "VelloroInstallJournal 1\nR\t" + client_.File("app.dll") + "\t" + backup + "\nB\n");
  const std::string log = RunClient({});
  const size_t repair = log.find("\tThe files replaced so far were put back\r\n");
  const size_t launch = log.find("\tAutomatic launch of the main application\r\n");
  ASSERT_NE(repair, std::string::npos) << log;
  ASSERT_NE(launch, std::string::npos) << log;
  EXPECT_LT(repair, launch) << log;
  EXPECT_EQ(log.find("Putting back the files", launch), std::string::npos) << "repaired once";
  EXPECT_THAT(log, HasSubstr("\r\nChecking requirement for update\r\n"));
  EXPECT_EQ(test_support::ReadWholeFile(client_.File("app.dll")), "client copy");
}

TEST_F(SilentCheckTest, BackupShareIsUsedWhenThePrimaryIsMissing) {
  settings_[1] = "primary.config.host=" + share_.File("gone") + "/update.xml";
  ScopedTempFolder backup;
  settings_.insert(settings_.end(), {"backup.listed=1", "backup.config.scheme=file:",
                                     "backup.config.host=" + backup.File("update.xml")});
  WriteWholeFile(backup.File("update.xml"), Document("0.9"));
  const std::string log = RunClient({"Background"});
  const size_t primary = log.find("\tPrimary server error:\t");
  const size_t backup_used = log.find("\tUsing backup server connections.\r\n");
  const size_t remote = log.find("\tRemote version :\t0.9\r\n");
  ASSERT_NE(primary, std::string::npos) << log;
  ASSERT_NE(backup_used, std::string::npos) << log;
  ASSERT_NE(remote, std::string::npos) << log;
  EXPECT_LT(primary, backup_used);
  EXPECT_LT(backup_used, remote);
  EXPECT_THAT(log, HasSubstr("\tA software update is not available\r\n"));
}

TEST_F(SilentCheckTest, NoServerAbandonsQuietly) {
  settings_[1] = "primary.config.host=" + share_.File("gone") + "/update.xml";
  const std::string log = RunClient({"Background"});
  EXPECT_THAT(log, HasSubstr("\tNo backup server listed.\r\n"
                             "\r\nVerify internet/network connection and try again.\r\n"
                             "\r\nUpdate will not be undertaken\r\n"));
  EXPECT_THAT(log, Not(HasSubstr("Checking requirement")));
}

TEST_F(SilentCheckTest, AClientNamedAsItsOwnMainApplicationStops) {
  const std::string name = test_support::IsWindows() ? "VELLORO-CLIENT.EXE" : "velloro-client";
  settings_.push_back("main_executable=" + name);
  WriteWholeFile(share_.File("update.xml"), Document("2.0"));
  const std::string log = RunClient({"Background"});
  EXPECT_THAT(log, HasSubstr("\tYou have specified the name of your main application to be '" +
                             name + "' which is the same name as the Velloro client"));
  EXPECT_THAT(log, Not(HasSubstr("Language")));
  EXPECT_THAT(log, Not(HasSubstr("Checking requirement")));
}

// In this process: the client's objects over a record that logs to a scratch folder, with the
// clock and the host of the test; the mutex is held here.
class InstanceRetryTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(held_.TryTake());
    ASSERT_EQ(config::SetRecordField(record_, "check_background_switch", "Background"),
              std::nullopt);
    ASSERT_EQ(config::SetRecordField(record_, "check_now_switch", "Now"), std::nullopt);
    ASSERT_EQ(config::SetRecordField(record_, "log_file", "ClientLog.txt"), std::nullopt);
    ASSERT_EQ(config::SetRecordField(record_, "logging_enabled", "1"), std::nullopt);
  }

  // The waits of one run; its log in `log`.
  std::vector<uint32_t> Run(const std::string& command_line, std::string& log) {
    test_support::FakeClock clock;
    {
      ClientProcess process(record_, paths_, {host_, clock, message_boxes_, windows_});
      RunClientProcess(process, command_line, 1);
    }
    log = test_support::LogFileText(client_.File("ClientLog.txt"));
    return clock.Sleeps();
  }

  // A run that gets to its check abandons it, which clears the download folder.
  ScopedTempFolder client_;
  ScopedTempFolder temp_;
  // A client in a scratch folder, named after that folder so that no other test process takes
  // the same instance mutex.
  const platform::ClientPaths paths_ = platform::ClientPaths::Of(
      test_support::JoinPath(client_.path(),
                             platform::ClientPaths::Of(client_.path(), "").client_base_name),
      temp_.File(""));
  test_support::RecordingHostApplication host_;
  test_support::RecordingMessageBoxes message_boxes_;
  window_model::NoWindowHost windows_{"a test without windows"};
  InstanceMutex held_{InstanceMutexName(paths_.client_base_name)};
  config::ClientConfiguration record_{};
};

TEST_F(InstanceRetryTest, SecondClientWaitsOnceAndDoesNoCheck) {
  struct Case {
    const char* command_line;
    std::vector<uint32_t> waits;
    bool message;
  };
  const Case cases[] = {
      {"", {1000}, false},
      {"/Background", {1000, 10000}, false},
      {"/Now", {1000}, true},
  };
  // No document has been read: the message window shows the string table's not-needed text.
  const std::string not_needed = "\tYou are running the latest version of the application!";
  for (const Case& c : cases) {
    std::string log;
    EXPECT_EQ(Run(c.command_line, log), c.waits) << c.command_line;
    EXPECT_THAT(log, HasSubstr("\tInstance already exists\r\n")) << c.command_line;
    EXPECT_EQ(log.find(not_needed) != std::string::npos, c.message) << log;
    EXPECT_THAT(log, Not(HasSubstr("Checking requirement"))) << c.command_line;
  }
}

TEST_F(InstanceRetryTest, ClientRunsWhenTheMutexIsFreeAgain) {
  held_.Release();
  std::string log;
  EXPECT_EQ(Run("/Background", log), std::vector<uint32_t>{});
  EXPECT_THAT(log, Not(HasSubstr("Instance already exists")));
  EXPECT_THAT(log, HasSubstr("\r\nUpdate will not be undertaken\r\n")) << "it checked";
}

}  // namespace
}  // namespace startup

namespace startup {
namespace {

// Where nobody can be shown the schedule window, a Scheduler run says so; the permission
// manager's uninstall takes the scheduled check away.
TEST_F(SilentCheckTest, SchedulerRunsAndTheUninstallOfTheScheduledCheck) {
  const test_support::SchedulerStandIns stand_ins;
  const std::string name = "Automatic Updates Checking for Scheduler Probe";
  settings_.push_back("application_name=Scheduler Probe");
  std::string log = RunClient({"Scheduler"});
  EXPECT_THAT(log, HasSubstr("\tScheduler mode detected\r\n"));
  EXPECT_THAT(log, HasSubstr("\tThe schedule window cannot be shown ("));
  EXPECT_THAT(log, Not(HasSubstr("is not available in this client")));

  const auto scheduler = platform::CreateSystemTaskScheduler();
  platform::ScheduledTaskDefinition definition;
  definition.start = {2031, 1, 0, 14, 10, 20, 0, 0};
  definition.frequency = platform::kScheduleDaily;
  definition.program = ProgramPath(client_.path(), "velloro-client");
  ASSERT_TRUE(scheduler->Save(name, definition, false).Succeeded());
  log = RunClient({"/PermissionManagerUninstall"});
  EXPECT_FALSE(scheduler->Exists(name)) << log;
}

}  // namespace
}  // namespace startup
