#include "ui/final_page.h"

#include "config/client_configuration.h"
#include "session/screen_texts.h"
#include "session/update_session.h"
#include "support/text.h"
#include "view/window_templates.h"

namespace ui {
namespace {

// The longest caption the Next button takes over from Finish.
constexpr size_t kCaptionUnits = 29;

// Counts UTF-16 units, not UTF-8 bytes: an "é" is one unit but two bytes. A text within the limit
// is returned unchanged.
std::string FirstUnits(const std::string& text, size_t units) {
  const std::u16string wide = support::Utf8ToUtf16(text);
  return wide.size() <= units ? text
                              : support::Utf16ToUtf8(std::u16string_view(wide).substr(0, units));
}

}  // namespace

FinalPage::FinalPage(const WizardParts& parts, session::Velloro& session, std::string phase,
                     bool last)
    : GeneralPage(parts, window_model::kTemplateFinal, window_model::kPspHideHeader),
      session_(session),
      phase_(std::move(phase)),
      last_(last ? 1 : 0) {}

void FinalPage::Initialize() {
  FirePhase(phase_);
  SendPageReady();
}

void FinalPage::OnSetActive() {
  window_model::IWindowHost& view = parts_.view;
  SetText(window_model::kIdFinalRestart, String(session::kIdsRestartAutomatically));
  const bool ask = session_.description().restart_type == session::RestartType::kAsk &&
                   last_ == 0 && !config::SlotText(parts_.configuration.main_executable).empty();
  view.SetVisible(window(), window_model::kIdFinalRestart, ask);
  if (ask) {
    view.SetChecked(window(), window_model::kIdFinalRestart, true);
    session_.SetRestartType(session::RestartType::kAutomatic);
  }
  view.SetWizardButtons(sheet(), window_model::kPswizbNext);
  view.SetText(sheet(), window_model::kIdNext,
               FirstUnits(view.GetText(sheet(), window_model::kIdFinish), kCaptionUnits));
  view.SetEnabled(sheet(), window_model::kIdCancel, false);
  view.SetVisible(sheet(), window_model::kIdCancel, false);
  view.MoveToControl(sheet(), window_model::kIdNext, window_model::kIdCancel);
  std::string text = parts_.screen_texts.InstallComplete();
  if (last_ != 0) {
    text += "\r\n\r\n" + String(session::kIdsUpdating);
    view.MoveOutOfSight(sheet(), window_model::kIdNext);
  }
  view.ResetWindowMenu(sheet());
  view.EnableWindowMenuItem(sheet(), window_model::kScClose, false);
  SetText(window_model::kIdFinalText, text);
}

void FinalPage::OnCommand(int32_t control) {
  if (control != window_model::kIdFinalRestart)
    return;
  session_.SetRestartType(parts_.view.IsChecked(window(), window_model::kIdFinalRestart)
                              ? session::RestartType::kAutomatic
                              : session::RestartType::kNoRestart);
}

}  // namespace ui
