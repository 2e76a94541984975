// The Windows window host: the wizard as a Wizard97 property sheet and its dialog, built from the
// templates of resources/ (Common Controls 6 through the manifest), the controls addressed by
// their identifiers, timers, the tray icon, and Send and Post as window messages.

#include "view/window_host.h"

#include <windows.h>

#include <commctrl.h>

#include <string>

#include "platform/environment.h"
#include "platform/win32/tray_icon.h"
#include "platform/win32/wide.h"
#include "platform/win32/wizard_sheet.h"

namespace platform {
namespace {

using win32::FromWide;
using win32::ToWide;

HWND Handle(window_model::WindowId window) {
  return reinterpret_cast<HWND>(window);  // NOLINT(performance-no-int-to-ptr)
}

HWND Control(window_model::WindowId window, int32_t control) {
  return control == window_model::kWindowItself ? Handle(window)
                                                : GetDlgItem(Handle(window), control);
}

// Multi-line edit controls break lines only at CR LF.
std::wstring WithCrLf(const std::string& text) {
  std::wstring wide = ToWide(text);
  std::wstring out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] == L'\n' && (i == 0 || wide[i - 1] != L'\r'))
      out.push_back(L'\r');
    out.push_back(wide[i]);
  }
  return out;
}

RECT RectInParent(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Where nobody sees windows: a service's window station, or tests that ask for none.
std::string WindowlessReason() {
  if (EnvironmentValue("VELLORO_NO_WINDOWS").value_or("").starts_with("1"))
    return "windows are turned off by VELLORO_NO_WINDOWS";
  USEROBJECTFLAGS flags{};
  HWINSTA station = GetProcessWindowStation();
  if (station != nullptr &&
      GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof(flags), nullptr) &&
      (flags.dwFlags & WSF_VISIBLE) == 0) {
    return "the client runs in a window station nobody sees";
  }
  return {};
}

