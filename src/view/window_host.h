#pragma once

// The view of the client's user interface: the windows that the presenters of ui/ drive (a
// wizard sheet with its pages, a modal dialog over it, the tray icon), told what to show by
// window and control identifier. Every number is the system's own, on every target: dialog
// templates and control identifiers of resources/ (window_templates.h), PSWIZB_ and PSBTN_
// values, SW_ and SC_ values, window message values. A host implements it: property sheets and
// dialogs on Windows, a terminal on Linux, a script in the tests.
//
// Windows. A window is known by its WindowId (on Windows its HWND), which the host hands to the
// window's handler when it creates the window: the sheet's in OnCreated, a page's in its first
// OnInitDialog (pages are created when they are first shown, as a property sheet does), a
// dialog's in its OnInitDialog. A window's controls exist from then until its run ends.
//
// The sheet behaves as a Wizard97 property sheet: Next shows the page after the current one,
// Back the one before, Finish ends the run with 1; a page shows for the first time with
// OnInitDialog then OnSetActive, later only with OnSetActive. The Cancel button, Escape and
// the window's close box reach the sheet's handler as the command IDCANCEL; when the handler
// leaves it (OnCommand returns false), the run ends with 0.
//
// Threads. A run (RunWizard, RunDialog) keeps its windows on one thread, the UI thread, and calls
// the handlers there only; a run started on another thread while one is going on is shown from
// the UI thread over it (on Windows it may own a thread of its own). The presenters call the
// other operations on the UI thread, from inside a handler. A worker thread reaches the UI only
// through Send, which returns once the handler has returned, and Post, which returns at once.
// A message for a window that does not exist (its run has not started or has ended) is
// dropped, and Send then returns 0, as SendMessage does for a window that is gone.
//
// Timers are measured on the process's clock, which the host is given, so tests never wait.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace support {
class Clock;
}

