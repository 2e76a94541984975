#pragma once

// The stand-alone message window: a one-page wizard window of the layout family that shows one
// text with a Finish button. The entry point and the finishing step show their messages in it.
// Where no window can be shown (no terminal, no display), the text goes to the log instead.

#include <functional>
#include <string>

#include "session/message_display.h"
#include "ui/message_page.h"
#include "ui/page_manager_layout.h"

namespace ui {

class PageMessageOnly final : public PageManagerLayout {
 public:
  // `critical`: the update is known to be critical as the window is created.
  PageMessageOnly(const WizardParts& parts, std::string text, bool critical);

  // Runs the window modally; returns once the user has pressed Finish.
  void Run();

 private:
  [[nodiscard]] bool CriticalAtCreation() const override { return critical_; }

  MessagePage page_;
  bool critical_;
};

class MessageWindow final : public session::IMessageWindow {
 public:
  // `critical` tells, when a window opens, whether the update is known to be critical.
  MessageWindow(const WizardParts& parts, std::function<bool()> critical)
      : parts_(parts), critical_(std::move(critical)) {}

  void Show(const std::string& text) override;

 private:
  const WizardParts& parts_;
  std::function<bool()> critical_;
};

}  // namespace ui
