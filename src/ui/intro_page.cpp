#include "ui/intro_page.h"

#include "session/string_table.h"
#include "view/window_templates.h"

namespace ui {

IntroPage::IntroPage(const WizardParts& parts, std::string phase)
    : GeneralPage(parts, window_model::kTemplateIntro, window_model::kPspHideHeader),
      phase_(std::move(phase)) {}

void IntroPage::SetTexts(std::string body, std::string reason) {
  body_ = std::move(body);
  reason_ = std::move(reason);
}

void IntroPage::Initialize() {
  FirePhase(phase_);
  parts_.view.SetTitleFont(window(), window_model::kIdIntroTitle);
  SetText(window_model::kIdIntroTitle, String(session::kIdsApplicationName));
  SetText(window_model::kIdIntroBody, body_);
  if (!reason_.empty()) {
    SetText(window_model::kIdIntroReason, reason_);
    parts_.view.SetVisible(window(), window_model::kIdIntroReason, true);
  } else {
    parts_.view.ExtendToBottom(window(), window_model::kIdIntroBody);
  }
  SendPageReady();
}

void IntroPage::OnSetActive() {
  if (hide_buttons_ != 0) {
    parts_.view.SetVisible(sheet(), window_model::kIdBack, false);
    parts_.view.SetVisible(sheet(), window_model::kIdNext, false);
  } else {
    parts_.view.SetWizardButtons(sheet(), window_model::kPswizbNext);
  }
  parts_.view.ResetWindowMenu(sheet());
}

}  // namespace ui
