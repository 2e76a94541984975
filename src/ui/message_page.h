#pragma once

// One message and a Finish button in Cancel's place: the end of a wizard that has nothing to
// install, and the stand-alone message window.

#include <string>

#include "ui/general_page.h"

namespace ui {

class MessagePage final : public GeneralPage {
 public:
  explicit MessagePage(const WizardParts& parts);

  // Before the page becomes current; an empty text shows the missing-message text.
  void SetMessage(std::string text) { text_ = std::move(text); }

  void OnSetActive() override;

 private:
  std::string text_;
};

}  // namespace ui
