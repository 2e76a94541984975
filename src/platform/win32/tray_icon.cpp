#include "platform/win32/tray_icon.h"

#include <iterator>

#include "platform/win32/wide.h"
#include "view/window_templates.h"

namespace platform::win32 {
namespace {

template <size_t N>
void CopyText(wchar_t (&field)[N], const std::string& text) {
  lstrcpynW(field, ToWide(text).c_str(), static_cast<int>(N));
}

DWORD BalloonFlags(const window_model::Balloon& balloon) {
  constexpr DWORD kFlags[] = {NIIF_WARNING, NIIF_ERROR, NIIF_INFO, NIIF_NONE, NIIF_USER};
  const auto kind = static_cast<size_t>(balloon.icon);
  DWORD flags = kind < std::size(kFlags) ? kFlags[kind] : NIIF_NONE;
  if (balloon.no_sound)
    flags |= NIIF_NOSOUND;
  return flags;
}

void SetBalloon(NOTIFYICONDATAW& data, const window_model::Balloon& balloon, HICON picture) {
  CopyText(data.szInfo, balloon.text);
  CopyText(data.szInfoTitle, balloon.title);
  data.uTimeout = balloon.timeout_ms;
  data.dwInfoFlags = BalloonFlags(balloon);
  // A user icon is the tray's own picture.
  data.hBalloonIcon = balloon.icon == window_model::BalloonIcon::kUser ? picture : nullptr;
}

}  // namespace

TrayNotifyIcon::~TrayNotifyIcon() {
  Delete();
  if (menu_ != nullptr)
    DestroyMenu(menu_);
  if (picture_ != nullptr)
    DestroyIcon(picture_);
}

UINT TrayNotifyIcon::TaskbarCreatedMessage() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

bool TrayNotifyIcon::Create(HWND owner, const window_model::TrayIcon& icon) {
  if (created_ || owner == nullptr)
    return false;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (menu_ == nullptr && icon.menu_id != 0) {
    menu_ = LoadMenuW(instance, MAKEINTRESOURCEW(icon.menu_id));
    if (HMENU popup = menu_ == nullptr ? nullptr : GetSubMenu(menu_, 0); popup != nullptr)
      SetMenuDefaultItem(popup, 0, TRUE);
  }
  if (picture_ == nullptr) {
    // The client's small window icon; a copy of our own, as the shared one is the system's.
    auto* shared = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(window_model::kIconWindow), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    picture_ = shared == nullptr ? nullptr : CopyIcon(shared);
  }
  data_ = NOTIFYICONDATAW{};
  data_.cbSize = sizeof(data_);
  data_.hWnd = owner;
  data_.uID = icon.icon_id;
  data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
  data_.uCallbackMessage = icon.callback_message;
  data_.hIcon = picture_;
  CopyText(data_.szTip, icon.tooltip);
  SetBalloon(data_, icon.balloon, picture_);
  created_ = true;
  if (!Add())
    return false;
  // Shown once: an icon added again after the shell came back brings no balloon.
  data_.szInfo[0] = L'\0';
  data_.szInfoTitle[0] = L'\0';
  return true;
}

bool TrayNotifyIcon::Add() {
  if (!Shell_NotifyIconW(NIM_ADD, &data_))
    return false;
  added_ = true;
  NOTIFYICONDATAW version = data_;
  version.uFlags = 0;
  version.uVersion = NOTIFYICON_VERSION;
  (void)Shell_NotifyIconW(NIM_SETVERSION, &version);
  return true;
}

void TrayNotifyIcon::ShowBalloon(const window_model::Balloon& balloon) {
  if (!added_)
    return;
  NOTIFYICONDATAW data = data_;
  data.uFlags = NIF_INFO;
  SetBalloon(data, balloon, picture_);
  (void)Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TrayNotifyIcon::Delete() {
  if (!added_)
    return;
  NOTIFYICONDATAW data = data_;
  data.uFlags = 0;
  (void)Shell_NotifyIconW(NIM_DELETE, &data);
  added_ = false;
}

void TrayNotifyIcon::ShowMenu() {
  HMENU popup = menu_ == nullptr ? nullptr : GetSubMenu(menu_, 0);
  if (popup == nullptr)
    return;
  POINT at{};
  GetCursorPos(&at);
  // The menu closes when the user clicks elsewhere only while its window is in front; the
  // chosen command reaches the owner as WM_COMMAND.
  SetForegroundWindow(data_.hWnd);
  (void)TrackPopupMenu(popup, TPM_LEFTBUTTON, at.x, at.y, 0, data_.hWnd, nullptr);
  PostMessageW(data_.hWnd, WM_NULL, 0, 0);
}

void TrayNotifyIcon::SendDefaultCommand() {
  HMENU popup = menu_ == nullptr ? nullptr : GetSubMenu(menu_, 0);
  const UINT command = popup == nullptr ? static_cast<UINT>(-1) : GetMenuDefaultItem(popup, 0, 0);
  SetForegroundWindow(data_.hWnd);
  if (command != static_cast<UINT>(-1))
    SendMessageW(data_.hWnd, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

bool TrayNotifyIcon::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    Delete();
    created_ = false;
    return false;
  }
  if (message == TaskbarCreatedMessage()) {
    // Also where the shell was not there yet when the icon was first added.
    if (created_) {
      Delete();
      (void)Add();
    }
    return true;
  }
  if (!added_ || message != data_.uCallbackMessage || wparam != data_.uID)
    return false;
  switch (LOWORD(lparam)) {
    case WM_RBUTTONUP:
      ShowMenu();
      break;
    case WM_LBUTTONDBLCLK:
    case NIN_BALLOONUSERCLICK:
      SendDefaultCommand();
      break;
    default:
      break;
  }
  return true;
}

}  // namespace platform::win32
