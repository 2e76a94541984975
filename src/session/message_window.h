#pragma once

// The stand-alone message window: one text and a Finish button, which the entry point and the
// finishing step show outside the wizard.

#include <string>

namespace session {

class IMessageWindow {
 public:
  virtual ~IMessageWindow() = default;
  // Shows the text and returns once the user has closed the window.
  virtual void Show(const std::string& text) = 0;
};

}  // namespace session