namespace window_model {

// The window's HWND on Windows; a number of the host's elsewhere. 0 is no window.
using WindowId = intptr_t;

// Wizard buttons to enable (PSM_SETWIZBUTTONS). PSWIZB_FINISH shows Finish in place of Next.
inline constexpr uint32_t kPswizbBack = 0x1;
inline constexpr uint32_t kPswizbNext = 0x2;
inline constexpr uint32_t kPswizbFinish = 0x4;
inline constexpr uint32_t kPswizbDisabledFinish = 0x8;

// Buttons to press (PSM_PRESSBUTTON).
inline constexpr int32_t kPsbtnBack = 0;
inline constexpr int32_t kPsbtnNext = 1;
inline constexpr int32_t kPsbtnFinish = 2;
inline constexpr int32_t kPsbtnCancel = 5;

// The sheet's own buttons, as controls of the sheet window, and the dialog commands.
inline constexpr int32_t kIdBack = 12323;
inline constexpr int32_t kIdNext = 12324;
inline constexpr int32_t kIdFinish = 12325;
inline constexpr int32_t kIdOk = 1;
inline constexpr int32_t kIdCancel = 2;
inline constexpr int32_t kIdClose = 8;
// The control identifier that stands for the window itself: its caption.
inline constexpr int32_t kWindowItself = 0;

// Page flags (PROPSHEETPAGE dwFlags).
inline constexpr uint32_t kPspHideHeader = 0x800;

// Show commands.
inline constexpr int32_t kSwHide = 0;
inline constexpr int32_t kSwShow = 5;
inline constexpr int32_t kSwRestore = 9;

// Window menu commands.
inline constexpr uint32_t kScClose = 0xF060;
inline constexpr uint32_t kScMinimize = 0xF020;

// Window messages the hosts know. A WM_COMMAND sent or posted to a window reaches its handler's
// OnCommand with the low word of wParam; WM_QUIT ends the run the window belongs to.
inline constexpr uint32_t kWmQuit = 0x0012;
inline constexpr uint32_t kWmCommand = 0x0111;
inline constexpr uint32_t kWmApp = 0x8000;

// The notification-area icon and its balloons.
enum class BalloonIcon : int32_t {
  kWarning = 0,
  kError = 1,
  kInformation = 2,
  kNone = 3,
  kUser = 4
};

struct Balloon {
  std::string text;   // at most 255 characters
  std::string title;  // at most 63
  BalloonIcon icon = BalloonIcon::kNone;
  uint32_t timeout_ms = 0;
  bool no_sound = false;
};

struct TrayIcon {
  uint32_t icon_id = 0;  // also the icon's identifier in its notifications
  std::string tooltip;   // at most 127 characters
  Balloon balloon;
  // The notifications arrive at the sheet's OnMessage with this message; the menu's commands
  // at its OnCommand.
  uint32_t callback_message = 0;
  uint32_t menu_id = 0;
};

// What the sheet's window tells its presenter. All on the UI thread.
class ISheetHandler {
 public:
  virtual ~ISheetHandler() = default;
  // The sheet exists (PSCB_INITIALIZED); no page has been shown yet.
  virtual void OnCreated(WindowId sheet) = 0;
  // A command for the sheet (WM_COMMAND): IDCANCEL from its Cancel button, Escape or the close
  // box, a tray menu command, or one sent to it. True when handled; false leaves it to the
  // sheet (IDCANCEL then ends the run).
  virtual bool OnCommand(int32_t command) = 0;
  // A window menu command (WM_SYSCOMMAND, SC_ values). True when handled; false leaves it to
  // the window.
  virtual bool OnSysCommand(uint32_t command) = 0;
  virtual void OnTimer(uint32_t timer_id) = 0;
  // A message sent or posted to the sheet (WM_APP and above, the tray's callback message).
  virtual intptr_t OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
  // Asked whenever the window would be shown: false keeps it hidden.
  [[nodiscard]] virtual bool MayShow() = 0;
};

// What a page of the sheet tells its presenter. All on the UI thread.
class IPageHandler {
 public:
  virtual ~IPageHandler() = default;
  // The page's window was created, the first time it is shown (WM_INITDIALOG).
  virtual void OnInitDialog(WindowId page, WindowId sheet) = 0;
  // The page becomes the current one (PSN_SETACTIVE).
  virtual void OnSetActive() = 0;
  // A button, check box or radio button of the page was clicked (the host has already changed
  // the state of an automatic check box or radio button).
  virtual void OnCommand(int32_t control) = 0;
  virtual void OnTimer(uint32_t timer_id) = 0;
  // A message sent or posted to the page (WM_APP and above).
  virtual intptr_t OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
};

// What a modal dialog tells its presenter. All on the UI thread.
class IDialogHandler {
 public:
  virtual ~IDialogHandler() = default;
  virtual void OnInitDialog(WindowId dialog) = 0;
  // IDOK, IDCANCEL (also Escape and the close box) or a click on a control.
  virtual void OnCommand(int32_t control) = 0;
  // A timer of the dialog (SetTimer).
  virtual void OnTimer(uint32_t timer_id) {}
  // A window menu command (SC_ values). True when handled; false leaves it to the window.
  virtual bool OnSysCommand(uint32_t command) { return false; }
};

struct WizardPage {
  uint32_t template_id = 0;  // the dialog template of resources/
  uint32_t flags = 0;        // kPspHideHeader
  // The header's title and subtitle, when the page shows the header.
  std::string header_title;
  std::string header_subtitle;
  IPageHandler* handler = nullptr;
};

class IWindowHost {
 public:
  virtual ~IWindowHost() = default;

  // False where nobody can be shown a window (no display, no terminal); the runs then return
  // -1 at once.
  [[nodiscard]] virtual bool CanShowWindows() const = 0;
  // Why not, for the log; empty when windows can be shown.
  [[nodiscard]] virtual std::string NoWindowsReason() const = 0;

