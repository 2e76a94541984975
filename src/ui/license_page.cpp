/*
 * Shows the license with a Yes and a No choice and offers Next only while Yes is chosen. choice_
 * holds 0 for Yes and 1 for No, and the sheet's buttons are set from it both when the page becomes
 * active and on each click.
 */
#include "ui/license_page.h"

#include "items/phases.h"
#include "platform/window_templates.h"
#include "session/screen_texts.h"

namespace ui {

LicensePage::LicensePage(const WizardParts& parts)
    : GeneralPage(parts, platform::kTemplateLicense, 0) {}

void LicensePage::Initialize() {
  FirePhase(items::kOnLicenseAgreementScreen);
  SendPageReady();
  SetText(platform::kIdLicenseText, parts_.screen_texts.License());
  SetText(platform::kIdLicenseYes, String(session::kIdsAcceptTerms));
  SetText(platform::kIdLicenseNo, String(session::kIdsDeclineTerms));
  SetText(platform::kIdLicenseIntro, String(session::kIdsReadTerms));
  // The mark is set from choice_, so the control and the field agree from the start.
  parts_.view.SetChecked(window(), choice_ == 0 ? platform::kIdLicenseYes : platform::kIdLicenseNo,
                         true);
}

// The window menu stays as the page before left it.
void LicensePage::OnSetActive() {
  // Read back from the control on every activation, so returning to the page restores the buttons
  // that match the visible choice.
  choice_ = parts_.view.IsChecked(window(), platform::kIdLicenseYes) ? 0 : 1;
  parts_.view.SetWizardButtons(sheet(), choice_ == 0 ? platform::kPswizbBack | platform::kPswizbNext
                                                     : platform::kPswizbBack);
}

void LicensePage::OnCommand(int32_t control) {
  if (control == platform::kIdLicenseYes) {
    choice_ = 0;
    parts_.view.SetWizardButtons(sheet(), platform::kPswizbBack | platform::kPswizbNext);
  } else if (control == platform::kIdLicenseNo) {
    choice_ = 1;
    parts_.view.SetWizardButtons(sheet(), platform::kPswizbBack);
  }
}

}  // namespace ui
