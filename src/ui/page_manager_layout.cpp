#include "ui/page_manager_layout.h"

#include "config/client_configuration.h"
#include "log/client_log.h"
#include "session/run_context.h"
#include "session/screen_texts.h"
#include "ui/wizard_messages.h"
#include "view/window_templates.h"

namespace ui {
namespace {

constexpr uint32_t kBalloonTimeoutMs = 30000;

std::string Tooltip(const config::ClientConfiguration& record) {
  return config::SlotText(record.company_name) + " " + config::SlotText(record.application_name);
}

void LogBalloon(clientlog::ClientLog& log, const window_model::Balloon& balloon) {
  log.LogPair("Tray balloon", balloon.title + ": " + balloon.text);
}

window_model::Balloon UpdateAvailableBalloon(const WizardParts& parts) {
  return {parts.screen_texts.GetString(session::kIdsUpdateAvailableBalloon),
          config::SlotText(parts.configuration.application_name), window_model::BalloonIcon::kUser,
          kBalloonTimeoutMs, false};
}

}  // namespace

void AnnounceUpdateWithoutWindow(const WizardParts& parts) {
  parts.log.LogPair("No tray icon; its tooltip", Tooltip(parts.configuration));
  const window_model::Balloon balloon = UpdateAvailableBalloon(parts);
  LogBalloon(parts.log, balloon);
  (void)parts.view.ShowNotification(balloon);
}

PageManagerLayout::PageManagerLayout(const WizardParts& parts) : parts_(parts) {
  keep_hidden_ =
      parts_.run_context.run_mode == session::RunMode::kCheckBackground && !SchedulerAfterwards()
          ? 1
          : 0;
}

// The exchange clears the shared owner only while it still names this window, so another window
// registered since then stays in place.
PageManagerLayout::~PageManagerLayout() {
  // The window is gone with its run: no dialog may take it as its owner any more.
  intptr_t own = sheet_;
  (void)parts_.shared.main_window.compare_exchange_strong(own, 0);
}

bool PageManagerLayout::SchedulerAfterwards() const {
  return parts_.run_context.scheduler_afterwards != 0;
}

void PageManagerLayout::OnCreated(window_model::WindowId sheet) {
  sheet_ = sheet;
  parts_.view.SetText(sheet_, window_model::kWindowItself,
                      parts_.screen_texts.GetString(session::kIdsApplicationName));
  if (CriticalAtCreation()) {
    parts_.log.LogLine("Critical update: disabling close buttons");
    parts_.view.EnableWindowMenuItem(sheet_, window_model::kScClose, false);
    parts_.view.SetEnabled(sheet_, window_model::kIdCancel, false);
  }
  parts_.view.SetTimer(sheet_, kIdtShowWizard, kShowWizardMs);
}

void PageManagerLayout::OnPageReady(window_model::WindowId page) {
  const config::ClientConfiguration& record = parts_.configuration;
  const std::string application = config::SlotText(record.application_name);
  if (icons_set_ == 0 && !SchedulerAfterwards()) {
    icons_set_ = 1;
    parts_.view.SetIcons(sheet_, window_model::kIconWindow);
    window_model::TrayIcon icon;
    icon.icon_id = window_model::kIconTray;
    icon.tooltip = Tooltip(record);
    icon.balloon = {{}, {}, window_model::BalloonIcon::kNone, kBalloonTimeoutMs, true};
    icon.callback_message = kWmuTrayNotify;
    icon.menu_id = window_model::kIconTray;
    tray_added_ = parts_.view.AddTrayIcon(sheet_, icon);
    if (!tray_added_)
      parts_.log.LogPair("No tray icon; its tooltip", icon.tooltip);
    if (parts_.run_context.run_mode == session::RunMode::kCheckBackground) {
      const window_model::Balloon balloon = UpdateAvailableBalloon(parts_);
      TrayBalloon(balloon.text, balloon.timeout_ms, balloon.no_sound);
    }
  }
  if (placed_ == 0) {
    placed_ = 1;
    parts_.view.PlaceWindow(sheet_, record.always_on_top != 0);
  }
  parts_.view.SetLink(sheet_, parts_.screen_texts.GetString(session::kIdsVisitCompany),
                      config::SlotText(record.company_url));
  parts_.shared.main_window = sheet_;
}

void PageManagerLayout::TrayBalloon(const std::string& text, uint32_t timeout_ms, bool no_sound) {
  const window_model::Balloon balloon = {text,
                                         config::SlotText(parts_.configuration.application_name),
                                         window_model::BalloonIcon::kUser, timeout_ms, no_sound};
  if (!tray_added_)
    LogBalloon(parts_.log, balloon);
  parts_.view.ShowBalloon(sheet_, balloon);
}

bool PageManagerLayout::OnCommand(int32_t command) {
  if (command == kIdTrayOpen) {
    Open();
    return true;
  }
  if (command == kIdTraySchedule) {
    TrayBalloon(
        "Please wait. The scheduler will be launched automatically after the update completes.", 0,
        false);
    // Nothing is launched here. The flag also makes MayShow answer yes from now on, whatever
    // keep_hidden_ says.
    parts_.run_context.scheduler_afterwards = 1;
    return true;
  }
  return false;
}

bool PageManagerLayout::OnSysCommand(uint32_t command) {
  if (command != window_model::kScMinimize)
    return false;
  if (parts_.shared.minimize_balloon_shown.exchange(1) == 0) {
    TrayBalloon(config::SlotText(parts_.configuration.application_name) + " update manager", 0,
                false);
  }
  parts_.view.ShowWindow(sheet_, window_model::kSwHide);
  return true;
}

void PageManagerLayout::OnTimer(uint32_t timer_id) {
  if (timer_id != kIdtShowWizard)
    return;
  // Killed at its first tick, so that it does not open the window again after the user has sent it
  // to the tray.
  parts_.view.KillTimer(sheet_, kIdtShowWizard);
  Open();
}

void PageManagerLayout::Open() {
  keep_hidden_ = 0;
  if (!parts_.view.IsVisible(sheet_))
    parts_.view.ShowWindow(sheet_, window_model::kSwShow);
  else if (parts_.view.IsMinimized(sheet_))
    parts_.view.ShowWindow(sheet_, window_model::kSwRestore);
  parts_.view.BringToForeground(sheet_);
}

intptr_t PageManagerLayout::OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == kWmuPageReady)
    OnPageReady(static_cast<window_model::WindowId>(wparam));
  else if (message == kWmuQuit)
    parts_.view.Post(sheet_, window_model::kWmQuit, 0, 0);
  return 0;
}

bool PageManagerLayout::MayShow() {
  return keep_hidden_ == 0 || SchedulerAfterwards();
}

}  // namespace ui
