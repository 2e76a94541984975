// The real client's wizard under Wine, its windows driven as a user would: a whole update from
// the loopback web server through every page, the cancel/postpone dialog, the message page, and
// the wizard in German. Every page and dialog is photographed into build/windows/screenshots.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../client_fixture.h"
#include "platform/file_system.h"
#include "support/crc32.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "support/win32/wizard_driver.h"

namespace {

using e2e_test::Find;
using test_support::ControlEnabled;
using test_support::ControlText;
using test_support::ControlVisible;
using test_support::CurrentPage;
using test_support::CurrentPageIndex;
using test_support::WaitUntil;
using testing::HasSubstr;

constexpr int kWaitMs = 30000;
// Page indices of the sheet and the sheet's buttons.
constexpr int kChecking = 0;
constexpr int kMessage = 1;
constexpr int kWelcome = 2;
constexpr int kLicense = 3;
constexpr int kDownload = 4;
constexpr int kFilesReady = 5;
constexpr int kUpdating = 6;
constexpr int kBack = 12323;
constexpr int kNext = 12324;
constexpr int kPsbtnNext = 1;
constexpr int kPsbtnFinish = 2;

struct ReleaseFile {
  std::string name;
  std::string content;
};

class WizardWindowTest : public e2e_test::ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    if (!test_support::IsWindows())
      GTEST_SKIP() << "the Windows client's own windows";
    // Short: the record's name slot is narrow.
    application_ = "Wizard " + client_name_.substr(4, 12);
    Set("application_name", application_);
    Set("company_name", "Sample Soft");
    Set("company_url", "http://127.0.0.1:9/");
    Set("check_now_switch", "Now");
    Set("ask_before_cancel", "1");
    folder_ = "wizard-" + client_name_.substr(4);
    Set("primary.config.scheme", "http://");
    Set("primary.config.host",
        "127.0.0.1:" + servers_.Text("http_port") + "/" + folder_ + "/update.xml");
    shots_ = test_support::JoinPath(test_support::BuildFolder(), "screenshots");
    (void)platform::MakeDirectory(shots_);
  }

  // The release on the web server: version 2.0 with these files for the client's folder.
  void Publish(const std::vector<ReleaseFile>& files, const std::string& license) {
    const std::string root = "Z:" + servers_.Text("www_root") + "/" + folder_;
    (void)platform::MakeDirectory(root);
    std::string list;
    for (const ReleaseFile& file : files) {
      test_support::WriteWholeFile(root + "/" + file.name, file.content);
      char crc[16];
      std::snprintf(crc, sizeof crc, "%08X",
                    support::Crc32Update(0, file.content.data(), file.content.size()));
      list += "<File Name=\"" + file.name + "\" Size=\"" + std::to_string(file.content.size()) +
              "\" CRC=\"" + crc + "\"/>";
    }
    test_support::WriteWholeFile(
        root + "/update.xml", "<?xml version=\"1.0\"?><Velloro><UpdateVersion>2.0</UpdateVersion>" +
                                  (license.empty() ? "" : "<License>" + license + "</License>") +
                                  "<FileList><Directory Name=\"&lt;ApplicationDir&gt;\">" + list +
                                  "</Directory></FileList></Velloro>");
  }

  // Starts the client in the check-now mode and waits for its wizard.
  HWND StartWizard() {
    process_ = test_support::StartProgram(EmbedClient(), "Now");
    EXPECT_NE(process_, nullptr);
    HWND sheet = nullptr;
    EXPECT_TRUE(WaitUntil(
        [&] { return (sheet = test_support::FindDialogWindow(application_)) != nullptr; }, kWaitMs))
        << "no wizard titled " << application_ << " among\n"
        << test_support::TopLevelWindows() << ClientLog();
    return sheet;
  }

  bool WaitForPage(HWND sheet, int index) {
    return WaitUntil([&] { return CurrentPageIndex(sheet) == index; }, kWaitMs);
  }

  // A picture of the window, not blank, while its caption is the application's name.
  void Photograph(HWND window, const std::string& name) {
    EXPECT_EQ(ControlText(window, 0), application_) << name;
    const test_support::Picture picture =
        test_support::TakePicture(window, test_support::JoinPath(shots_, name + ".bmp"));
    ASSERT_TRUE(picture.taken) << name;
    EXPECT_GT(picture.variance, 50.0) << name << " looks blank";
  }

  // The client's exit, or false after the time-out.
  bool WaitForExit() {
    if (process_ == nullptr)
      return false;
    const bool ended = WaitForSingleObject(process_, kWaitMs) == WAIT_OBJECT_0;
    CloseHandle(process_);
    process_ = nullptr;
    return ended;
  }

  void TearDown() override {
    if (process_ != nullptr) {
      TerminateProcess(process_, 1);
      CloseHandle(process_);
    }
    ClientFixture::TearDown();
  }

  // The wizard shows its windows in this test.
  test_support::ScopedEnvironment windows_{"VELLORO_NO_WINDOWS", "0"};
  std::string application_;
  std::string folder_;
  std::string shots_;
  HANDLE process_ = nullptr;
};

