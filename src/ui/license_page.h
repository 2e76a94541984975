#pragma once

// The terms of use: the document's licence text, YES and NO. Next stays disabled until the
// user chooses YES.

#include <cstdint>

#include "ui/general_page.h"

namespace ui {

class LicensePage final : public GeneralPage {
 public:
  explicit LicensePage(const WizardParts& parts);

  void OnSetActive() override;
  void OnCommand(int32_t control) override;

  // 0: YES is selected; 1: NO.
  [[nodiscard]] int32_t choice() const { return choice_; }

 private:
  void Initialize() override;

  int32_t choice_ = 1;
};

}  // namespace ui
