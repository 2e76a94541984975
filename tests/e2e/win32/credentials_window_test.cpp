// The real client's credentials dialog and tray icons under Wine: a release behind the loopback
// web server's Basic auth asks for the website login over the wizard and remembers it; the
// loopback proxy's 407 asks for the proxy login; a background check waits hidden behind the
// dialog's tray icon until the tray opens it, or gives up after 20 seconds. The schedule page
// is photographed too. The pictures go beside the wizard's.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/scoped_environment.h"
#include "support/win32/wizard_driver.h"
#include "wizard_window_fixture.h"

namespace {

using e2e_test::Find;
using e2e_test::kFilesReady;
using e2e_test::kMessage;
using e2e_test::kPsbtnNext;
using e2e_test::kWaitMs;
using e2e_test::kWelcome;
using e2e_test::WizardFile;
using test_support::ControlChecked;
using test_support::ControlText;
using test_support::TrayIconExists;
using test_support::WaitUntil;
using testing::HasSubstr;
using testing::Not;

constexpr char kWebsiteCaption[] = "Website username/password";
constexpr char kProxyCaption[] = "Proxy username/password";
// The dialog's controls.
constexpr int kPrompt = 1052;
constexpr int kUser = 1053;
constexpr int kPassword = 1054;
constexpr int kRemember = 1056;
constexpr int kOk = 1;
// The tray icons' callback and identifiers: the dialog's shows icon 128, the wizard's 281.
constexpr UINT kTrayNotify = WM_USER + 100;
constexpr UINT kDialogIcon = 128;
constexpr UINT kWizardIcon = 281;

// The client fixture's record names the background-check switch "Background".
class CredentialsWindowTest : public e2e_test::WizardWindowTest {
 protected:
  // Types the login into the dialog and ticks "Remember credentials" when asked to.
  static void FillIn(HWND dialog, const std::string& user, const std::string& password,
                     bool remember) {
    test_support::TypeText(dialog, kUser, user);
    test_support::TypeText(dialog, kPassword, password);
    if (remember) {
      test_support::ClickControl(dialog, kRemember);
      EXPECT_TRUE(WaitUntil([&] { return ControlChecked(dialog, kRemember); }, kWaitMs));
    }
  }

  static void PressOk(HWND dialog) {
    test_support::ClickControl(dialog, kOk);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, kWaitMs));
  }

  static void LogIn(HWND dialog, const std::string& user, const std::string& password,
                    bool remember) {
    FillIn(dialog, user, password, remember);
    PressOk(dialog);
  }

  // A background check's dialog: there, not shown, with its tray icon.
  HWND WaitForHiddenDialog() {
    HWND dialog = nullptr;
    EXPECT_TRUE(WaitUntil(
        [&] { return (dialog = test_support::FindAnyDialogWindow(kWebsiteCaption)) != nullptr; },
        kWaitMs))
        << test_support::TopLevelWindows() << ClientLog();
    if (dialog == nullptr)
      return nullptr;
    EXPECT_TRUE(WaitUntil([&] { return TrayIconExists(dialog, kDialogIcon); }, kWaitMs));
    return dialog;
  }

  const std::vector<WizardFile> release_ = {{"login-app.dll", "release 2.0 behind the login"},
                                            {"login-data.bin", std::string(5000, 'l')}};
};

