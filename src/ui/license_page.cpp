#include "ui/license_page.h"

#include "items/phases.h"
#include "session/screen_texts.h"
#include "view/window_templates.h"

namespace ui {

LicensePage::LicensePage(const WizardParts& parts)
    : GeneralPage(parts, window_model::kTemplateLicense, 0) {}

void LicensePage::Initialize() {
  FirePhase(items::kOnLicenseAgreementScreen);
  SendPageReady();
  SetText(window_model::kIdLicenseText, parts_.screen_texts.License());
  SetText(window_model::kIdLicenseYes, String(session::kIdsAcceptTerms));
  SetText(window_model::kIdLicenseNo, String(session::kIdsDeclineTerms));
  SetText(window_model::kIdLicenseIntro, String(session::kIdsReadTerms));
  parts_.view.SetChecked(
      window(), choice_ == 0 ? window_model::kIdLicenseYes : window_model::kIdLicenseNo, true);
}

// The window menu stays as the page before left it.
void LicensePage::OnSetActive() {
  choice_ = parts_.view.IsChecked(window(), window_model::kIdLicenseYes) ? 0 : 1;
  parts_.view.SetWizardButtons(sheet(), choice_ == 0
                                            ? window_model::kPswizbBack | window_model::kPswizbNext
                                            : window_model::kPswizbBack);
}

void LicensePage::OnCommand(int32_t control) {
  if (control == window_model::kIdLicenseYes) {
    choice_ = 0;
    parts_.view.SetWizardButtons(sheet(), window_model::kPswizbBack | window_model::kPswizbNext);
  } else if (control == window_model::kIdLicenseNo) {
    choice_ = 1;
    parts_.view.SetWizardButtons(sheet(), window_model::kPswizbBack);
  }
}

}  // namespace ui
