// The wizard's routing after the check, its buttons, its cancel handling with the postpone
// dialog in each run mode, and its window's hooks for the tray, over the scripted view with the
// update described on a real share.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "session/string_table.h"
#include "ui/wizard_messages.h"
#include "view/window_templates.h"
#include "wizard_fixture.h"

namespace ui {
namespace {

using session::RunMode;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using window_model::kIdBack;
using window_model::kIdCancel;
using window_model::kIdFinish;
using window_model::kIdNext;

// One row of the routing table. The name takes no part in the decision; it is printed when the row
// fails, so that rows differing in a single flag can be told apart.
struct RouteCase {
  const char* name;
  RunMode mode;
  CheckOutcome outcome;  // needed, internet, server, description read
  CheckRoute route;
};

// Calls the routing function directly, with no wizard or view. A needed update and a test run both
// lead to the welcome page. A standard run with nothing needed closes, even without a network,
// while the same outcome in a check-now run gets a message page. The last flag matters by itself:
// {false, true, true, false} is reported as an unreachable server, {false, true, true, true} as
// nothing new.
TEST(RouteAfterCheckTest, EveryOutcomeOfTheCheckHasItsPage) {
  const RouteCase cases[] = {
      {"standard, nothing new", RunMode::kStandard, {false, true, true, true}, CheckRoute::kClose},
      {"standard, no network",
       RunMode::kStandard,
       {false, false, false, false},
       CheckRoute::kClose},
      {"check-now, no network",
       RunMode::kCheckNow,
       {false, false, false, false},
       CheckRoute::kNoInternet},
      {"check-now, no server",
       RunMode::kCheckNow,
       {false, true, false, false},
       CheckRoute::kServerUnreachable},
      {"check-now, description not read",
       RunMode::kCheckNow,
       {false, true, true, false},
       CheckRoute::kServerUnreachable},
      {"check-now, nothing new",
       RunMode::kCheckNow,
       {false, true, true, true},
       CheckRoute::kNotNeeded},
      {"background, nothing new",
       RunMode::kCheckBackground,
       {false, true, true, true},
       CheckRoute::kNotNeeded},
      {"check-now, update", RunMode::kCheckNow, {true, true, true, true}, CheckRoute::kWelcome},
      {"standard, update", RunMode::kStandard, {true, true, true, true}, CheckRoute::kWelcome},
      {"test, no server", RunMode::kTest, {false, false, false, false}, CheckRoute::kWelcome},
      {"test, nothing new", RunMode::kTest, {false, true, true, true}, CheckRoute::kWelcome},
  };
  for (const RouteCase& c : cases)
    EXPECT_EQ(RouteAfterCheck(c.outcome, c.mode), c.route) << c.name;
}

class PageManagerTest : public ui_test::WizardFixture {
 protected:
  // A needed update of one file, with these elements too.
  void ServeUpdate(const std::string& more) {
    // Version 2.0 is above the inbuilt_version 1.0 from SetUp, which makes the update needed.
    // FileList also writes the 7-byte new.dll to the share, so a download started from this
    // description finds its file.
    Serve(Document("2.0", more + FileList({"new.dll"}, {7})));
  }
};

TEST_F(PageManagerTest, CheckingPageStaysTwoSecondsThenTellsAServerIsUnreachable) {
  Set("primary.config.host", share_.File("gone") + "/update.xml");
  Start("checknow");
  ASSERT_TRUE(view_.WaitForPage(kPageMessage));
  EXPECT_EQ(view_.Text(window_model::kIdMessageText), String(session::kIdsServerUnreachable));
  // The checking page came first, without Back and Next, and was held up.
  EXPECT_THAT(view_.TextsOf(window_model::kIdIntroBody),
              testing::ElementsAre(String(session::kIdsChecking)));
  EXPECT_THAT(clock_.Sleeps(), testing::Contains(2000u));
  // Only Finish, where Cancel was.
  EXPECT_TRUE(view_.Available(kIdFinish));
  EXPECT_FALSE(view_.Available(kIdCancel));
  EXPECT_FALSE(view_.Available(kIdBack));
  EXPECT_FALSE(view_.Available(kIdNext));
  EXPECT_TRUE(view_.Press(kIdFinish));
  Join();
  EXPECT_EQ(wizard_->files_ready(), 0);
  EXPECT_THAT(Log(), HasSubstr("\r\nChecking for updates...\r\n"));
}

TEST_F(PageManagerTest, NothingNewShowsTheDescriptionsTextOrTheClientsOwn) {
  const struct {
    std::string more;
    std::string shown;  // empty: the string table's
  } cases[] = {{"", ""}, {"<UpdateNotNeeded>All is well.</UpdateNotNeeded>", "All is well."}};
  for (const auto& c : cases) {
    Serve(Document("1.0", c.more));
    Start("checknow");
    ASSERT_TRUE(view_.WaitForPage(kPageMessage)) << c.more;
    EXPECT_EQ(view_.Text(window_model::kIdMessageText),
              c.shown.empty() ? String(session::kIdsUpdateNotNeeded) : c.shown);
    ASSERT_TRUE(view_.Press(kIdFinish));
    Join();
    process_.reset();
  }
}

TEST_F(PageManagerTest, StandardRunWithoutUpdateClosesWithoutAWord) {
  Serve(Document("1.0", ""));
  Start("");
  Join();
  EXPECT_THAT(view_.Calls("SelectPage"), IsEmpty());
  bool quit_posted = false;
  for (const test_support::ViewCall& call : view_.Calls("Post"))
    quit_posted = quit_posted || call.number == window_model::kWmQuit;
  EXPECT_TRUE(quit_posted);
  EXPECT_EQ(wizard_->files_ready(), 0);
}

TEST_F(PageManagerTest, UpdateWithReasonAndLicenceWaitsForYes) {
  ServeUpdate(
      "<Welcome>Version 2.0 of %ApplicationName% is out.</Welcome><Reason>Security fixes</Reason>"
      "<License>The terms.</License>");
  Start("checknow");
  ASSERT_TRUE(view_.WaitForPage(kPageWelcome));
  EXPECT_EQ(view_.Text(window_model::kIdIntroTitle), "Sample");
  EXPECT_EQ(view_.Text(window_model::kIdIntroBody), "Version 2.0 of Sample is out.");
  ASSERT_TRUE(view_.Shown(window_model::kIdIntroReason).has_value());
  EXPECT_TRUE(view_.Shown(window_model::kIdIntroReason)->visible);
  EXPECT_EQ(view_.Text(window_model::kIdIntroReason), "Security fixes");
  // Back stays hidden since the checking page; Cancel stays.
  EXPECT_TRUE(view_.Available(kIdNext));
  EXPECT_FALSE(view_.Available(kIdBack));
  EXPECT_TRUE(view_.Available(kIdCancel));

  ASSERT_TRUE(view_.Press(kIdNext));
  ASSERT_TRUE(view_.WaitForPage(kPageLicense));
  EXPECT_EQ(view_.Text(window_model::kIdLicenseText), "The terms.");
  EXPECT_EQ(view_.Text(window_model::kIdLicenseYes), String(session::kIdsAcceptTerms));
  EXPECT_TRUE(view_.Shown(window_model::kIdLicenseNo)->checked);
  EXPECT_FALSE(view_.Available(kIdNext)) << "NO is chosen at first";
  ASSERT_TRUE(view_.Press(kIdNext));
  EXPECT_EQ(view_.PageNumber(), kPageLicense);

  ASSERT_TRUE(view_.Click(window_model::kIdLicenseYes));
  EXPECT_TRUE(view_.Available(kIdNext));
  EXPECT_FALSE(view_.Shown(window_model::kIdLicenseNo)->checked);
  ASSERT_TRUE(view_.Click(window_model::kIdLicenseNo));
  EXPECT_FALSE(view_.Available(kIdNext)) << "NO again";
  EXPECT_TRUE(view_.Available(kIdCancel));
}

TEST_F(PageManagerTest, UpdateWithoutLicenceOrReasonGoesFromWelcomeToTheDownload) {
  ServeUpdate("");
  Start("checknow");
  ASSERT_TRUE(view_.WaitForPage(kPageWelcome));
  EXPECT_EQ(view_.Text(window_model::kIdIntroBody), String(session::kIdsWelcome));
  EXPECT_FALSE(view_.Shown(window_model::kIdIntroReason)->visible);
  EXPECT_THAT(view_.Calls("ExtendToBottom"), testing::SizeIs(2)) << "checking and welcome page";
  const std::vector<test_support::ViewCall> removed = view_.Calls("RemovePage");
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].number, kPageLicense);
  ASSERT_TRUE(view_.Press(kIdNext));
  // The download runs and moves on by itself.
  ASSERT_TRUE(view_.WaitForPage(kPageFilesReady));
}

