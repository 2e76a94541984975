#include "ui/message_window.h"

#include "log/client_log.h"

namespace ui {

void MessageWindow::Show(const std::string& text) {
  log_.LogLine(text);
}

}  // namespace ui
