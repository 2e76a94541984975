#include "ui/general_page.h"

#include "items/download_items.h"
#include "session/screen_texts.h"
#include "ui/wizard_messages.h"

namespace ui {

GeneralPage::GeneralPage(const WizardParts& parts, uint32_t template_id, uint32_t flags)
    : parts_(parts), template_id_(template_id), flags_(flags) {}

window_model::WizardPage GeneralPage::Page(const std::string& header_title,
                                           const std::string& header_subtitle) {
  return {template_id_, flags_, header_title, header_subtitle, this};
}

void GeneralPage::OnInitDialog(window_model::WindowId page, window_model::WindowId sheet) {
  window_ = page;
  sheet_ = sheet;
  Initialize();
}

void GeneralPage::OnSetActive() {
  parts_.view.ResetWindowMenu(sheet_);
}

intptr_t GeneralPage::OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == kWmuPageFlags)
    return static_cast<intptr_t>(flags_);
  return 0;
}

void GeneralPage::SendPageReady() {
  (void)parts_.view.Send(sheet_, kWmuPageReady, static_cast<uintptr_t>(window_), 0);
}

void GeneralPage::FirePhase(const std::string& phase) {
  (void)parts_.items.RunPhase(phase);
}

std::string GeneralPage::String(uint32_t id) const {
  return parts_.screen_texts.GetString(id);
}

void GeneralPage::SetText(int32_t control, const std::string& text) {
  parts_.view.SetText(window_, control, text);
}

}  // namespace ui
