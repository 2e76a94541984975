/*
 * Shows a closing message with Finish as the single way out. The text and the buttons are set each
 * time the page becomes current, so a text given to SetMessage later than that is not seen until
 * the page is activated again.
 */
#include "ui/message_page.h"

#include "config/client_configuration.h"
#include "platform/window_templates.h"

namespace ui {

MessagePage::MessagePage(const WizardParts& parts)
    : GeneralPage(parts, platform::kTemplateMessage, platform::kPspHideHeader) {}

void MessagePage::OnSetActive() {
  platform::IWindowHost& view = parts_.view;
  const std::string text =
      !text_.empty() ? text_
                     : "Error occured.\r\nMessage is missing.\r\nPlease contact developer for "
                       "immediate response: " +
                           config::SlotText(parts_.configuration.company_email);
  SetText(platform::kIdMessageText, text);
  view.SetWizardButtons(sheet(), platform::kPswizbFinish);
  view.SetEnabled(sheet(), platform::kIdCancel, false);
  view.SetVisible(sheet(), platform::kIdCancel, false);
  view.SetVisible(sheet(), platform::kIdBack, false);
  // The hidden Cancel button still supplies the position that Finish moves to.
  view.MoveToControl(sheet(), platform::kIdFinish, platform::kIdCancel);
  view.ResetWindowMenu(sheet());
}

}  // namespace ui