TEST_F(CredentialsWindowTest, TheWebsiteLoginIsAskedOverTheWizardAndRemembered) {
  Publish(release_, "", "private/");
  StartClient("Now");
  HWND dialog = WaitForWindow(kWebsiteCaption);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ControlText(dialog, kPrompt), "Enter your website logon credentials:");
  EXPECT_EQ(test_support::FocusedControl(dialog), GetDlgItem(dialog, kUser));
  EXPECT_FALSE(ControlChecked(dialog, kRemember));
  HWND sheet = GetWindow(dialog, GW_OWNER);
  EXPECT_EQ(ControlText(sheet, 0), application_) << "owned by the wizard";
  // Centred over the wizard.
  RECT own{};
  RECT over{};
  GetWindowRect(dialog, &own);
  GetWindowRect(sheet, &over);
  EXPECT_NEAR((own.left + own.right) / 2, (over.left + over.right) / 2, 2);
  EXPECT_NEAR((own.top + own.bottom) / 2, (over.top + over.bottom) / 2, 2);
  FillIn(dialog, servers_.Text("website_user"), servers_.Text("website_password"), true);
  Photograph(dialog, "credentials_dialog", kWebsiteCaption);
  PressOk(dialog);

  ASSERT_TRUE(WaitForPage(sheet, kWelcome)) << ClientLog();
  test_support::PressSheetButton(sheet, kPsbtnNext);
  // Without a licence page the files-ready page comes one index earlier.
  ASSERT_TRUE(WaitForPage(sheet, kFilesReady - 1)) << ClientLog();
  test_support::PressSheetButton(sheet, kPsbtnNext);
  ASSERT_TRUE(WaitForExit());
  for (const WizardFile& file : release_)
    EXPECT_EQ(InstalledFile(file.name), file.content) << file.name;

  // The next run reads the document behind the login without asking.
  sheet = StartWizard();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(WaitForPage(sheet, kMessage)) << ClientLog();
  EXPECT_THAT(ControlText(test_support::CurrentPage(sheet), 1044),
              HasSubstr("You are running the latest version of the application!"));
  EXPECT_EQ(test_support::FindAnyDialogWindow(kWebsiteCaption), nullptr);
}

TEST_F(CredentialsWindowTest, TheProxysChallengeAsksForTheProxyLogin) {
  Publish(release_, "");
  // The system's proxy settings, as Wine's WinINet reads them: every request, loopback ones
  // too, goes through the loopback proxy.
  const test_support::ScopedEnvironment proxy("http_proxy",
                                              "http://127.0.0.1:" + servers_.Text("proxy_port"));
  const test_support::ScopedEnvironment no_bypass("no_proxy", "");
  StartClient("Now");
  HWND dialog = WaitForWindow(kProxyCaption);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(ControlText(dialog, kPrompt), "Enter your proxy logon credentials:");
  FillIn(dialog, servers_.Text("proxy_user"), servers_.Text("proxy_password"), false);
  Photograph(dialog, "credentials_proxy", kProxyCaption);
  PressOk(dialog);
  HWND sheet = WaitForWindow(application_);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(WaitForPage(sheet, kWelcome)) << ClientLog();
}

// A background check meets the login before any window: the dialog waits behind its tray icon
// (which comes back when the shell's notification area does), opens from the tray, and the
// wizard that follows stays behind a tray icon of its own until that one opens it.
TEST_F(CredentialsWindowTest, ABackgroundChecksDialogOpensFromItsTrayIcon) {
  Publish(release_, "", "private/");
  StartClient("Background");
  HWND dialog = WaitForHiddenDialog();
  ASSERT_NE(dialog, nullptr);
  Sleep(1000);
  EXPECT_FALSE(IsWindowVisible(dialog)) << "the dialog box's own showing is undone";

  test_support::DeleteTrayIcon(dialog, kDialogIcon);
  ASSERT_FALSE(TrayIconExists(dialog, kDialogIcon));
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(dialog, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG,
                      kWaitMs, &ignored);
  EXPECT_TRUE(TrayIconExists(dialog, kDialogIcon)) << "added again";

  // A double click on the icon gives the menu's default command, Open.
  PostMessageW(dialog, kTrayNotify, kDialogIcon, WM_LBUTTONDBLCLK);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(dialog) != FALSE; }, kWaitMs));
  EXPECT_EQ(test_support::FocusedControl(dialog), GetDlgItem(dialog, kUser));
  // Minimised, it goes back behind the tray.
  PostMessageW(dialog, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(dialog) == FALSE; }, kWaitMs));
  PostMessageW(dialog, kTrayNotify, kDialogIcon, WM_LBUTTONDBLCLK);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(dialog) != FALSE; }, kWaitMs));
  LogIn(dialog, servers_.Text("website_user"), servers_.Text("website_password"), true);
  EXPECT_FALSE(TrayIconExists(dialog, kDialogIcon)) << "gone with its dialog";

  HWND sheet = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] {
        sheet = test_support::FindAnyDialogWindow(application_);
        return sheet != nullptr && TrayIconExists(sheet, kWizardIcon);
      },
      kWaitMs))
      << test_support::TopLevelWindows() << ClientLog();
  ASSERT_TRUE(WaitForPage(sheet, kWelcome)) << ClientLog();
  EXPECT_FALSE(IsWindowVisible(sheet)) << "a background run keeps its wizard hidden";
  PostMessageW(sheet, kTrayNotify, kWizardIcon, WM_LBUTTONDBLCLK);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(sheet) != FALSE; }, kWaitMs));
  Photograph(sheet, "welcome_from_tray");
  // Minimising hides the wizard to the tray too.
  PostMessageW(sheet, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(sheet) == FALSE; }, kWaitMs));
  EXPECT_FALSE(IsIconic(sheet));
}