TEST_F(PageManagerTest, TestRunGoesOnWithoutAServerAndInstallsNothing) {
  Set("primary.config.host", share_.File("gone") + "/update.xml");
  test_support::WriteWholeFile(share_.File("test.xml"),
                               Document("2.0", "<Welcome>A test.</Welcome>"));
  Start("testMode \"" + share_.File("test.xml") + "\"");
  ASSERT_TRUE(view_.WaitForPage(kPageWelcome));
  EXPECT_EQ(view_.Text(window_model::kIdIntroBody), "A test.");
  ASSERT_TRUE(view_.Press(kIdNext));
  ASSERT_TRUE(view_.WaitForPage(kPageDownload));
  // Done at once; the user moves on.
  ASSERT_TRUE(view_.WaitFor([&] { return view_.Available(kIdNext); }));
  EXPECT_TRUE(view_.Available(kIdCancel));
  EXPECT_EQ(view_.PageNumber(), kPageDownload);
  ASSERT_TRUE(view_.Press(kIdNext));
  ASSERT_TRUE(view_.WaitForPage(kPageFilesReady));
  ASSERT_TRUE(view_.Press(kIdNext));
  Join();
  EXPECT_EQ(wizard_->files_ready(), 1);
  EXPECT_THAT(Log(), Not(HasSubstr("File transfer status")));
  EXPECT_THAT(host_.closes, IsEmpty());
}

