#include "ui/message_window.h"

#include "log/client_log.h"
#include "view/window_host.h"

namespace ui {

PageMessageOnly::PageMessageOnly(const WizardParts& parts, std::string text, bool critical)
    : PageManagerLayout(parts), page_(parts), critical_(critical) {
  page_.SetMessage(std::move(text));
}

void PageMessageOnly::Run() {
  (void)parts_.view.RunWizard({page_.Page()}, *this);
}

void MessageWindow::Show(const std::string& text) {
  if (!parts_.view.CanShowWindows()) {
    parts_.log.LogLine(text);
    return;
  }
  // With no critical_ function set, the window counts as not critical.
  PageMessageOnly window(parts_, text, critical_ && critical_());
  window.Run();
}

}  // namespace ui
