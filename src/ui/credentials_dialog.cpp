#include "ui/credentials_dialog.h"

#include "config/client_configuration.h"
#include "log/client_log.h"
#include "platform/window_templates.h"
#include "support/clock.h"
#include "ui/wizard_messages.h"

namespace ui {
namespace {

constexpr int kOwnerLooks = 4;
constexpr uint32_t kOwnerWaitMs = 500;
constexpr uint32_t kBalloonTimeout = 10;

}  // namespace

int32_t Credentials::Run(platform::WindowId owner) {
  owner_ = owner;
  return parts_.view.RunDialog(owner, platform::kTemplateCredentials, *this);
}

void Credentials::OnInitDialog(platform::WindowId dialog) {
  dialog_ = dialog;
  platform::IWindowHost& view = parts_.view;
  const bool proxy = kind_ == transport::CredentialsKind::kProxy;
  view.SetText(dialog_, platform::kWindowItself,
               proxy ? "Proxy username/password" : "Website username/password");
  view.SetText(
      dialog_, platform::kIdCredentialsPrompt,
      proxy ? "Enter your proxy logon credentials:" : "Enter your website logon credentials:");
  view.SetText(dialog_, platform::kIdCredentialsUser, user_name_);
  view.SetText(dialog_, platform::kIdCredentialsPassword, password_);
  view.SetChecked(dialog_, platform::kIdCredentialsRemember, remember_ != 0);
  if (owner_ == 0) {
    const config::ClientConfiguration& record = parts_.configuration;
    const std::string application = config::SlotText(record.application_name);
    platform::TrayIcon icon;
    icon.icon_id = platform::kIconWindow;
    icon.tooltip = config::SlotText(record.company_name) + " " + application;
    icon.balloon = {"You need to enter your credentials to check for application updates",
                    application, platform::BalloonIcon::kInformation, kBalloonTimeout, true};
    icon.callback_message = kWmuTrayNotify;
    icon.menu_id = platform::kIconTray;
    (void)view.AddTrayIcon(dialog_, icon);
    started_hidden_ = 1;
    // Nobody asked for this window: it waits behind the tray until the user opens it.
    view.ShowWindow(dialog_, platform::kSwHide);
  }
  view.SetTimer(dialog_, kIdtCredentials, kCredentialsTimeoutMs);
}

void Credentials::OnCommand(int32_t control) {
  platform::IWindowHost& view = parts_.view;
  if (control == platform::kIdOk) {
    user_name_ = view.GetText(dialog_, platform::kIdCredentialsUser);
    password_ = view.GetText(dialog_, platform::kIdCredentialsPassword);
    remember_ = view.IsChecked(dialog_, platform::kIdCredentialsRemember) ? 1 : 0;
    view.EndDialog(dialog_, 1);
  } else if (control == platform::kIdCancel) {
    view.EndDialog(dialog_, 2);
  } else if (control == kIdTrayOpen) {
    Open();
  }
}

void Credentials::OnTimer(uint32_t timer_id) {
  if (timer_id != kIdtCredentials || parts_.view.IsVisible(dialog_))
    return;
  parts_.view.KillTimer(dialog_, kIdtCredentials);
  parts_.view.EndDialog(dialog_, 2);
}

bool Credentials::OnSysCommand(uint32_t command) {
  if (command != platform::kScMinimize)
    return false;
  // Reachable from the tray; the next timer tick gives up while it stays hidden.
  parts_.view.ShowWindow(dialog_, platform::kSwHide);
  return true;
}

void Credentials::Open() {
  platform::IWindowHost& view = parts_.view;
  if (!view.IsVisible(dialog_))
    view.ShowWindow(dialog_, platform::kSwShow);
  else if (view.IsMinimized(dialog_))
    view.ShowWindow(dialog_, platform::kSwRestore);
  view.BringToForeground(dialog_);
}

transport::CredentialsAnswer CredentialsPrompt::Show(transport::CredentialsKind kind) {
  if (!parts_.view.CanShowWindows()) {
    parts_.log.LogLine("The credentials dialog cannot be shown: " + parts_.view.NoWindowsReason());
    return {transport::CredentialsDialogResult::kFailed, {}, {}, false};
  }
  platform::WindowId owner = parts_.shared.main_window.load();
  for (int look = 0; owner == 0 && look < kOwnerLooks; ++look) {
    parts_.clock.Sleep(kOwnerWaitMs);
    owner = parts_.shared.main_window.load();
  }
  Credentials dialog(parts_, kind);
  transport::CredentialsAnswer answer;
  const int32_t result = dialog.Run(owner);
  answer.result = result == 1   ? transport::CredentialsDialogResult::kOk
                  : result == 2 ? transport::CredentialsDialogResult::kCancel
                                : transport::CredentialsDialogResult::kFailed;
  if (answer.result == transport::CredentialsDialogResult::kOk) {
    answer.user_name = dialog.user_name();
    answer.password = dialog.password();
    answer.remember = dialog.remember() != 0;
  }
  return answer;
}

}  // namespace ui
