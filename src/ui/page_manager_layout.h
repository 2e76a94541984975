#pragma once

// What every window of the wizard family does, the wizard itself and the stand-alone message
// window alike: its caption, the critical form, the tray icon and its balloons, the keep-hidden
// rule of background runs, the first placement, the company link, the 30-minute show timer,
// minimising to the tray and the tray menu's commands.

#include <cstdint>

#include "ui/wizard_parts.h"
#include "view/window_host.h"

namespace ui {

// For a background check that found an update and cannot show the wizard: what the wizard's tray
// icon would have said, written to the log and shown as the system's notification where it has
// one (the Linux desktop's).
void AnnounceUpdateWithoutWindow(const WizardParts& parts);

class PageManagerLayout : public window_model::ISheetHandler {
 public:
  // A background run (without the scheduler to follow) keeps the window hidden until the user
  // opens it from the tray or 30 minutes have passed.
  explicit PageManagerLayout(const WizardParts& parts);
  ~PageManagerLayout() override;
  PageManagerLayout(const PageManagerLayout&) = delete;
  PageManagerLayout& operator=(const PageManagerLayout&) = delete;

  void OnCreated(window_model::WindowId sheet) override;
  bool OnCommand(int32_t command) override;
  bool OnSysCommand(uint32_t command) override;
  void OnTimer(uint32_t timer_id) override;
  intptr_t OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;
  [[nodiscard]] bool MayShow() override;

  [[nodiscard]] window_model::WindowId sheet() const { return sheet_; }
  [[nodiscard]] int32_t keep_hidden() const { return keep_hidden_; }

 protected:
  // A page has been initialised for the first time (WMU_PAGE_READY).
  virtual void OnPageReady(window_model::WindowId page);
  // Whether the update is known to be critical as the window is created: then it cannot be
  // closed nor cancelled.
  [[nodiscard]] virtual bool CriticalAtCreation() const = 0;

  const WizardParts& parts_;

 private:
  // The tray's Open: shows the window, restores it or brings it to the front.
  void Open();
  void TrayBalloon(const std::string& text, uint32_t timeout_ms, bool no_sound);
  [[nodiscard]] bool SchedulerAfterwards() const;

  window_model::WindowId sheet_ = 0;
  int32_t icons_set_ = 0;
  int32_t keep_hidden_ = 0;
  int32_t placed_ = 0;
  // Whether the host added the tray icon; without one (a terminal) the log tells what it
  // would have shown.
  bool tray_added_ = false;
};

}  // namespace ui