class SystemWindowHost final : public window_model::IWindowHost {
 public:
  SystemWindowHost() : windowless_reason_(WindowlessReason()) {
    INITCOMMONCONTROLSEX controls = {sizeof(controls),
                                     ICC_WIN95_CLASSES | ICC_LINK_CLASS | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
  }
  ~SystemWindowHost() override {
    if (title_font_ != nullptr)
      DeleteObject(title_font_);
  }
  SystemWindowHost(const SystemWindowHost&) = delete;
  SystemWindowHost& operator=(const SystemWindowHost&) = delete;

  [[nodiscard]] bool CanShowWindows() const override { return windowless_reason_.empty(); }
  [[nodiscard]] std::string NoWindowsReason() const override { return windowless_reason_; }

  int32_t RunWizard(const std::vector<window_model::WizardPage>& pages,
                    window_model::ISheetHandler& handler) override {
    return CanShowWindows() ? win32::RunSheet(pages, handler) : -1;
  }
  void EndWizard(window_model::WindowId sheet, int32_t result) override {
    win32::EndSheet(Handle(sheet), result);
  }
  void SelectPage(window_model::WindowId sheet, int32_t index) override {
    SendMessageW(Handle(sheet), PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
  void RemovePage(window_model::WindowId sheet, int32_t index) override {
    SendMessageW(Handle(sheet), PSM_REMOVEPAGE, static_cast<WPARAM>(index), 0);
  }
  void SetWizardButtons(window_model::WindowId sheet, uint32_t flags) override {
    // Sent, not posted as the system's macro does, so that what the page does next applies
    // to the buttons as they are then.
    SendMessageW(Handle(sheet), PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags));
  }
  void PressButton(window_model::WindowId sheet, int32_t button) override {
    PostMessageW(Handle(sheet), PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0);
  }
  int32_t RunDialog(window_model::WindowId owner, uint32_t template_id,
                    window_model::IDialogHandler& handler) override {
    return CanShowWindows() ? win32::RunModalDialog(Handle(owner), template_id, handler) : -1;
  }
  void EndDialog(window_model::WindowId dialog, int32_t result) override {
    ::EndDialog(Handle(dialog), result);
  }

  void SetText(window_model::WindowId window, int32_t control, const std::string& text) override {
    if (control == window_model::kWindowItself && win32::SetSheetCaption(Handle(window), text))
      return;
    SetWindowTextW(Control(window, control), WithCrLf(text).c_str());
  }
  [[nodiscard]] std::string GetText(window_model::WindowId window, int32_t control) const override {
    HWND handle = Control(window, control);
    const int length = handle == nullptr ? 0 : GetWindowTextLengthW(handle);
    if (length <= 0)
      return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(handle, text.data(), length + 1)));
    return FromWide(text);
  }
  void SetVisible(window_model::WindowId window, int32_t control, bool visible) override {
    ::ShowWindow(Control(window, control), visible ? SW_SHOW : SW_HIDE);
  }
  void SetEnabled(window_model::WindowId window, int32_t control, bool enabled) override {
    EnableWindow(Control(window, control), enabled ? TRUE : FALSE);
  }
  void SetChecked(window_model::WindowId window, int32_t control, bool checked) override {
    SendMessageW(Control(window, control), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  [[nodiscard]] bool IsChecked(window_model::WindowId window, int32_t control) const override {
    return SendMessageW(Control(window, control), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  void SetProgressRange(window_model::WindowId window, int32_t control, uint32_t maximum) override {
    SendMessageW(Control(window, control), PBM_SETRANGE32, 0, static_cast<LPARAM>(maximum));
  }
  void SetProgressPos(window_model::WindowId window, int32_t control, uint32_t position) override {
    SendMessageW(Control(window, control), PBM_SETPOS, static_cast<WPARAM>(position), 0);
  }
  void SetTitleFont(window_model::WindowId window, int32_t control) override {
    if (title_font_ == nullptr) {
      title_font_ =
          CreateFontW(20, 0, 0, 0, 600, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
    }
    SendMessageW(Control(window, control), WM_SETFONT, reinterpret_cast<WPARAM>(title_font_), TRUE);
  }
  void ExtendToBottom(window_model::WindowId window, int32_t control) override {
    HWND handle = Control(window, control);
    RECT client{};
    GetClientRect(Handle(window), &client);
    const RECT rect = RectInParent(handle);
    SetWindowPos(handle, nullptr, 0, 0, rect.right - rect.left, client.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void MoveToControl(window_model::WindowId window, int32_t control, int32_t other) override {
    const RECT rect = RectInParent(Control(window, other));
    SetWindowPos(Control(window, control), nullptr, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void MoveOutOfSight(window_model::WindowId window, int32_t control) override {
    SetWindowPos(Control(window, control), nullptr, -100, -100, 0, 0,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void ResetWindowMenu(window_model::WindowId window) override {
    GetSystemMenu(Handle(window), TRUE);
  }
  void EnableWindowMenuItem(window_model::WindowId window, uint32_t command,
                            bool enabled) override {
    EnableMenuItem(GetSystemMenu(Handle(window), FALSE), command,
                   MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
  }
  void SetIcons(window_model::WindowId window, uint32_t icon_id) override {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const auto load = [instance, icon_id](int width, int height) {
      return reinterpret_cast<LPARAM>(
          LoadImageW(instance, MAKEINTRESOURCEW(icon_id), IMAGE_ICON, width, height, LR_SHARED));
    };
    SendMessageW(Handle(window), WM_SETICON, ICON_BIG,
                 load(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)));
    SendMessageW(Handle(window), WM_SETICON, ICON_SMALL,
                 load(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)));
  }
  void PlaceWindow(window_model::WindowId window, bool topmost) override {
    UINT flags = SWP_NOSIZE | SWP_NOMOVE;
    if (MayShow(window))
      flags |= SWP_SHOWWINDOW;
    SetWindowPos(Handle(window), topmost ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0, flags);
  }
  void ShowWindow(window_model::WindowId window, int32_t show_command) override {
    // A dialog hides itself before the dialog box has shown it: it starts hidden.
    if (show_command == window_model::kSwHide && win32::HideDialogAtStart(Handle(window)))
      return;
    if (show_command == window_model::kSwHide || MayShow(window))
      ::ShowWindow(Handle(window), show_command);
  }
  [[nodiscard]] bool IsVisible(window_model::WindowId window) const override {
    return IsWindowVisible(Handle(window)) != FALSE;
  }
  [[nodiscard]] bool IsMinimized(window_model::WindowId window) const override {
    return IsIconic(Handle(window)) != FALSE;
  }
  void BringToForeground(window_model::WindowId window) override {
    SetForegroundWindow(Handle(window));
  }
  void SetLink(window_model::WindowId sheet, const std::string& label,
               const std::string& target) override {
    win32::SetSheetLink(Handle(sheet), label, target);
  }
  bool AddTrayIcon(window_model::WindowId window, const window_model::TrayIcon& icon) override {
    win32::TrayNotifyIcon* tray = TrayOf(window);
    return tray != nullptr && tray->Create(Handle(window), icon);
  }
  void ShowBalloon(window_model::WindowId window, const window_model::Balloon& balloon) override {
    if (win32::TrayNotifyIcon* tray = TrayOf(window); tray != nullptr)
      tray->ShowBalloon(balloon);
  }

  void SetTimer(window_model::WindowId window, uint32_t timer_id, uint32_t interval_ms) override {
    ::SetTimer(Handle(window), timer_id, interval_ms, nullptr);
  }
  void KillTimer(window_model::WindowId window, uint32_t timer_id) override {
    ::KillTimer(Handle(window), timer_id);
  }
  intptr_t Send(window_model::WindowId window, uint32_t message, uintptr_t wparam,
                intptr_t lparam) override {
    if (message == window_model::kWmQuit)
      return SendMessageW(Handle(window), win32::EndRunMessage(), 0, 0);
    return SendMessageW(Handle(window), message, wparam, lparam);
  }
  void Post(window_model::WindowId window, uint32_t message, uintptr_t wparam,
            intptr_t lparam) override {
    // WM_QUIT would end every message loop of the UI thread; this ends the window's run.
    if (message == window_model::kWmQuit)
      PostMessageW(Handle(window), win32::EndRunMessage(), 0, 0);
    else
      PostMessageW(Handle(window), message, wparam, lparam);
  }

 private:
  static win32::TrayNotifyIcon* TrayOf(window_model::WindowId window) {
    win32::TrayNotifyIcon* tray = win32::SheetTray(Handle(window));
    return tray != nullptr ? tray : win32::DialogTray(Handle(window));
  }
  static bool MayShow(window_model::WindowId window) {
    window_model::ISheetHandler* handler = win32::SheetHandlerOf(Handle(window));
    return handler == nullptr || handler->MayShow();
  }

  std::string windowless_reason_;
  HFONT title_font_ = nullptr;
};

}  // namespace

std::unique_ptr<window_model::IWindowHost> CreateSystemWindowHost(const support::Clock& clock) {
  return std::make_unique<SystemWindowHost>();
}

}  // namespace platform