// The tray menu of a hidden dialog, opened with a right click: its last item, Exit, cancels
// the dialog at once.
TEST_F(CredentialsWindowTest, TheTrayMenusExitCancelsAHiddenDialog) {
  Publish(release_, "", "private/");
  StartClient("Background");
  HWND dialog = WaitForHiddenDialog();
  ASSERT_NE(dialog, nullptr);
  const auto shown = std::chrono::steady_clock::now();
  PostMessageW(dialog, kTrayNotify, kDialogIcon, WM_RBUTTONUP);
  HWND menu = nullptr;
  ASSERT_TRUE(WaitUntil(
      [&] {
        menu = FindWindowW(L"#32768", nullptr);
        return menu != nullptr && IsWindowVisible(menu);
      },
      kWaitMs))
      << test_support::TopLevelWindows();
  // Up from nothing chosen goes round to the last item.
  PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  ASSERT_TRUE(WaitForExit());
  EXPECT_LT(std::chrono::steady_clock::now() - shown, std::chrono::seconds(15))
      << "ended by Exit, not by its time-out";
  Find(ClientLog(), "Display of website authentication window will not occur. Terminating...");
  EXPECT_EQ(InstalledFile("login-app.dll"), "");
}

TEST_F(CredentialsWindowTest, ABackgroundChecksDialogGivesUpWhenNobodyOpensIt) {
  Publish(release_, "", "private/");
  StartClient("Background");
  HWND dialog = WaitForHiddenDialog();
  ASSERT_NE(dialog, nullptr);
  const auto shown = std::chrono::steady_clock::now();
  // The one long wait: the dialog's own 20 seconds.
  ASSERT_TRUE(WaitForExit(kWaitMs + 20000));
  const auto waited = std::chrono::steady_clock::now() - shown;
  EXPECT_GE(waited, std::chrono::seconds(18));
  const std::string log = ClientLog();
  Find(log, "Display of website authentication window will not occur. Terminating...");
  EXPECT_THAT(log, Not(HasSubstr("Remote version")));
  EXPECT_EQ(InstalledFile("login-app.dll"), "");
}

// The schedule page alone in its window (the Scheduler switch): photographed and cancelled.
TEST_F(CredentialsWindowTest, TheSchedulePageIsPhotographed) {
  Publish({}, "");
  StartClient("Scheduler");
  HWND sheet = WaitForWindow(application_);
  ASSERT_NE(sheet, nullptr);
  HWND page = nullptr;
  ASSERT_TRUE(
      WaitUntil([&] { return (page = test_support::CurrentPage(sheet)) != nullptr; }, kWaitMs));
  EXPECT_EQ(ControlText(page, 1027), "Daily");
  EXPECT_EQ(ControlText(page, 1032), "Never!");
  EXPECT_THAT(ControlText(page, 1037), HasSubstr("Set the schedule frequency"));
  // Nothing chosen yet: Finish shows, disabled, beside Cancel.
  EXPECT_TRUE(test_support::ControlVisible(sheet, 12325));
  EXPECT_FALSE(test_support::ControlEnabled(sheet, 12325));
  EXPECT_TRUE(test_support::ControlVisible(sheet, 2));
  // The sheet paints its buttons a moment after the page has come up.
  Sleep(500);
  Photograph(sheet, "schedule");
  test_support::ClickControl(sheet, 2);
  EXPECT_TRUE(WaitForExit());
}

}  // namespace
