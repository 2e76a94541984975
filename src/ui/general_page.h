#pragma once

// What every wizard page does: it tells the sheet once that it is ready, answers its page flags,
// resets the window menu when it becomes current, and fires its screen phase.

#include <cstdint>
#include <string>

#include "ui/wizard_parts.h"
#include "view/window_host.h"

namespace ui {

class GeneralPage : public window_model::IPageHandler {
 public:
  GeneralPage(const WizardParts& parts, uint32_t template_id, uint32_t flags);

  void OnInitDialog(window_model::WindowId page, window_model::WindowId sheet) override;
  void OnSetActive() override;
  void OnCommand(int32_t control) override {}
  void OnTimer(uint32_t timer_id) override {}
  intptr_t OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

  // The page as the sheet is given it.
  [[nodiscard]] window_model::WizardPage Page(const std::string& header_title = {},
                                              const std::string& header_subtitle = {});
  // 0 until the page has been shown.
  [[nodiscard]] window_model::WindowId window() const { return window_; }

 protected:
  // The page's part of its first initialisation; the default tells the sheet it is ready.
  virtual void Initialize() { SendPageReady(); }
  void SendPageReady();
  // Runs the phase's items; the empty name runs nothing.
  void FirePhase(const std::string& phase);
  [[nodiscard]] std::string String(uint32_t id) const;
  void SetText(int32_t control, const std::string& text);
  [[nodiscard]] window_model::WindowId sheet() const { return sheet_; }

  const WizardParts& parts_;

 private:
  uint32_t template_id_;
  uint32_t flags_;
  window_model::WindowId window_ = 0;
  window_model::WindowId sheet_ = 0;
};

}  // namespace ui
