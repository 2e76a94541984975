// Whole updates through the wizard over a share: the real check, download run and finishing
// step, the user's choices made through the scripted view, and the entry sequence around it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "session/string_table.h"
#include "startup/client_run.h"
#include "ui/wizard_messages.h"
#include "view/window_templates.h"
#include "wizard_fixture.h"

namespace ui {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using window_model::kIdBack;
using window_model::kIdCancel;
using window_model::kIdFinish;
using window_model::kIdNext;

class WizardWalkTest : public ui_test::WizardFixture {
 protected:
  // Which of Back, Next, Finish and Cancel can be pressed now, as "BNFC" with "-" for each that
  // cannot.
  [[nodiscard]] std::string Buttons() const {
    std::string shown;
    shown += view_.Available(kIdBack) ? 'B' : '-';
    shown += view_.Available(kIdNext) ? 'N' : '-';
    shown += view_.Available(kIdFinish) ? 'F' : '-';
    shown += view_.Available(kIdCancel) ? 'C' : '-';
    return shown;
  }

  [[nodiscard]] std::string Installed(const std::string& name) const {
    return test_support::ReadWholeFile(client_.File(name));
  }
};

TEST_F(WizardWalkTest, AWholeUpdateWithLicenceAndTheRestartDeclined) {
  Serve(Document("2.0", "<Welcome>New!</Welcome><License>Terms.</License>" +
                            FileList({"new.dll", "two.dat", "three.bin"}, {1536, 10, 3000})));
  Start("checknow");

  ASSERT_TRUE(view_.WaitForPage(kPageWelcome));
  EXPECT_EQ(Buttons(), "-N-C");
  ASSERT_TRUE(view_.Press(kIdNext));

  ASSERT_TRUE(view_.WaitForPage(kPageLicense));
  EXPECT_EQ(Buttons(), "---C");
  ASSERT_TRUE(view_.Click(window_model::kIdLicenseYes));
  EXPECT_EQ(Buttons(), "-N-C");
  ASSERT_TRUE(view_.Press(kIdNext));

  // The download page moves on by itself once every file is in.
  ASSERT_TRUE(view_.WaitForPage(kPageFilesReady));
  EXPECT_THAT(view_.TextsOf(window_model::kIdDownloadFileLine),
              ElementsAre("Downloading file", "Downloading file 1 / 3", "Downloading file 2 / 3",
                          "Downloading file 3 / 3"));
  EXPECT_THAT(view_.TextsOf(window_model::kIdDownloadKilobytes), ElementsAre(" 1", " 0", " 2"));
  EXPECT_THAT(view_.TextsOf(window_model::kIdDownloadFileName),
              ElementsAre(" new.dll", " two.dat", " three.bin"));
  EXPECT_THAT(view_.Calls("SetProgressRange")[0].text, "4546");
  EXPECT_EQ(wizard_->files_ready(), 1);

  // One Finish button where Cancel was; the window cannot be closed.
  EXPECT_EQ(Buttons(), "-N--");
  EXPECT_EQ(view_.Button(kIdNext)->text, "Finish");
  EXPECT_FALSE(view_.Screen().close_enabled);
  EXPECT_EQ(view_.Text(window_model::kIdFinalText), String(session::kIdsInstallComplete));
  const window_model::ModelControl restart = *view_.Shown(window_model::kIdFinalRestart);
  EXPECT_TRUE(restart.visible);
  EXPECT_TRUE(restart.checked);
  EXPECT_EQ(restart.text, "Restart Sample automatically");
  EXPECT_EQ(process_->Session().description().restart_type, session::RestartType::kAutomatic);
  ASSERT_TRUE(view_.Click(window_model::kIdFinalRestart));
  EXPECT_EQ(process_->Session().description().restart_type, session::RestartType::kNoRestart);
  ASSERT_TRUE(view_.Click(window_model::kIdFinalRestart));
  EXPECT_EQ(process_->Session().description().restart_type, session::RestartType::kAutomatic);
  ASSERT_TRUE(view_.Click(window_model::kIdFinalRestart));

  ASSERT_TRUE(view_.Press(kIdNext));
  Join();
  // The updating page showed the install text and its wait, with no button at all.
  EXPECT_THAT(view_.TextsOf(window_model::kIdFinalText),
              ElementsAre(String(session::kIdsInstallComplete),
                          String(session::kIdsInstallComplete) + "\r\n\r\n" +
                              String(session::kIdsUpdating)));
  EXPECT_THAT(view_.Calls("MoveOutOfSight"), testing::SizeIs(1));
  EXPECT_EQ(Installed("new.dll"), std::string(1536, 'x'));
  EXPECT_EQ(Installed("three.bin"), std::string(3000, 'x'));
  EXPECT_THAT(host_.closes, ElementsAre(client_.File("app.exe") + " asking 5000"));
  EXPECT_THAT(host_.relaunches, IsEmpty()) << "the user declined the restart";
  const std::string log = Log();
  EXPECT_THAT(log, HasSubstr("\tFile transfer status:\tSuccess\r\n"));
  EXPECT_THAT(log, HasSubstr("\r\nUpdate was successful!\r\n"));
}

TEST_F(WizardWalkTest, RestartAsTheDescriptionSaysOrAsTheUserLeavesIt) {
  const struct {
    const char* restart;  // the Restart element; empty: none
    bool box_shown;
    bool relaunched;
  } cases[] = {{"Automatic", false, true}, {"No restart", false, false}, {"", true, true}};
  for (const auto& c : cases) {
    const std::string restart =
        *c.restart == '\0' ? std::string() : std::string("<Restart>") + c.restart + "</Restart>";
    Serve(Document("2.0", restart + FileList({"new.dll"}, {7})));
    host_.relaunches.clear();
    Start("checknow");
    ASSERT_TRUE(view_.WaitForPage(kPageWelcome)) << c.restart;
    ASSERT_TRUE(view_.Press(kIdNext));
    ASSERT_TRUE(view_.WaitForPage(kPageFilesReady)) << c.restart;
    EXPECT_EQ(view_.Shown(window_model::kIdFinalRestart)->visible, c.box_shown) << c.restart;
    ASSERT_TRUE(view_.Press(kIdNext));
    Join();
    EXPECT_EQ(host_.relaunches.size(), c.relaunched ? 1u : 0u) << c.restart;
    process_.reset();
    test_support::WriteWholeFile(client_.File("new.dll"), "old");
  }
}

TEST_F(WizardWalkTest, AFileThatCannotBeFetchedClosesTheWizardAndInstallsNothing) {
  std::string list = FileList({"new.dll"}, {7});
  list.insert(list.find("</Directory>"), "<File Name=\"missing.dll\" Size=\"5\"/>");
  Serve(Document("2.0", list));
  Start("checknow");
  ASSERT_TRUE(view_.WaitForPage(kPageWelcome));
  ASSERT_TRUE(view_.Press(kIdNext));
  Join();
  EXPECT_EQ(wizard_->files_ready(), 0);
  // The run logs its end after it has closed the wizard.
  process_->Session().WaitForDownloadRun();
  EXPECT_THAT(Log(), HasSubstr("\tFile transfer error occured\r\n"));
  EXPECT_THAT(Log(), Not(HasSubstr("File transfer status")));
  EXPECT_EQ(Installed("new.dll"), "");
}

// The entry sequence around the wizard: a standard run starts the main application after the
// check unless the wizard reached its files-ready page.
TEST_F(WizardWalkTest, StandardRunStartsTheApplicationAfterACancelledWizardOnly) {
  Serve(Document("2.0", FileList({"new.dll"}, {7})));
  Set("ask_before_cancel", "0");
  for (const bool cancel : {true, false}) {
    Build("");
    runner_ = std::thread([this] { startup::RunClientProcess(*process_, "", 1); });
    ASSERT_TRUE(view_.WaitForPage(kPageWelcome));
    if (cancel) {
      ASSERT_TRUE(view_.Press(kIdCancel));
    } else {
      ASSERT_TRUE(view_.Press(kIdNext));
      ASSERT_TRUE(view_.WaitForPage(kPageFilesReady));
      ASSERT_TRUE(view_.Press(kIdNext));
    }
    Join();
    EXPECT_EQ(host_.launches.size(), cancel ? 1u : 0u) << (cancel ? "cancelled" : "installed");
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("\r\nChecking for updates...\r\n"));
    EXPECT_THAT(log, Not(HasSubstr("cannot be shown")));
    process_.reset();
    host_.launches.clear();
  }
}

}  // namespace
}  // namespace ui
