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

#include "platform/file_system.h"
#include "platform/win32/wide.h"
#include "session/string_table.h"
#include "support/crc32.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "support/win32/wizard_driver.h"
#include "wizard_window_fixture.h"

namespace {

using e2e_test::Find;
using e2e_test::kBack;
using e2e_test::kChecking;
using e2e_test::kDownload;
using e2e_test::kFilesReady;
using e2e_test::kLicense;
using e2e_test::kMessage;
using e2e_test::kNext;
using e2e_test::kPsbtnFinish;
using e2e_test::kPsbtnNext;
using e2e_test::kUpdating;
using e2e_test::kWaitMs;
using e2e_test::kWelcome;
using e2e_test::WizardFile;
using e2e_test::WizardWindowTest;
using test_support::ControlEnabled;
using test_support::ControlText;
using test_support::ControlVisible;
using test_support::CurrentPage;
using test_support::CurrentPageIndex;
using test_support::WaitUntil;
using testing::HasSubstr;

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

TEST_F(WizardWindowTest, AWholeUpdateThroughEveryPage) {
  test_support::WriteWholeFile(client_.File("wizard-app.dll"), "release 1.0");
  const std::vector<WizardFile> release = {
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
  for (const WizardFile& file : release)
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
