// The real client's wizard under Wine, its windows driven as a user would: a whole update from
// the loopback web server through every page, the cancel/postpone dialog, the message page, and
// the wizard in German; and the string-table resources of the .exe against the portable table.
// Every page and dialog is photographed into build/windows/screenshots (BMP and PNG).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "../client_fixture.h"
#include "platform/file_system.h"
#include "platform/win32/wide.h"
#include "session/string_table.h"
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

// The German text of the client's table, its application name variable replaced.
std::string German(session::StringId id, const std::string& application) {
  std::string text = session::StringTable(session::kLanguageGerman).Text(id);
  const std::string variable = "%ApplicationName%";
  for (size_t at = text.find(variable); at != std::string::npos;
       at = text.find(variable, at + application.size())) {
    text.replace(at, variable.size(), application);
  }
  return text;
}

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
    EXPECT_TRUE(WaitUntil(
        [&] { return (sheet = test_support::FindDialogWindow(application_)) != nullptr; }, kWaitMs))
        << "no wizard titled " << application_ << " among\n"
        << test_support::TopLevelWindows() << ClientLog();
    if (sheet != nullptr)
      process_ = test_support::WindowProcess(sheet);
    EXPECT_NE(process_, nullptr);
    return sheet;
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

// The user's language is German: the sheet, its pages and its dialog speak the German of the
// client's table.
TEST_F(WizardWindowTest, ComesUpInGermanForAGermanUser) {
  Publish({{"wizard-app.dll", "neu"}}, "Die Bedingungen.");
  const std::string locales = GermanLocales();
  if (locales.empty())
    GTEST_SKIP() << "no German locale in build/windows/locale: localedef or Debian's locales "
                    "package (its /usr/share/i18n/locales) was missing at build time";
  HWND sheet = StartGermanWizard(locales);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(WaitForPage(sheet, kWelcome));
  EXPECT_EQ(ControlText(sheet, 0), German(session::kIdsApplicationName, application_));
  HWND page = CurrentPage(sheet);
  EXPECT_EQ(ControlText(page, 1036), application_);
  EXPECT_THAT(ControlText(page, 1037), HasSubstr(German(session::kIdsWelcome, application_)));
  Photograph(sheet, "welcome_german");
  test_support::PressSheetButton(sheet, kPsbtnNext);

  ASSERT_TRUE(WaitForPage(sheet, kLicense));
  page = CurrentPage(sheet);
  EXPECT_EQ(ControlText(page, 1049), German(session::kIdsReadTerms, application_));
  EXPECT_EQ(ControlText(page, 1030), German(session::kIdsAcceptTerms, application_));
  EXPECT_EQ(ControlText(page, 1031), German(session::kIdsDeclineTerms, application_));
  EXPECT_EQ(ControlText(page, 1017), "Die Bedingungen.");
  Photograph(sheet, "license_german");

  test_support::ClickControl(sheet, 2);
  HWND dialog = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] { return (dialog = test_support::FindDialogWindow(application_, sheet)) != nullptr; },
      kWaitMs));
  EXPECT_EQ(ControlText(dialog, 1071), German(session::kIdsConfirmExit, application_));
  test_support::ClickControl(dialog, 1);
  ASSERT_TRUE(WaitForExit());
  EXPECT_EQ(InstalledFile("wizard-app.dll"), "");
}

// String `id` of the string-table resources of `module` in `language`, as Windows keeps them:
// blocks of sixteen counted UTF-16 strings; nothing when the block or the string is missing.
std::optional<std::wstring> ResourceString(HMODULE module, uint32_t language, uint32_t id) {
  HRSRC found = FindResourceExW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(id / 16 + 1),
                                static_cast<WORD>(language));
  if (found == nullptr)
    return std::nullopt;
  HGLOBAL loaded = LoadResource(module, found);
  const auto* units = static_cast<const wchar_t*>(LockResource(loaded));
  const DWORD size = SizeofResource(module, found) / sizeof(wchar_t);
  if (units == nullptr)
    return std::nullopt;
  DWORD at = 0;
  for (uint32_t index = 0; index < id % 16 && at < size; ++index)
    at += 1 + units[at];
  if (at >= size || units[at] == 0 || at + 1 + units[at] > size)
    return std::nullopt;
  return std::wstring(units + at + 1, units[at]);
}

// The string table compiled into the client's resources says, in every language the client
// carries, exactly what the portable table says; a language it does not carry has none.
TEST(WizardResourcesTest, TheClientsStringResourcesAreThePortableTable) {
  if (!test_support::IsWindows())
    GTEST_SKIP() << "the Windows client's resources";
  const std::string client =
      test_support::ProgramPath(test_support::BuildFolder(), "velloro-client");
  HMODULE module = LoadLibraryExW(platform::win32::ToWide(client).c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr) << client;
  size_t compared = 0;
  for (const uint32_t language : session::CarriedLanguages()) {
    for (const session::StringEntry& entry : session::LanguageStrings(language)) {
      const std::optional<std::wstring> text = ResourceString(module, language, entry.id);
      ASSERT_TRUE(text.has_value()) << "language " << language << ", string " << entry.id;
      EXPECT_EQ(platform::win32::FromWide(*text), entry.text)
          << "language " << language << ", string " << entry.id;
      ++compared;
    }
  }
  EXPECT_GT(compared, 14u * 20u);
  constexpr uint32_t kJapanese = 1041;
  EXPECT_FALSE(ResourceString(module, kJapanese, session::kIdsWelcome).has_value());
  FreeLibrary(module);
}

}  // namespace
