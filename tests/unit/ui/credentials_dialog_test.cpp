// The credentials dialog over the scripted view: its texts by kind, OK with and without
// remembering, the hidden start behind the tray without an owner, and its 20-second timer.

#include "ui/credentials_dialog.h"

#include <gtest/gtest.h>

#include <future>

#include "view/window_templates.h"
#include "wizard_fixture.h"

namespace ui {
namespace {

using transport::CredentialsAnswer;
using transport::CredentialsDialogResult;
using transport::CredentialsKind;

class CredentialsDialogTest : public ui_test::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    Build("background");
  }

  // Asks on a worker thread, as the downloader does; waits until the dialog is up.
  void Ask(CredentialsKind kind) {
    prompt_ = std::make_unique<CredentialsPrompt>(process_->wizard_parts);
    answer_ = std::async(std::launch::async, [this, kind] { return prompt_->Show(kind); });
    ASSERT_TRUE(view_.WaitForDialog());
  }

  // The answer, once the dialog has ended; a dialog still open fails the test.
  CredentialsAnswer Answer() {
    if (answer_.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the dialog is still open";
      view_.EndAll();
    }
    return answer_.get();
  }

  [[nodiscard]] window_model::WindowId Dialog() const { return view_.Screen().window; }

  std::unique_ptr<CredentialsPrompt> prompt_;
  std::future<CredentialsAnswer> answer_;
};

TEST_F(CredentialsDialogTest, OkGivesWhatWasTypedAndWhetherToRememberIt) {
  const struct {
    CredentialsKind kind;
    bool remember;
    const char* caption;
    const char* prompt;
  } cases[] = {
      {CredentialsKind::kWebsite, true, "Website username/password",
       "Enter your website logon credentials:"},
      {CredentialsKind::kProxy, false, "Proxy username/password",
       "Enter your proxy logon credentials:"},
  };
  for (const auto& c : cases) {
    Ask(c.kind);
    EXPECT_EQ(view_.Screen().caption, c.caption);
    EXPECT_EQ(view_.Text(window_model::kIdCredentialsPrompt), c.prompt);
    EXPECT_FALSE(view_.Shown(window_model::kIdCredentialsRemember)->checked);
    view_.SetText(Dialog(), window_model::kIdCredentialsUser, "alice");
    view_.SetText(Dialog(), window_model::kIdCredentialsPassword, "s3cret");
    if (c.remember) {
      ASSERT_TRUE(view_.Click(window_model::kIdCredentialsRemember));
    }
    ASSERT_TRUE(view_.Click(window_model::kIdOk));
    const CredentialsAnswer answer = Answer();
    EXPECT_EQ(answer.result, CredentialsDialogResult::kOk);
    EXPECT_EQ(answer.user_name, "alice");
    EXPECT_EQ(answer.password, "s3cret");
    EXPECT_EQ(answer.remember, c.remember);
  }
  // No wizard window to own it: looked for four times, half a second apart.
  EXPECT_EQ(clock_.Sleeps(), (std::vector<uint32_t>{500, 500, 500, 500, 500, 500, 500, 500}));
}

TEST_F(CredentialsDialogTest, WithoutOwnerItWaitsHiddenBehindTheTrayAndGivesUp) {
  Ask(CredentialsKind::kWebsite);
  EXPECT_FALSE(view_.IsVisible(Dialog()));
  ASSERT_EQ(view_.Calls("AddTrayIcon").size(), 1u);
  EXPECT_EQ(view_.Calls("AddTrayIcon")[0].text, "Sample Company Sample");
  ASSERT_TRUE(view_.FireTimer(kIdtCredentials));
  const CredentialsAnswer answer = Answer();
  EXPECT_EQ(answer.result, CredentialsDialogResult::kCancel);
  EXPECT_EQ(answer.user_name, "");
}

TEST_F(CredentialsDialogTest, OpenedFromTheTrayItStaysUntilHiddenAgain) {
  Ask(CredentialsKind::kProxy);
  const window_model::WindowId dialog = Dialog();
  (void)view_.Send(dialog, window_model::kWmCommand, window_model::kIdTrayOpen, 0);
  EXPECT_TRUE(view_.IsVisible(dialog));
  ASSERT_TRUE(view_.FireTimer(kIdtCredentials));
  ASSERT_TRUE(view_.WaitForDialog()) << "a visible dialog stays";
  // Minimised it hides; the next tick gives up.
  ASSERT_TRUE(view_.Minimize());
  EXPECT_FALSE(view_.IsVisible(dialog));
  ASSERT_TRUE(view_.FireTimer(kIdtCredentials));
  EXPECT_EQ(Answer().result, CredentialsDialogResult::kCancel);
}

TEST_F(CredentialsDialogTest, WhereNoWindowCanBeShownItFailsAtOnceAndSaysWhy) {
  window_model::NoWindowHost no_windows("no display");
  WizardParts parts = process_->wizard_parts;
  WizardParts without_windows{
      no_windows,   parts.configuration, parts.log,        parts.run_context, parts.screen_texts,
      parts.status, parts.items,         parts.rate_meter, parts.clock,       parts.shared};
  CredentialsPrompt prompt(without_windows);
  EXPECT_EQ(prompt.Show(CredentialsKind::kWebsite).result, CredentialsDialogResult::kFailed);
  EXPECT_TRUE(clock_.Sleeps().empty()) << "nothing to wait for";
  EXPECT_NE(Log().find("The credentials dialog cannot be shown: no display"), std::string::npos);
}

}  // namespace
}  // namespace ui
