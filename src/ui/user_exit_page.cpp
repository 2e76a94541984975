#include "ui/user_exit_page.h"

#include "session/client_status.h"
#include "session/run_context.h"
#include "session/screen_texts.h"
#include "view/window_templates.h"

namespace ui {

int32_t UserExitPage::Run(window_model::WindowId owner) {
  return parts_.view.RunDialog(owner, window_model::kTemplateUserExit, *this);
}

void UserExitPage::OnInitDialog(window_model::WindowId dialog) {
  dialog_ = dialog;
  window_model::IWindowHost& view = parts_.view;
  view.SetText(dialog_, window_model::kWindowItself,
               parts_.screen_texts.GetString(session::kIdsApplicationName));
  view.SetText(dialog_, window_model::kIdUserExitText,
               parts_.screen_texts.GetString(session::kIdsConfirmExit));
  postpone_ = 1;
  const session::RunMode mode = parts_.run_context.run_mode;
  if (mode != session::RunMode::kStandard && mode != session::RunMode::kCheckBackground) {
    // The user asked for this check: nothing to postpone.
    postpone_ = 0;
    view.SetVisible(dialog_, window_model::kIdUserExitPostpone, false);
  }
  view.SetChecked(dialog_, window_model::kIdUserExitPostpone, postpone_ != 0);
}

void UserExitPage::OnCommand(int32_t control) {
  if (control == window_model::kIdOk) {
    postpone_ = parts_.view.IsChecked(dialog_, window_model::kIdUserExitPostpone) ? 1 : 0;
    parts_.status.SetPostpone(postpone_ != 0);
    parts_.status.SetPostponeBoxState(postpone_);
    parts_.view.EndDialog(dialog_, kUserExitConfirmed);
  } else if (control == window_model::kIdCancel) {
    parts_.view.EndDialog(dialog_, kUserExitContinue);
  }
}

}  // namespace ui
