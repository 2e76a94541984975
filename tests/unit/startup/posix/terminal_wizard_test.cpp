// The Linux client's wizard in a real terminal: the client, embedded with a record that points
// at a share made here, runs in a tmux pane of its own; the test presses keys and reads the
// pane through whole updates. Skipped, with the reason, where tmux cannot run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/background_program.h"
#include "support/captured_log.h"
#include "support/posix/terminal_pane.h"
#include "support/scheduler_stand_ins.h"
#include "support/test_files.h"

namespace startup {
namespace {

using test_support::BuildFolder;
using test_support::ProgramPath;
using test_support::ReadWholeFile;
using test_support::RunProgram;
using test_support::ScopedTempFolder;
using test_support::WriteWholeFile;
using testing::HasSubstr;
using testing::Not;

using test_support::ShellQuoted;

class TerminalWizardTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string unavailable = test_support::TerminalPane::Unavailable();
    if (!unavailable.empty())
      GTEST_SKIP() << unavailable;
    WriteWholeFile(client_.File("app.sh"),
                   "#!/bin/sh\necho started >>\"$(dirname \"$0\")/started.txt\"\n");
    (void)RunProgram("/bin/chmod", {"+x", client_.File("app.sh")});
    settings_ = {"primary.config.scheme=file:",
                 "primary.config.host=" + share_.File("update.xml"),
                 "application_name=Sample",
                 "company_name=Sample Company",
                 "company_url=http://127.0.0.1:9/",
                 "main_executable=app.sh",
                 "inbuilt_version=1.0",
                 "log_file=ClientLog.txt",
                 "logging_enabled=1",
                 "check_now_switch=checknow",
                 "ask_before_cancel=1",
                 "check_before_launch=1"};
  }

  // A description of version 2.0 that installs `files` (name and content) into the client
  // folder; `more` goes into the root.
  void Publish(const std::vector<std::pair<std::string, std::string>>& files,
               const std::string& more) {
    std::string list = "<FileList><Directory Name=\"" + client_.path() + "\">";
    for (const auto& [name, bytes] : files) {
      WriteWholeFile(share_.File(name), bytes);
      list += "<File Name=\"" + name + "\" Size=\"" + std::to_string(bytes.size()) + "\"/>";
    }
    WriteWholeFile(share_.File("update.xml"),
                   "<?xml version=\"1.0\"?><Velloro><UpdateVersion>2.0</UpdateVersion>" + more +
                       list + "</Directory></FileList></Velloro>");
  }

  // Starts the client in a pane of 100 x 32 with these arguments; false (and the test skipped)
  // when tmux cannot run here.
  bool StartClient(const std::string& arguments) {
    std::vector<std::string> embed = {"embed", ProgramPath(BuildFolder(), "velloro-client"),
                                      "--out", client_.File("velloro-client")};
    for (const std::string& setting : settings_) {
      embed.push_back("--set");
      embed.push_back(setting);
    }
    EXPECT_EQ(RunProgram(ProgramPath(BuildFolder(), "velloro-config"), embed), 0u);
    const std::string script = temp_.File("run.sh");
    WriteWholeFile(script, "#!/bin/sh\ncd " + ShellQuoted(client_.path()) +
                               "\nunset PAGER LESS http_proxy https_proxy\n"
                               "export LANGUAGE= LC_ALL=C.UTF-8 TERM=xterm TMPDIR=" +
                               ShellQuoted(temp_.path()) +
                               " VELLORO_REGISTRY_DIR=" + ShellQuoted(temp_.File("registry")) +
                               " VELLORO_KEY_FILE=" + ShellQuoted(temp_.File("key")) +
                               " VELLORO_RUNTIME_DIR=" + ShellQuoted(temp_.File("run")) +
                               " VELLORO_PROBE_SITES=http://127.0.0.1:9/\n"
                               "./velloro-client " +
                               arguments + "\necho \"[client exited $?]\"\nsleep 600\n");
    (void)RunProgram("/bin/chmod", {"+x", script});
    if (!pane_.Start(script)) {
      reason_ = pane_.reason();
      return false;
    }
    return true;
  }

  std::string WaitFor(const std::string& text) { return pane_.WaitFor(text); }
  void Keys(const std::string& keys) { pane_.Keys(keys); }

  [[nodiscard]] std::string Log() const {
    return test_support::LogFileText(client_.File("ClientLog.txt"));
  }

  ScopedTempFolder client_;
  ScopedTempFolder share_;
  ScopedTempFolder temp_;
  std::vector<std::string> settings_;
  test_support::TerminalPane pane_{temp_.path()};
  std::string reason_;
};

