#pragma once

// The dialog over the wizard when the user cancels an available update: asks for confirmation
// and, in the runs that check on their own (standard and background), offers to postpone the
// reminder for a week, ticked at first. OK stores the choice in the client status.

#include <cstdint>

#include "ui/wizard_parts.h"
#include "view/window_host.h"

namespace ui {

// The dialog's results.
inline constexpr int32_t kUserExitConfirmed = 1;
inline constexpr int32_t kUserExitContinue = 2;

class UserExitPage final : public window_model::IDialogHandler {
 public:
  explicit UserExitPage(const WizardParts& parts) : parts_(parts) {}

  // Runs the dialog over `owner`: kUserExitConfirmed after OK, kUserExitContinue after Cancel or
  // the close box.
  int32_t Run(window_model::WindowId owner);

  void OnInitDialog(window_model::WindowId dialog) override;
  void OnCommand(int32_t control) override;

  // The postpone box: 1 ticked, 0 not.
  [[nodiscard]] int32_t postpone() const { return postpone_; }

 private:
  const WizardParts& parts_;
  window_model::WindowId dialog_ = 0;
  int32_t postpone_ = 1;
};

}  // namespace ui
