#include "ui/message_page.h"

#include "config/client_configuration.h"
#include "view/window_templates.h"

namespace ui {

MessagePage::MessagePage(const WizardParts& parts)
    : GeneralPage(parts, window_model::kTemplateMessage, window_model::kPspHideHeader) {}

void MessagePage::OnSetActive() {
  window_model::IWindowHost& view = parts_.view;
  const std::string text =
      !text_.empty() ? text_
                     : "Error occured.\r\nMessage is missing.\r\nPlease contact developer for "
                       "immediate response: " +
                           config::SlotText(parts_.configuration.company_email);
  SetText(window_model::kIdMessageText, text);
  view.SetWizardButtons(sheet(), window_model::kPswizbFinish);
  view.SetEnabled(sheet(), window_model::kIdCancel, false);
  view.SetVisible(sheet(), window_model::kIdCancel, false);
  view.SetVisible(sheet(), window_model::kIdBack, false);
  view.MoveToControl(sheet(), window_model::kIdFinish, window_model::kIdCancel);
  view.ResetWindowMenu(sheet());
}

}  // namespace ui