TEST_F(TerminalWizardTest, AWholeUpdateWithTheLicenceInThePager) {
  std::string licence;
  for (int clause = 1; clause <= 60; ++clause)
    licence += "Clause " + std::to_string(clause) + " of the terms of use.\n";
  // A C1 control sequence in a server's text is shown, not obeyed.
  Publish({{"new.dll", std::string(70000, 'n')}, {"notes.txt", "notes"}},
          "<Welcome>Version 2.0 of %ApplicationName% is out.</Welcome>"
          "<Reason>\xC2\x9B"
          "2J Security fixes</Reason><License>" +
              licence + "</License>");
  if (!StartClient("checknow"))
    GTEST_SKIP() << reason_;

  std::string screen = WaitFor("Version 2.0 of Sample is out.");
  EXPECT_THAT(screen, HasSubstr("?2J Security fixes"));
  EXPECT_THAT(screen, HasSubstr("[N] Next >   [C] Cancel"));
  EXPECT_THAT(screen, HasSubstr("Visit Sample Company on-line: http://127.0.0.1:9/"));
  Keys("n");

  // The long licence opens in the pager first; quitting it shows the page.
  screen = WaitFor("Clause 1 of the terms of use.");
  EXPECT_THAT(screen, Not(HasSubstr("You must read the Terms")));
  Keys("q");
  screen = WaitFor("press L to read it all");
  EXPECT_THAT(screen, HasSubstr("License Agreement"));
  EXPECT_THAT(screen, HasSubstr("[2] (*) NO - I do not agree"));
  EXPECT_THAT(screen, HasSubstr("(Next >)"));
  Keys("1");
  WaitFor("[1] (*) YES, I accept");
  WaitFor("[N] Next >");
  Keys("n");

  // The download moves on by itself to the files-ready page.
  screen = WaitFor("All update files are now on your system.");
  EXPECT_THAT(screen, HasSubstr("[1] [x] Restart Sample automatically"));
  EXPECT_THAT(screen, HasSubstr("[F] Finish"));
  EXPECT_THAT(screen, Not(HasSubstr("Cancel")));
  Keys("1");
  WaitFor("[1] [ ] Restart Sample automatically");
  Keys("f");
  screen = WaitFor("[client exited 0]");
  EXPECT_THAT(screen, HasSubstr("Updating application files..."));

  EXPECT_EQ(ReadWholeFile(client_.File("new.dll")), std::string(70000, 'n'));
  EXPECT_EQ(ReadWholeFile(client_.File("notes.txt")), "notes");
  const std::string log = Log();
  EXPECT_THAT(log, HasSubstr("\r\nUpdate was successful!\r\n"));
  EXPECT_THAT(log, Not(HasSubstr("cannot be shown")));
  // Declined: neither restarted by the update nor started by the entry point.
  EXPECT_EQ(ReadWholeFile(client_.File("started.txt")), "");
}

// The Scheduler switch opens the schedule page alone; the choice lands in the user's crontab
// (the stand-in's, as systemctl --user does not answer).
TEST_F(TerminalWizardTest, TheSchedulePageSavesAWeeklyCheck) {
  test_support::SchedulerStandIns scheduler;
  scheduler.SetUserManager(false);
  settings_.push_back("check_background_switch=Background");
  if (!StartClient("Scheduler"))
    GTEST_SKIP() << reason_;
  std::string screen = WaitFor("Set the schedule frequency");
  EXPECT_THAT(screen, HasSubstr("[1] ( ) Daily"));
  EXPECT_THAT(screen, HasSubstr("[2] ( ) Weekly"));
  EXPECT_THAT(screen, HasSubstr("[-] ( ) Never!")) << "no check to remove yet";
  EXPECT_THAT(screen, HasSubstr("(Finish)"));
  Keys("2");
  screen = WaitFor("[2] (*) Weekly");
  EXPECT_THAT(screen, HasSubstr("[F] Finish"));
  Keys("f");
  WaitFor("[client exited 0]");

  const std::string crontab = ReadWholeFile(scheduler.CrontabFile());
  EXPECT_THAT(crontab, HasSubstr(" * * 0 "));  // weekly, on Sundays
  EXPECT_THAT(crontab, HasSubstr("'" + client_.File("velloro-client") + "' 'Background'"));
  EXPECT_TRUE(scheduler.SystemctlCalls().size() >= 1u) << "the user's manager was asked first";
}

TEST_F(TerminalWizardTest, CancelAsksAndPostponesTheReminder) {
  Publish({{"new.dll", "new"}}, "");
  if (!StartClient(""))
    GTEST_SKIP() << reason_;
  WaitFor("An update of Sample is now available!");
  Keys("c");
  std::string screen = WaitFor("Are you sure you want to");
  EXPECT_THAT(screen, HasSubstr("[1] [x] Postpone update reminder for 1 week"));
  EXPECT_THAT(screen, HasSubstr("[O] OK   [C] Cancel"));
  // Cancel in the dialog goes back to the wizard.
  Keys("c");
  WaitFor("[N] Next >   [C] Cancel");
  Keys("Escape");
  WaitFor("Postpone update reminder");
  Keys("Enter");
  WaitFor("[client exited 0]");

  EXPECT_EQ(ReadWholeFile(client_.File("new.dll")), "");
  EXPECT_THAT(ReadWholeFile(client_.File("VelloroStatus.xml")), HasSubstr("<UpdatePostpone>"));
  // A standard run starts the main application after a wizard that installed nothing.
  EXPECT_EQ(test_support::WaitForFile(client_.File("started.txt")), "started\n");
}

}  // namespace
}  // namespace startup
