/*
 * Serves two wizard pages with one class, told apart by last_. OnSetActive rebuilds the sheet's
 * buttons and text on each visit, and, where the restart choice is offered, it and OnCommand keep
 * the session's restart type in step with the check box.
 */
#include "ui/final_page.h"

#include "config/client_configuration.h"
#include "platform/window_templates.h"
#include "session/screen_texts.h"
#include "session/update_session.h"
#include "support/text.h"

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
    : GeneralPage(parts, platform::kTemplateFinal, platform::kPspHideHeader),
      session_(session),
      phase_(std::move(phase)),
      last_(last ? 1 : 0) {}

void FinalPage::Initialize() {
  FirePhase(phase_);
  SendPageReady();
}

void FinalPage::OnSetActive() {
  platform::IWindowHost& view = parts_.view;
  SetText(platform::kIdFinalRestart, String(session::kIdsRestartAutomatically));
  // The question needs a main executable to restart, so a record without one never shows the box.
  const bool ask = session_.description().restart_type == session::RestartType::kAsk &&
                   last_ == 0 && !config::SlotText(parts_.configuration.main_executable).empty();
  view.SetVisible(window(), platform::kIdFinalRestart, ask);
  if (ask) {
    view.SetChecked(window(), platform::kIdFinalRestart, true);
    // The box starts ticked and the user may never touch it, so the session is told here rather
    // than in OnCommand.
    session_.SetRestartType(session::RestartType::kAutomatic);
  }
  view.SetWizardButtons(sheet(), platform::kPswizbNext);
  // Next stands in for Finish: it takes that caption, then the place of Cancel, which is disabled
  // and hidden first.
  view.SetText(sheet(), platform::kIdNext,
               FirstUnits(view.GetText(sheet(), platform::kIdFinish), kCaptionUnits));
  view.SetEnabled(sheet(), platform::kIdCancel, false);
  view.SetVisible(sheet(), platform::kIdCancel, false);
  view.MoveToControl(sheet(), platform::kIdNext, platform::kIdCancel);
  std::string text = parts_.screen_texts.InstallComplete();
  if (last_ != 0) {
    text += "\r\n\r\n" + String(session::kIdsUpdating);
    // Next is only moved away here, not disabled.
    view.MoveOutOfSight(sheet(), platform::kIdNext);
  }
  view.ResetWindowMenu(sheet());
  // Comes after the menu reset so that disabling Close is the last change to the menu.
  view.EnableWindowMenuItem(sheet(), platform::kScClose, false);
  SetText(platform::kIdFinalText, text);
}

void FinalPage::OnCommand(int32_t control) {
  if (control != platform::kIdFinalRestart)
    return;
  session_.SetRestartType(parts_.view.IsChecked(window(), platform::kIdFinalRestart)
                              ? session::RestartType::kAutomatic
                              : session::RestartType::kNoRestart);
}

}  // namespace ui