TEST_F(PageManagerTest, CriticalUpdateAfterABackgroundCheckStartsHiddenWithoutCancel) {
  ServeUpdate("<UpdateType>Critical</UpdateType>");
  // Built apart from Start so that the check can run before the wizard exists. Start then keeps
  // this process, and its default command line "checknow" has no effect.
  Build("background");
  ASSERT_TRUE(process_->Session().CheckForUpdate());  // the entry point's own check
  Start();
  ASSERT_TRUE(view_.WaitForPage(kPageWelcome));
  EXPECT_THAT(Log(), HasSubstr("\tCritical update: disabling close buttons\r\n"));
  EXPECT_FALSE(view_.Available(kIdCancel));
  EXPECT_FALSE(view_.Screen().shown) << "a background run waits behind its tray icon";
  const std::vector<test_support::ViewCall> balloons = view_.Calls("ShowBalloon");
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0].text, "An update of Sample is now available!");
  // Half an hour later it comes up by itself.
  ASSERT_TRUE(view_.FireTimer(kIdtShowWizard));
  EXPECT_TRUE(view_.Screen().shown);
}

TEST_F(PageManagerTest, TrayHooksOpenMinimiseAndSchedule) {
  ServeUpdate("");
  Start("checknow");
  ASSERT_TRUE(view_.WaitForPage(kPageWelcome));
  EXPECT_TRUE(view_.Screen().shown);
  ASSERT_EQ(view_.Calls("AddTrayIcon").size(), 1u);
  EXPECT_EQ(view_.Calls("AddTrayIcon")[0].text, "Sample Company Sample");
  EXPECT_EQ(view_.Calls("SetTimer")[0].number, kIdtShowWizard);
  ASSERT_TRUE(view_.Minimize());
  EXPECT_FALSE(view_.Screen().shown);
  ASSERT_TRUE(view_.Command(kIdTrayOpen));
  EXPECT_TRUE(view_.Screen().shown);
  // The second round of minimising and opening is there for the balloon check below: the window
  // hides twice, but one balloon text is expected.
  ASSERT_TRUE(view_.Minimize());
  ASSERT_TRUE(view_.Command(kIdTrayOpen));
  std::vector<std::string> balloons;
  for (const test_support::ViewCall& call : view_.Calls("ShowBalloon"))
    balloons.push_back(call.text);
  EXPECT_THAT(balloons, testing::ElementsAre("Sample update manager")) << "once per process";
  ASSERT_TRUE(view_.Command(kIdTraySchedule));
  // The tray command leaves a mark in the run context, which is atomic because the wizard's thread
  // and the test both use it.
  EXPECT_EQ(process_->run_context.scheduler_afterwards.load(), 1);
  // The link text is put together from company_name and company_url in the record.
  EXPECT_THAT(view_.Calls("SetLink")[0].text,
              "Visit Sample Company on-line -> http://127.0.0.1:9/");
}

