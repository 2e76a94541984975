// The stand-alone message window: one text and Finish, the missing-message text, the log where
// no window can be shown, and the finishing step's message shown over the wizard from its own
// thread.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "ui/message_window.h"
#include "ui/wizard_messages.h"
#include "view/window_host.h"
#include "view/window_templates.h"
#include "wizard_fixture.h"

namespace ui {
namespace {

using testing::HasSubstr;
using window_model::kIdBack;
using window_model::kIdCancel;
using window_model::kIdFinish;
using window_model::kIdNext;

class MessageWindowTest : public ui_test::WizardFixture {
 protected:
  void ShowOnTheRunner(std::string text) {
    runner_ = std::thread([this, text] { process_->message_window.Show(text); });
  }
};

TEST_F(MessageWindowTest, ShowsItsTextWithFinishAlone) {
  Build("checknow");
  ShowOnTheRunner("The text.");
  ASSERT_TRUE(view_.WaitForPage(0));
  EXPECT_EQ(view_.Text(window_model::kIdMessageText), "The text.");
  EXPECT_EQ(view_.Screen().caption, "Sample");
  EXPECT_FALSE(view_.Screen().has_header);
  EXPECT_TRUE(view_.Available(kIdFinish));
  EXPECT_FALSE(view_.Available(kIdCancel));
  EXPECT_FALSE(view_.Available(kIdBack));
  EXPECT_FALSE(view_.Available(kIdNext));
  ASSERT_TRUE(view_.Press(kIdFinish));
  Join();
}

TEST_F(MessageWindowTest, AMissingTextNamesTheSupportAddress) {
  Build("checknow");
  ShowOnTheRunner("");
  ASSERT_TRUE(view_.WaitForPage(0));
  EXPECT_EQ(view_.Text(window_model::kIdMessageText),
            "Error occured.\r\nMessage is missing.\r\nPlease contact developer for immediate "
            "response: support@127.0.0.1");
  ASSERT_TRUE(view_.Press(kIdFinish));
  Join();
}

TEST_F(MessageWindowTest, WithoutWindowsTheTextGoesToTheLog) {
  Build("checknow");
  window_model::NoWindowHost no_windows("nobody to show it to");
  const WizardParts& own = process_->wizard_parts;
  const WizardParts parts{no_windows,       own.configuration, own.log,   own.run_context,
                          own.screen_texts, own.status,        own.items, own.rate_meter,
                          own.clock,        own.shared};
  MessageWindow window(parts, {});
  window.Show("Nobody sees this window.");
  EXPECT_THAT(Log(), HasSubstr("\tNobody sees this window.\r\n"));
}

// An installation that fails tells the user from the finishing thread, over the wizard.
TEST_F(MessageWindowTest, TheFinishingStepsMessageComesOverTheWizard) {
  std::string list = FileList({"new.dll"}, {7});
  // A folder below a file cannot be made: the installation fails.
  const std::string folder = "<Directory Name=\"" + client_.path() + "\">";
  list.replace(list.find(folder), folder.size(),
               "<Directory Name=\"" + client_.File("app.exe") + "/below\">");
  Serve(Document("2.0", list));
  Start("checknow");
  ASSERT_TRUE(view_.WaitForPage(kPageWelcome));
  ASSERT_TRUE(view_.Press(kIdNext));
  ASSERT_TRUE(view_.WaitForPage(kPageFilesReady));
  ASSERT_TRUE(view_.Press(kIdNext));
  ASSERT_TRUE(view_.WaitFor([&] {
    return view_.Text(window_model::kIdMessageText) ==
           "An error occured during the update process. Check the log file for details and "
           "email support for assistance.";
  }));
  EXPECT_TRUE(view_.Running());
  ASSERT_TRUE(view_.Press(kIdFinish));
  // The finishing thread goes on and closes the wizard.
  Join();
  EXPECT_EQ(wizard_->files_ready(), 1);
}

}  // namespace
}  // namespace ui
