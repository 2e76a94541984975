#pragma once

// How the client shows a message box: through a host, so that a silent run shows none and a
// test can answer them. Styles and answers are the platform's MessageBoxW numbers
// (platform/message_box.h).

#include <cstdint>
#include <string>

#include "platform/message_box.h"

namespace ui {

class IMessageBoxHost {
 public:
  virtual ~IMessageBoxHost() = default;
  // Shows a modal box over `owner` (0 for none) and returns the answer.
  virtual int32_t ShowMessageBox(intptr_t owner, const std::string& text,
                                 const std::string& caption, uint32_t style) = 0;
};

// Shows nothing and answers with the default button, as nobody is there to press another.
class SilentMessageBoxHost final : public IMessageBoxHost {
 public:
  int32_t ShowMessageBox(intptr_t owner, const std::string& text, const std::string& caption,
                         uint32_t style) override {
    return platform::DefaultMessageBoxAnswer(style);
  }
};

// The system's message box.
class SystemMessageBoxHost final : public IMessageBoxHost {
 public:
  int32_t ShowMessageBox(intptr_t owner, const std::string& text, const std::string& caption,
                         uint32_t style) override {
    return platform::ShowModalMessageBox(owner, text, caption, style);
  }
};

}  // namespace ui