// Cancel on the welcome page of an available update, in each run mode.
struct CancelCase {
  const char* name;
  const char* command_line;
  bool postpone_offered;
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class CancelTest : public PageManagerTest, public testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, AsksAndPostponesOnlyWhereTheClientChecksByItself) {
  ServeUpdate("");
  Start(GetParam().command_line);
  ASSERT_TRUE(view_.WaitForPage(kPageWelcome));
  ASSERT_TRUE(view_.Press(kIdCancel));
  ASSERT_TRUE(view_.WaitForDialog());
  EXPECT_EQ(view_.Screen().caption, "Sample");
  EXPECT_EQ(view_.Text(window_model::kIdUserExitText), String(session::kIdsConfirmExit));
  const window_model::ModelControl box = *view_.Shown(window_model::kIdUserExitPostpone);
  EXPECT_EQ(box.visible, GetParam().postpone_offered);
  EXPECT_EQ(box.checked, GetParam().postpone_offered);

  // Cancel in the dialog: back on the same page, nothing stored.
  ASSERT_TRUE(view_.Click(kIdCancel));
  ASSERT_TRUE(view_.WaitForPage(kPageWelcome));
  EXPECT_EQ(process_->status.postponed_until(), "");

  ASSERT_TRUE(view_.Press(kIdCancel));
  ASSERT_TRUE(view_.WaitForDialog());
  ASSERT_TRUE(view_.Click(window_model::kIdOk));
  Join();
  if (GetParam().postpone_offered) {
    EXPECT_EQ(process_->status.postponed_until(),
              std::to_string(clock_.seconds.load() + session::kPostponeSeconds));
    EXPECT_EQ(process_->status.PostponeBoxState(), 1);
  } else {
    EXPECT_EQ(process_->status.postponed_until(), "");
    EXPECT_EQ(process_->status.PostponeBoxState(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(RunModes, CancelTest,
                         testing::Values(CancelCase{"Standard", "", true},
                                         CancelCase{"Background", "background", true},
                                         CancelCase{"CheckNow", "checknow", false}),
                         [](const testing::TestParamInfo<CancelCase>& info) {
                           // The name becomes part of the test's name, where GoogleTest accepts
                           // letters, digits and underscores and needs each to be unique; hence
                           // "CheckNow" and not "check-now".
                           return std::string(info.param.name);
                         });

TEST_F(PageManagerTest, UntickedPostponeClearsAnEarlierPostponement) {
  ServeUpdate("");
  Build("");
  process_->status.SetPostpone(true);
  Start();
  ASSERT_TRUE(view_.WaitForPage(kPageWelcome));
  ASSERT_TRUE(view_.Press(kIdCancel));
  ASSERT_TRUE(view_.WaitForDialog());
  ASSERT_TRUE(view_.Click(window_model::kIdUserExitPostpone));
  ASSERT_TRUE(view_.Click(window_model::kIdOk));
  Join();
  EXPECT_EQ(process_->status.postponed_until(), "");
  EXPECT_EQ(process_->status.PostponeBoxState(), 0);
}

TEST_F(PageManagerTest, CancelClosesAtOnceWhenTheRecordDoesNotAskOrNothingIsKnownToBeNeeded) {
  // The record does not ask.
  Set("ask_before_cancel", "0");
  ServeUpdate("");
  Start("checknow");
  ASSERT_TRUE(view_.WaitForPage(kPageWelcome));
  ASSERT_TRUE(view_.Press(kIdCancel));
  // Join follows the press directly: a confirmation dialog would keep the wizard open, with nobody
  // to answer it.
  Join();
  EXPECT_THAT(view_.Calls("RunDialog"), IsEmpty());
  process_.reset();

  // A test run: its check finds nothing to fetch.
  Set("ask_before_cancel", "1");
  // The record asks before a cancel again, so a missing dialog in this half comes from the test
  // run, not from the setting. The description also has no file list.
  test_support::WriteWholeFile(share_.File("test.xml"), Document("2.0", ""));
  Start("testMode " + share_.File("test.xml"));
  ASSERT_TRUE(view_.WaitForPage(kPageWelcome));
  ASSERT_TRUE(view_.Press(kIdCancel));
  Join();
  EXPECT_THAT(view_.Calls("RunDialog"), IsEmpty());
}

}  // namespace
}  // namespace ui
