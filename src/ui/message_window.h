#pragma once

// The stand-alone message window of the client. The window itself comes with the wizard's
// window host; until then the text is written to the log as a line, where a user of a silent
// or background run finds it.

#include <string>

#include "session/message_window.h"

namespace clientlog {
class ClientLog;
}

namespace ui {

class MessageWindow final : public session::IMessageWindow {
 public:
  explicit MessageWindow(clientlog::ClientLog& log) : log_(log) {}

  void Show(const std::string& text) override;

 private:
  clientlog::ClientLog& log_;
};

}  // namespace ui
