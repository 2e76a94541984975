#pragma once

// The checking page and the welcome page: the application's name as a title, a body text and,
// when there is one, the reason for the update in a box below it.

#include <string>

#include "ui/general_page.h"

namespace ui {

class IntroPage final : public GeneralPage {
 public:
  // `phase` fires when the page is first shown (empty: none).
  IntroPage(const WizardParts& parts, std::string phase);

  // Before the page is first shown.
  void SetTexts(std::string body, std::string reason);
  // The checking page has neither Back nor Next.
  void HideButtons() { hide_buttons_ = 1; }

  void OnSetActive() override;

 private:
  void Initialize() override;

  std::string phase_;
  std::string body_;
  std::string reason_;
  int32_t hide_buttons_ = 0;
};

}  // namespace ui