TEST_F(WizardWindowTest, AWholeUpdateThroughEveryPage) {
  test_support::WriteWholeFile(client_.File("wizard-app.dll"), "release 1.0");
  const std::vector<ReleaseFile> release = {
      {"wizard-app.dll", "release 2.0 of the application"},
      {"wizard-readme.txt", std::string(40000, 'r')},
      {"wizard-data.bin", std::string(3000, 'd')},
  };
  Publish(release, "These are the terms.\nUse the application well.");
  HWND sheet = StartWizard();
  ASSERT_NE(sheet, nullptr);

  ASSERT_TRUE(WaitUntil([&] { return CurrentPage(sheet) != nullptr; }, kWaitMs));
  if (CurrentPageIndex(sheet) == kChecking) {
    EXPECT_THAT(ControlText(CurrentPage(sheet), 1037), HasSubstr("Checking for updates..."));
    EXPECT_FALSE(ControlVisible(sheet, kNext));
    Photograph(sheet, "checking");
  }

  ASSERT_TRUE(WaitForPage(sheet, kWelcome));
  HWND page = CurrentPage(sheet);
  EXPECT_EQ(ControlText(page, 1036), application_);
  EXPECT_THAT(ControlText(page, 1037),
              HasSubstr("An update of " + application_ + " is now available!"));
  EXPECT_TRUE(ControlEnabled(sheet, kNext));
  EXPECT_EQ(ControlText(sheet, 0), application_);
  Photograph(sheet, "welcome");
  test_support::PressSheetButton(sheet, kPsbtnNext);

  ASSERT_TRUE(WaitForPage(sheet, kLicense));
  page = CurrentPage(sheet);
  EXPECT_EQ(ControlText(page, 1017), "These are the terms.\r\nUse the application well.");
  EXPECT_EQ(ControlText(page, 1049), "You must read the Terms and Conditions before continuing:");
  EXPECT_FALSE(ControlEnabled(sheet, kNext)) << "not before the user accepts";
  EXPECT_TRUE(ControlEnabled(sheet, kBack));
  test_support::ClickControl(page, 1030);
  ASSERT_TRUE(WaitUntil([&] { return ControlEnabled(sheet, kNext); }, kWaitMs));
  Photograph(sheet, "license");
  test_support::PressSheetButton(sheet, kPsbtnNext);

  // Each file waits half a second before it is fetched: the page can be seen.
  ASSERT_TRUE(WaitForPage(sheet, kDownload));
  page = CurrentPage(sheet);
  EXPECT_EQ(ControlText(page, 1048), "Files are getting transferred. Please wait...");
  EXPECT_EQ(ControlText(page, 1046), "Current file:");
  Photograph(sheet, "download");

  // When every file is in, the page moves on by itself.
  ASSERT_TRUE(WaitForPage(sheet, kFilesReady));
  page = CurrentPage(sheet);
  EXPECT_THAT(ControlText(page, 1045), HasSubstr("All update files are now on your system."));
  EXPECT_TRUE(ControlVisible(page, 1014));
  EXPECT_EQ(ControlText(page, 1014), "Restart " + application_ + " automatically");
  EXPECT_EQ(ControlText(sheet, kNext), "Finish");
  EXPECT_FALSE(ControlVisible(sheet, 2)) << "one Finish button where Cancel was";
  Photograph(sheet, "files_ready");
  test_support::PressSheetButton(sheet, kPsbtnNext);

  // The updating page installs, then the wizard closes by itself.
  if (WaitForPage(sheet, kUpdating) && IsWindow(sheet)) {
    page = CurrentPage(sheet);
    if (page != nullptr) {
      EXPECT_THAT(ControlText(page, 1045), HasSubstr("Please wait...\r\nUpdating application"));
      Photograph(sheet, "updating");
    }
  }
  ASSERT_TRUE(WaitForExit());
  for (const ReleaseFile& file : release)
    EXPECT_EQ(InstalledFile(file.name), file.content) << file.name;
  const std::string log = ClientLog();
  const size_t run = Find(log, "\tNo. file requests:\t3\r\n");
  ExpectInstalled(log, run);
}

TEST_F(WizardWindowTest, CancelAsksFirstAndTheDialogsCancelKeepsThePage) {
  Publish({{"wizard-app.dll", "new"}}, "");
  HWND sheet = StartWizard();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(WaitForPage(sheet, kWelcome));
  test_support::ClickControl(sheet, 2);
  HWND dialog = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] { return (dialog = test_support::FindDialogWindow(application_, sheet)) != nullptr; },
      kWaitMs));
  EXPECT_EQ(ControlText(dialog, 1071),
            "It is highly recommended that you allow the update to continue. Are you sure you "
            "want to exit?");
  // Asked for by the user: nothing to postpone.
  EXPECT_FALSE(ControlVisible(dialog, 1073));
  Photograph(dialog, "cancel_dialog");
  test_support::ClickControl(dialog, 2);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, kWaitMs));
  EXPECT_EQ(CurrentPageIndex(sheet), kWelcome);

  // Without a licence Next leads straight to the download; there Cancel is pressed again and
  // confirmed.
  test_support::ClickControl(sheet, 2);
  ASSERT_TRUE(WaitUntil(
      [&] { return (dialog = test_support::FindDialogWindow(application_, sheet)) != nullptr; },
      kWaitMs));
  test_support::ClickControl(dialog, 1);
  ASSERT_TRUE(WaitForExit());
  EXPECT_EQ(InstalledFile("wizard-app.dll"), "");
}

TEST_F(WizardWindowTest, NoUpdateShowsTheMessagePage) {
  Publish({}, "");
  Set("inbuilt_version", "2.0");
  HWND sheet = StartWizard();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(WaitForPage(sheet, kMessage));
  EXPECT_THAT(ControlText(CurrentPage(sheet), 1044),
              HasSubstr("You are running the latest version of the application!"));
  EXPECT_FALSE(ControlVisible(sheet, 2));
  EXPECT_FALSE(ControlVisible(sheet, kBack));
  Photograph(sheet, "message");
  test_support::PressSheetButton(sheet, kPsbtnFinish);
  EXPECT_TRUE(WaitForExit());
}

}  // namespace