  // Runs the wizard modally: a Wizard97 sheet with these pages in this order, the first one
  // current. Returns the result EndWizard gave, 1 after Finish, 0 after a cancel or WM_QUIT,
  // -1 when it could not be shown.
  virtual int32_t RunWizard(const std::vector<WizardPage>& pages, ISheetHandler& handler) = 0;
  virtual void EndWizard(WindowId sheet, int32_t result) = 0;
  // PSM_SETCURSEL and PSM_REMOVEPAGE, by the page's index in the sheet as it is now.
  virtual void SelectPage(WindowId sheet, int32_t index) = 0;
  virtual void RemovePage(WindowId sheet, int32_t index) = 0;
  // PSM_SETWIZBUTTONS: enables the buttons given and disables the others of Back and Next;
  // with PSWIZB_FINISH or PSWIZB_DISABLEDFINISH, Finish shows in place of Next, else Next
  // shows. The visibility of Back is left as it is.
  virtual void SetWizardButtons(WindowId sheet, uint32_t flags) = 0;
  // PSM_PRESSBUTTON: as if the user pressed it.
  virtual void PressButton(WindowId sheet, int32_t button) = 0;

  // Runs a dialog template modally, centred over `owner` (over the screen's work area without
  // one), the focus on its first control that takes it. A dialog that its OnInitDialog hides
  // (ShowWindow SW_HIDE) starts hidden. Returns the result of EndDialog, or -1 when it could
  // not be shown.
  virtual int32_t RunDialog(WindowId owner, uint32_t template_id, IDialogHandler& handler) = 0;
  virtual void EndDialog(WindowId dialog, int32_t result) = 0;

  // Controls of a window by identifier; kWindowItself is the window's caption. The sheet's
  // buttons are controls of the sheet (kIdBack, kIdNext, kIdFinish, kIdCancel).
  virtual void SetText(WindowId window, int32_t control, const std::string& text) = 0;
  [[nodiscard]] virtual std::string GetText(WindowId window, int32_t control) const = 0;
  virtual void SetVisible(WindowId window, int32_t control, bool visible) = 0;
  virtual void SetEnabled(WindowId window, int32_t control, bool enabled) = 0;
  virtual void SetChecked(WindowId window, int32_t control, bool checked) = 0;
  [[nodiscard]] virtual bool IsChecked(WindowId window, int32_t control) const = 0;
  // PBM_SETRANGE32 (from 0) and PBM_SETPOS.
  virtual void SetProgressRange(WindowId window, int32_t control, uint32_t maximum) = 0;
  virtual void SetProgressPos(WindowId window, int32_t control, uint32_t position) = 0;
  // The title font: Tahoma, height 20, weight 600.
  virtual void SetTitleFont(WindowId window, int32_t control) = 0;
  // Stretches the control down to the bottom of its window.
  virtual void ExtendToBottom(WindowId window, int32_t control) = 0;
  // Puts the control where `other` is.
  virtual void MoveToControl(WindowId window, int32_t control, int32_t other) = 0;
  // Moves the control out of sight (position -100, -100, size 0 x 0).
  virtual void MoveOutOfSight(WindowId window, int32_t control) = 0;

  // The window menu: back to its default (GetSystemMenu with revert), or one item greyed.
  virtual void ResetWindowMenu(WindowId window) = 0;
  virtual void EnableWindowMenuItem(WindowId window, uint32_t command, bool enabled) = 0;
  // The window's big and small icons, from an icon resource.
  virtual void SetIcons(WindowId window, uint32_t icon_id) = 0;
  // SetWindowPos HWND_TOPMOST or HWND_TOP, not moved nor sized, shown (subject to MayShow).
  virtual void PlaceWindow(WindowId window, bool topmost) = 0;
  virtual void ShowWindow(WindowId window, int32_t show_command) = 0;
  [[nodiscard]] virtual bool IsVisible(WindowId window) const = 0;
  [[nodiscard]] virtual bool IsMinimized(WindowId window) const = 0;
  virtual void BringToForeground(WindowId window) = 0;
  // The link in the sheet's button row: `label` (empty hides it) opens `target` when clicked.
  virtual void SetLink(WindowId sheet, const std::string& label, const std::string& target) = 0;

