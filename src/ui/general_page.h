#pragma once

// What every wizard page does: it tells the sheet once that it is ready, answers its page flags,
// resets the window menu when it becomes current, and fires its screen phase.

#include <cstdint>
#include <string>

#include "platform/window_host.h"
#include "ui/wizard_parts.h"

namespace ui {

class GeneralPage : public platform::IPageHandler {
 public:
  GeneralPage(const WizardParts& parts, uint32_t template_id, uint32_t flags);

  void OnInitDialog(platform::WindowId page, platform::WindowId sheet) override;
  void OnSetActive() override;
  void OnCommand(int32_t control) override {}
  void OnTimer(uint32_t timer_id) override {}
  intptr_t OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

  // The page as the sheet is given it.
  [[nodiscard]] platform::WizardPage Page(const std::string& header_title = {},
                                          const std::string& header_subtitle = {});
  // 0 until the page has been shown.
  [[nodiscard]] platform::WindowId window() const { return window_; }

 protected:
  // The page's part of its first initialisation; the default tells the sheet it is ready.
  virtual void Initialize() { SendPageReady(); }
  void SendPageReady();
  // Runs the phase's items; the empty name runs nothing.
  void FirePhase(const std::string& phase);
  [[nodiscard]] std::string String(uint32_t id) const;
  void SetText(int32_t control, const std::string& text);
  [[nodiscard]] platform::WindowId sheet() const { return sheet_; }

  const WizardParts& parts_;

 private:
  uint32_t template_id_;
  uint32_t flags_;
  platform::WindowId window_ = 0;
  platform::WindowId sheet_ = 0;
};

}  // namespace ui
