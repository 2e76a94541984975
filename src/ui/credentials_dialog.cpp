#include "ui/credentials_dialog.h"

#include "config/client_configuration.h"
#include "log/client_log.h"
#include "support/clock.h"
#include "ui/wizard_messages.h"
#include "view/window_templates.h"

namespace ui {
namespace {

constexpr int kOwnerLooks = 4;
constexpr uint32_t kOwnerWaitMs = 500;
constexpr uint32_t kBalloonTimeout = 10;

}  // namespace

int32_t Credentials::Run(window_model::WindowId owner) {
  owner_ = owner;
  return parts_.view.RunDialog(owner, window_model::kTemplateCredentials, *this);
}

void Credentials::OnInitDialog(window_model::WindowId dialog) {
  dialog_ = dialog;
  window_model::IWindowHost& view = parts_.view;
  const bool proxy = kind_ == transport::CredentialsKind::kProxy;
  view.SetText(dialog_, window_model::kWindowItself,
               proxy ? "Proxy username/password" : "Website username/password");
  view.SetText(
      dialog_, window_model::kIdCredentialsPrompt,
      proxy ? "Enter your proxy logon credentials:" : "Enter your website logon credentials:");
  view.SetText(dialog_, window_model::kIdCredentialsUser, user_name_);
  view.SetText(dialog_, window_model::kIdCredentialsPassword, password_);
  view.SetChecked(dialog_, window_model::kIdCredentialsRemember, remember_ != 0);
  if (owner_ == 0) {
    const config::ClientConfiguration& record = parts_.configuration;
    const std::string application = config::SlotText(record.application_name);
    window_model::TrayIcon icon;
    icon.icon_id = window_model::kIconWindow;
    icon.tooltip = config::SlotText(record.company_name) + " " + application;
    icon.balloon = {"You need to enter your credentials to check for application updates",
                    application, window_model::BalloonIcon::kInformation, kBalloonTimeout, true};
    icon.callback_message = kWmuTrayNotify;
    icon.menu_id = window_model::kIconTray;
    (void)view.AddTrayIcon(dialog_, icon);
    started_hidden_ = 1;
    // Nobody asked for this window: it waits behind the tray until the user opens it.
    view.ShowWindow(dialog_, window_model::kSwHide);
  }
  view.SetTimer(dialog_, kIdtCredentials, kCredentialsTimeoutMs);
}

void Credentials::OnCommand(int32_t control) {
  window_model::IWindowHost& view = parts_.view;
  if (control == window_model::kIdOk) {
    user_name_ = view.GetText(dialog_, window_model::kIdCredentialsUser);
    password_ = view.GetText(dialog_, window_model::kIdCredentialsPassword);
    remember_ = view.IsChecked(dialog_, window_model::kIdCredentialsRemember) ? 1 : 0;
    view.EndDialog(dialog_, 1);
  } else if (control == window_model::kIdCancel) {
    view.EndDialog(dialog_, 2);
  } else if (control == kIdTrayOpen) {
    Open();
  }
}

void Credentials::OnTimer(uint32_t timer_id) {
  // A visible dialog ignores the tick but keeps the timer running. One hidden 15 seconds into a
  // period therefore ends about 5 seconds later, not after a full 20.
  if (timer_id != kIdtCredentials || parts_.view.IsVisible(dialog_))
    return;
  // Stopped first so that no further tick tries to end the dialog again.
  parts_.view.KillTimer(dialog_, kIdtCredentials);
  parts_.view.EndDialog(dialog_, 2);
}

bool Credentials::OnSysCommand(uint32_t command) {
  if (command != window_model::kScMinimize)
    return false;
  // Reachable from the tray; the next timer tick gives up while it stays hidden.
  parts_.view.ShowWindow(dialog_, window_model::kSwHide);
  return true;
}

void Credentials::Open() {
  window_model::IWindowHost& view = parts_.view;
  if (!view.IsVisible(dialog_))
    view.ShowWindow(dialog_, window_model::kSwShow);
  else if (view.IsMinimized(dialog_))
    view.ShowWindow(dialog_, window_model::kSwRestore);
  view.BringToForeground(dialog_);
}

transport::CredentialsAnswer CredentialsPrompt::Show(transport::CredentialsKind kind) {
  if (!parts_.view.CanShowWindows()) {
    parts_.log.LogLine("The credentials dialog cannot be shown: " + parts_.view.NoWindowsReason());
    return {transport::CredentialsDialogResult::kFailed, {}, {}, false};
  }
  window_model::WindowId owner = parts_.shared.main_window.load();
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