  // The tray icon of a window, removed when the window goes. False when it was not added.
  virtual bool AddTrayIcon(WindowId window, const TrayIcon& icon) = 0;
  // Does nothing when the window has no tray icon.
  virtual void ShowBalloon(WindowId window, const Balloon& balloon) = 0;
  // A balloon's message for a run without a window to carry a tray icon (a background check
  // that cannot show the wizard): shown where the system has notifications of their own (the
  // Linux desktop's); false where not, as on Windows, whose balloons need a window's icon.
  virtual bool ShowNotification(const Balloon& balloon) { return false; }

  // WM_TIMER for the window's handler every `interval_ms`, until killed or the window goes.
  virtual void SetTimer(WindowId window, uint32_t timer_id, uint32_t interval_ms) = 0;
  virtual void KillTimer(WindowId window, uint32_t timer_id) = 0;

  // From any thread: the message reaches the window's handler on the UI thread.
  virtual intptr_t Send(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
  virtual void Post(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
};

// A host that shows nothing: every run returns -1 at once, messages are dropped, the controls
// keep no state. For where windows cannot be had, said by `reason`.
class NoWindowHost final : public IWindowHost {
 public:
  explicit NoWindowHost(std::string reason) : reason_(std::move(reason)) {}

  [[nodiscard]] bool CanShowWindows() const override { return false; }
  [[nodiscard]] std::string NoWindowsReason() const override { return reason_; }
  int32_t RunWizard(const std::vector<WizardPage>& pages, ISheetHandler& handler) override {
    return -1;
  }
  void EndWizard(WindowId sheet, int32_t result) override {}
  void SelectPage(WindowId sheet, int32_t index) override {}
  void RemovePage(WindowId sheet, int32_t index) override {}
  void SetWizardButtons(WindowId sheet, uint32_t flags) override {}
  void PressButton(WindowId sheet, int32_t button) override {}
  int32_t RunDialog(WindowId owner, uint32_t template_id, IDialogHandler& handler) override {
    return -1;
  }
  void EndDialog(WindowId dialog, int32_t result) override {}
  void SetText(WindowId window, int32_t control, const std::string& text) override {}
  [[nodiscard]] std::string GetText(WindowId window, int32_t control) const override { return {}; }
  void SetVisible(WindowId window, int32_t control, bool visible) override {}
  void SetEnabled(WindowId window, int32_t control, bool enabled) override {}
  void SetChecked(WindowId window, int32_t control, bool checked) override {}
  [[nodiscard]] bool IsChecked(WindowId window, int32_t control) const override { return false; }
  void SetProgressRange(WindowId window, int32_t control, uint32_t maximum) override {}
  void SetProgressPos(WindowId window, int32_t control, uint32_t position) override {}
  void SetTitleFont(WindowId window, int32_t control) override {}
  void ExtendToBottom(WindowId window, int32_t control) override {}
  void MoveToControl(WindowId window, int32_t control, int32_t other) override {}
  void MoveOutOfSight(WindowId window, int32_t control) override {}
  void ResetWindowMenu(WindowId window) override {}
  void EnableWindowMenuItem(WindowId window, uint32_t command, bool enabled) override {}
  void SetIcons(WindowId window, uint32_t icon_id) override {}
  void PlaceWindow(WindowId window, bool topmost) override {}
  void ShowWindow(WindowId window, int32_t show_command) override {}
  [[nodiscard]] bool IsVisible(WindowId window) const override { return false; }
  [[nodiscard]] bool IsMinimized(WindowId window) const override { return false; }
  void BringToForeground(WindowId window) override {}
  void SetLink(WindowId sheet, const std::string& label, const std::string& target) override {}
  bool AddTrayIcon(WindowId window, const TrayIcon& icon) override { return false; }
  void ShowBalloon(WindowId window, const Balloon& balloon) override {}
  void SetTimer(WindowId window, uint32_t timer_id, uint32_t interval_ms) override {}
  void KillTimer(WindowId window, uint32_t timer_id) override {}
  intptr_t Send(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) override {
    return 0;
  }
  void Post(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) override {}

 private:
  std::string reason_;
};

}  // namespace window_model
