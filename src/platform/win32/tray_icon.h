#pragma once

// The notification-area icon of one window (the wizard's sheet or a dialog), over
// Shell_NotifyIconW: added with its tooltip and balloon, switched to the version-3 behaviour,
// its menu shown on a right click, its menu's default command sent on a double click or a
// click on the balloon, added again when the shell's notification area comes back, deleted
// when the window goes. The owner hands every message to HandleMessage first.

#include <windows.h>

#include <shellapi.h>

#include "view/window_host.h"

namespace platform::win32 {

class TrayNotifyIcon {
 public:
  TrayNotifyIcon() = default;
  // Deletes the icon, the menu and the icon's picture.
  ~TrayNotifyIcon();
  TrayNotifyIcon(const TrayNotifyIcon&) = delete;
  TrayNotifyIcon& operator=(const TrayNotifyIcon&) = delete;

  // Adds the icon for `owner`, showing the client's small window icon, with the balloon of
  // `icon` when it has a text. False when the window has one already or the shell refused it;
  // then balloons are not shown, and the icon is tried again when the shell says its
  // notification area is (back) there.
  bool Create(HWND owner, const window_model::TrayIcon& icon);
  // Nothing when the icon was not added.
  void ShowBalloon(const window_model::Balloon& balloon);
  void Delete();
  [[nodiscard]] bool added() const { return added_; }
  [[nodiscard]] UINT callback_message() const { return data_.uCallbackMessage; }

  // Takes the owner's tray callback and "TaskbarCreated", and deletes the icon on WM_DESTROY.
  // True when the message is the tray's own and needs nothing more of the owner.
  bool HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);

  // The shell's "TaskbarCreated" message.
  [[nodiscard]] static UINT TaskbarCreatedMessage();

 private:
  bool Add();
  void ShowMenu();
  void SendDefaultCommand();

  NOTIFYICONDATAW data_{};
  HICON picture_ = nullptr;
  HMENU menu_ = nullptr;
  bool created_ = false;  // Create was called, until the owner goes
  bool added_ = false;    // the shell has the icon
};

}  // namespace platform::win32
