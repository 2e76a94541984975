/*
 * Asks in a modal dialog whether the user really wants to leave, and records the postpone choice.
 * Run hands back the view's dialog result, OnInitDialog stores the dialog that the later commands
 * work on, and only OK writes to the status, so going on with the update leaves it untouched.
 */
#include "ui/user_exit_page.h"

#include "platform/window_templates.h"
#include "session/client_status.h"
#include "session/run_context.h"
#include "session/screen_texts.h"

namespace ui {

int32_t UserExitPage::Run(platform::WindowId owner) {
  return parts_.view.RunDialog(owner, platform::kTemplateUserExit, *this);
}

void UserExitPage::OnInitDialog(platform::WindowId dialog) {
  dialog_ = dialog;
  platform::IWindowHost& view = parts_.view;
  view.SetText(dialog_, platform::kWindowItself,
               parts_.screen_texts.GetString(session::kIdsApplicationName));
  view.SetText(dialog_, platform::kIdUserExitText,
               parts_.screen_texts.GetString(session::kIdsConfirmExit));
  postpone_ = 1;
  const session::RunMode mode = parts_.run_context.run_mode;
  if (mode != session::RunMode::kStandard && mode != session::RunMode::kCheckBackground) {
    // The user asked for this check: nothing to postpone.
    postpone_ = 0;
    view.SetVisible(dialog_, platform::kIdUserExitPostpone, false);
  }
  // The box is cleared even when hidden, because OK reads it back: a box left checked out of sight
  // would record a postpone the user never saw.
  view.SetChecked(dialog_, platform::kIdUserExitPostpone, postpone_ != 0);
}

void UserExitPage::OnCommand(int32_t control) {
  if (control == platform::kIdOk) {
    postpone_ = parts_.view.IsChecked(dialog_, platform::kIdUserExitPostpone) ? 1 : 0;
    parts_.status.SetPostpone(postpone_ != 0);
    parts_.status.SetPostponeBoxState(postpone_);
    parts_.view.EndDialog(dialog_, kUserExitConfirmed);
  } else if (control == platform::kIdCancel) {
    parts_.view.EndDialog(dialog_, kUserExitContinue);
  }
}

}  // namespace ui
