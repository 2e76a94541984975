#pragma once

// The real client's windows under Wine, driven from a test as a user would: a client folder
// with a release on the loopback web server, the client started and its windows found by
// caption, pictures of them written to build/windows/screenshots (BMP and PNG).

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../client_fixture.h"
#include "platform/file_system.h"
#include "support/crc32.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "support/win32/wizard_driver.h"

namespace e2e_test {

inline constexpr int kWaitMs = 30000;
// Page indices of the sheet and the sheet's buttons.
inline constexpr int kChecking = 0;
inline constexpr int kMessage = 1;
inline constexpr int kWelcome = 2;
inline constexpr int kLicense = 3;
inline constexpr int kDownload = 4;
inline constexpr int kFilesReady = 5;
inline constexpr int kUpdating = 6;
inline constexpr int kBack = 12323;
inline constexpr int kNext = 12324;
inline constexpr int kPsbtnNext = 1;
inline constexpr int kPsbtnFinish = 2;

// One file of the release the wizard fetches (release_folder.h has a ReleaseFile of its own).
struct WizardFile {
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
    shots_ = test_support::JoinPath(test_support::BuildFolder(), "screenshots");
    (void)platform::MakeDirectory(shots_);
  }

  // The release on the web server: version 2.0 with these files for the client's folder, in
  // the test's folder below `under` ("" or a folder of the server ending in "/").
  void Publish(const std::vector<WizardFile>& files, const std::string& license,
               const std::string& under = "") {
    Set("primary.config.host",
        "127.0.0.1:" + servers_.Text("http_port") + "/" + under + folder_ + "/update.xml");
    const std::string root = "Z:" + servers_.Text("www_root") + "/" + under + folder_;
    (void)platform::MakeDirectory(root);
    std::string list;
    for (const WizardFile& file : files) {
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
    StartClient("Now");
    return WaitForWindow(application_);
  }

  void StartClient(const std::string& arguments) {
    process_ = test_support::StartProgram(EmbedClient(), arguments);
    EXPECT_NE(process_, nullptr);
  }

  // The visible dialog window of that caption, once it is there.
  HWND WaitForWindow(const std::string& caption) {
    HWND window = nullptr;
    EXPECT_TRUE(test_support::WaitUntil(
        [&] { return (window = test_support::FindDialogWindow(caption)) != nullptr; }, kWaitMs))
        << "no window titled " << caption << " among\n"
        << test_support::TopLevelWindows() << ClientLog();
    return window;
  }

  bool WaitForPage(HWND sheet, int index) {
    return test_support::WaitUntil([&] { return test_support::CurrentPageIndex(sheet) == index; },
                                   kWaitMs);
  }

  // A picture of the window, not blank, while its caption is the application's name (or the
  // one given).
  void Photograph(HWND window, const std::string& name, const std::string& caption = "") {
    EXPECT_EQ(test_support::ControlText(window, 0), caption.empty() ? application_ : caption)
        << name;
    const test_support::Picture picture =
        test_support::TakePicture(window, test_support::JoinPath(shots_, name + ".bmp"));
    ASSERT_TRUE(picture.taken) << name;
    EXPECT_GT(picture.variance, 50.0) << name << " looks blank";
  }

  // The German locale the build made with localedef, as a Unix path for LOCPATH; "" when
  // there is none.
  static std::string GermanLocales() {
    const std::string folder = test_support::JoinPath(test_support::BuildFolder(), "locale");
    const std::string marker =
        test_support::JoinPath(folder, "de_DE.UTF-8\\LC_MESSAGES\\SYS_LC_MESSAGES");
    if (platform::LookUpPath(marker) != platform::PathKind::kFile)
      return "";
    return test_support::UnixPath(folder);
  }

  // Starts the client as a user whose language is German and waits for its wizard; the
  // client's process is then that of the wizard.
  HWND StartGermanWizard(const std::string& locales) {
    EXPECT_TRUE(test_support::StartWineProgramWith(
        {"LOCPATH=" + locales, "LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8", "LANGUAGE=de"},
        EmbedClient(), "Now"));
    HWND sheet = nullptr;
    EXPECT_TRUE(test_support::WaitUntil(
        [&] { return (sheet = test_support::FindDialogWindow(application_)) != nullptr; }, kWaitMs))
        << "no wizard titled " << application_ << " among\n"
        << test_support::TopLevelWindows() << ClientLog();
    if (sheet != nullptr)
      process_ = test_support::WindowProcess(sheet);
    EXPECT_NE(process_, nullptr);
    return sheet;
  }

  // The client's exit, or false after the time-out.
  bool WaitForExit(int timeout_ms = kWaitMs) {
    if (process_ == nullptr)
      return false;
    const bool ended =
        WaitForSingleObject(process_, static_cast<DWORD>(timeout_ms)) == WAIT_OBJECT_0;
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

}  // namespace e2e_test
