#pragma once

// How the session shows a message outside the wizard: the stand-alone message window of ui/
// (one text and a Finish button), which the entry point and the finishing step use.

#include <string>

namespace session {

class IMessageWindow {
 public:
  virtual ~IMessageWindow() = default;
  // Shows the text and returns once the user has closed the window.
  virtual void Show(const std::string& text) = 0;
};

}  // namespace session
