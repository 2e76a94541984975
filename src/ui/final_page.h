#pragma once

// The files-ready page and, marked last, the updating page: the install text, one Finish button
// where Cancel was (none at all on the updating page), and on the files-ready page the choice to
// restart the application when the description left it to the user.

#include <cstdint>
#include <string>

#include "ui/general_page.h"

namespace session {
class Velloro;
}

namespace ui {

class FinalPage final : public GeneralPage {
 public:
  FinalPage(const WizardParts& parts, session::Velloro& session, std::string phase, bool last);

  void OnSetActive() override;
  void OnCommand(int32_t control) override;

 private:
  void Initialize() override;

  session::Velloro& session_;
  std::string phase_;
  int32_t last_;
};

}  // namespace ui
