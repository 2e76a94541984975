/*
 * Fills a title page from texts handed over beforehand and lets the caller choose whether it has
 * buttons. Initialize copies the stored texts to the controls, so a later SetTexts does not change
 * what is shown.
 */
#include "ui/intro_page.h"

#include "platform/window_templates.h"
#include "session/string_table.h"

namespace ui {

IntroPage::IntroPage(const WizardParts& parts, std::string phase)
    : GeneralPage(parts, platform::kTemplateIntro, platform::kPspHideHeader),
      phase_(std::move(phase)) {}

void IntroPage::SetTexts(std::string body, std::string reason) {
  body_ = std::move(body);
  reason_ = std::move(reason);
}

void IntroPage::Initialize() {
  FirePhase(phase_);
  parts_.view.SetTitleFont(window(), platform::kIdIntroTitle);
  SetText(platform::kIdIntroTitle, String(session::kIdsApplicationName));
  SetText(platform::kIdIntroBody, body_);
  // Without a reason its box is not shown, and the body is stretched into the room below.
  if (!reason_.empty()) {
    SetText(platform::kIdIntroReason, reason_);
    parts_.view.SetVisible(window(), platform::kIdIntroReason, true);
  } else {
    parts_.view.ExtendToBottom(window(), platform::kIdIntroBody);
  }
  SendPageReady();
}

void IntroPage::OnSetActive() {
  // Hiding applies to the sheet's own buttons, not to controls of this page.
  if (hide_buttons_ != 0) {
    parts_.view.SetVisible(sheet(), platform::kIdBack, false);
    parts_.view.SetVisible(sheet(), platform::kIdNext, false);
  } else {
    parts_.view.SetWizardButtons(sheet(), platform::kPswizbNext);
  }
  parts_.view.ResetWindowMenu(sheet());
}

}  // namespace ui
