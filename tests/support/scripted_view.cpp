/*
 * Lets a test drive a window host from its own thread while the wizard runs on another, and keeps
 * a log of the calls made on the host. Each presenter-facing override records its arguments first
 * and then hands the call to ModelWindowHost, so the model's behaviour is unchanged. User actions
 * go the other way: they are queued to the UI thread through Act and look up the current window
 * there. The waiting methods all rest on WaitFor. calls_mutex_ guards both the log and the
 * outermost wizard's page list, and is not held while the base class runs.
 */
#include "support/scripted_view.h"

namespace test_support {

using window_model::ModelControl;
using window_model::ModelScreen;
using window_model::ModelScreenKind;
using window_model::WindowId;

// Called on whichever thread makes the call, hence the lock; it ends with this function, before
// the override goes on to the base class.
void ScriptedView::Record(std::string name, WindowId window, int64_t number, std::string text) {
  const std::lock_guard<std::mutex> lock(calls_mutex_);
  calls_.push_back({std::move(name), window, number, std::move(text)});
}

std::vector<ViewCall> ScriptedView::Calls() const {
  const std::lock_guard<std::mutex> lock(calls_mutex_);
  return calls_;
}

// Filters a copy taken by the other overload, so the lock is not held here; taking it as well
// would lock a non-recursive mutex twice.
std::vector<ViewCall> ScriptedView::Calls(const std::string& name) const {
  std::vector<ViewCall> named;
  for (const ViewCall& call : Calls()) {
    if (call.name == name)
      named.push_back(call);
  }
  return named;
}

// SetText records the control's id as the call's number, which is what is compared here; the
// window is not looked at.
std::vector<std::string> ScriptedView::TextsOf(int32_t control) const {
  std::vector<std::string> texts;
  for (const ViewCall& call : Calls("SetText")) {
    if (call.number == control)
      texts.push_back(call.text);
  }
  return texts;
}

// True only if `ready` still holds after the UI thread has taken an empty task. A state that was
// seen but has gone by then, such as a page passed over within one handler, starts another wait,
// up to 100 times. When the task cannot be run, as after the last run has ended, `ready` is asked
// once more and decides.
bool ScriptedView::WaitFor(const std::function<bool()>& ready) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!WaitForState(ready, kWaitMs))
      return false;
    // The state may have been reached half-way through a handler: once the UI thread has taken
    // a task of ours, the handlers it was running have returned.
    if (!Invoke([] {}) || ready())
      return ready();
  }
  return false;
}

// Pages are recognised by their handler, not by the host's index, so a number keeps its meaning
// after RemovePage. The null check keeps an unknown number from matching a screen that has no page
// handler.
bool ScriptedView::WaitForPage(int32_t number) {
  return WaitFor([&] {
    const window_model::IPageHandler* page = Page(number);
    return page != nullptr && Screen().page_handler == page;
  });
}

// With three pages, 0 to 2 give a handler, while -1 and 3 give null. The pointer is not owned; it
// is the one the wizard was given.
const window_model::IPageHandler* ScriptedView::Page(int32_t number) const {
  const std::lock_guard<std::mutex> lock(calls_mutex_);
  if (number < 0 || static_cast<size_t>(number) >= first_wizard_.size())
    return nullptr;
  return first_wizard_[static_cast<size_t>(number)];
}

// The screen is read before the lock is taken, so the base class is not called with calls_mutex_
// held. If a handler stands in the list twice, the first position is returned.
int32_t ScriptedView::PageNumber() const {
  const window_model::IPageHandler* current = Screen().page_handler;
  const std::lock_guard<std::mutex> lock(calls_mutex_);
  for (size_t i = 0; i < first_wizard_.size(); ++i) {
    if (current != nullptr && first_wizard_[i] == current)
      return static_cast<int32_t>(i);
  }
  return -1;
}

bool ScriptedView::WaitForDialog() {
  return WaitFor([&] { return Screen().kind == ModelScreenKind::kDialog; });
}

bool ScriptedView::WaitForEnd() {
  return WaitFor([&] { return !Running(); });
}

// The action is queued rather than invoked, because one that opens a modal window does not return
// until that window closes. The empty task's result is ignored: the action may itself have ended
// the run, and it was still carried out.
bool ScriptedView::Act(std::function<void()> action) {
  if (!Queue(std::move(action)))
    return false;
  // Taken after the action, by the dialog's loop when the action opened one.
  (void)Invoke([] {});
  return true;
}

// The id is captured by value because the action can still be running, inside a modal loop, after
// this has returned. The sheet is looked up when the action runs, not when the test asks. True
// means the action was queued, not that the button did anything.
bool ScriptedView::Press(int32_t button_id) {
  return Act([this, button_id] { UserPressButton(Screen().sheet, button_id); });
}

bool ScriptedView::Click(int32_t control) {
  return Act([this, control] { UserClick(Screen().window, control); });
}

// An open dialog is closed before the sheet beneath it.
bool ScriptedView::Close() {
  return Act([this] {
    const ModelScreen screen = Screen();
    UserClose(screen.kind == ModelScreenKind::kDialog ? screen.window : screen.sheet);
  });
}

bool ScriptedView::Minimize() {
  // A dialog of its own, without a sheet under it, is minimised itself.
  return Act([this] {
    const window_model::ModelScreen screen = Screen();
    UserMinimize(screen.sheet != 0 ? screen.sheet : screen.window);
  });
}

bool ScriptedView::Command(int32_t command) {
  return Act([this, command] { UserCommand(Screen().sheet, command); });
}

// Looks at the topmost window first and then the sheet, and fires one timer at most: if both have
// this id, only the topmost window's fires. `fired` is captured by reference, so this relies on
// Invoke waiting for the task, unlike Act.
bool ScriptedView::FireTimer(uint32_t timer_id) {
  bool fired = false;
  (void)Invoke([&] {
    const ModelScreen screen = Screen();
    for (const WindowId window : {screen.window, screen.sheet}) {
      if (!fired && window != 0 && HasTimer(window, timer_id))
        fired = ModelWindowHost::FireTimer(window, timer_id);
    }
  });
  return fired;
}

// Runs can be nested, so each pass ends the topmost one and the loop goes on until none is left.
// The qualified call bypasses the override, which keeps this clean-up out of the recorded calls.
void ScriptedView::EndAll() {
  while (Running()) {
    (void)Invoke([&] {
      const ModelScreen screen = Screen();
      ModelWindowHost::EndWizard(
          screen.kind == ModelScreenKind::kDialog ? screen.window : screen.sheet, 0);
    });
    (void)WaitForState([&] { return true; }, 10);
  }
}

// Returns a copy from one snapshot of the screen; it does not follow later changes.
std::optional<ModelControl> ScriptedView::Shown(int32_t control) const {
  const ModelScreen screen = Screen();
  for (const ModelControl& shown : screen.controls) {
    if (shown.source.id == control)
      return shown;
  }
  return std::nullopt;
}

std::optional<ModelControl> ScriptedView::Button(int32_t button_id) const {
  const ModelScreen screen = Screen();
  for (const ModelControl& button : screen.buttons) {
    if (button.source.id == button_id)
      return button;
  }
  return std::nullopt;
}

// Empty both for a control without text and for one that is not shown; use Shown to tell them
// apart.
std::string ScriptedView::Text(int32_t control) const {
  const std::optional<ModelControl> shown = Shown(control);
  return shown ? shown->text : std::string();
}

// Controls come before the sheet's buttons: if an id is in both, the control alone decides, even
// when it is unavailable.
bool ScriptedView::Available(int32_t control) const {
  const std::optional<ModelControl> shown = Shown(control);
  if (shown)
    return shown->Available();
  const std::optional<ModelControl> button = Button(control);
  return button && button->Available();
}

// The base call lasts as long as the wizard, so the record and the page list must be in place
// before it. A wizard of one page run over one of three adds a call with number 1 but leaves the
// list of three, since Running() is already true.
int32_t ScriptedView::RunWizard(const std::vector<window_model::WizardPage>& pages,
                                window_model::ISheetHandler& handler) {
  Record("RunWizard", 0, static_cast<int64_t>(pages.size()));
  if (!Running()) {
    // Released at the end of this block; held into the base call, it would block the first
    // override that records.
    const std::lock_guard<std::mutex> lock(calls_mutex_);
    first_wizard_.clear();
    for (const window_model::WizardPage& page : pages)
      first_wizard_.push_back(page.handler);
  }
  return ModelWindowHost::RunWizard(pages, handler);
}

void ScriptedView::EndWizard(WindowId sheet, int32_t result) {
  Record("EndWizard", sheet, result);
  ModelWindowHost::EndWizard(sheet, result);
}

void ScriptedView::SelectPage(WindowId sheet, int32_t index) {
  Record("SelectPage", sheet, index);
  ModelWindowHost::SelectPage(sheet, index);
}

void ScriptedView::RemovePage(WindowId sheet, int32_t index) {
  Record("RemovePage", sheet, index);
  ModelWindowHost::RemovePage(sheet, index);
}

void ScriptedView::SetWizardButtons(WindowId sheet, uint32_t flags) {
  Record("SetWizardButtons", sheet, flags);
  ModelWindowHost::SetWizardButtons(sheet, flags);
}

void ScriptedView::PressButton(WindowId sheet, int32_t button) {
  Record("PressButton", sheet, button);
  ModelWindowHost::PressButton(sheet, button);
}

// Recorded before the dialog opens, so a test can find the call while the dialog is still up.
int32_t ScriptedView::RunDialog(WindowId owner, uint32_t template_id,
                                window_model::IDialogHandler& handler) {
  Record("RunDialog", owner, template_id);
  return ModelWindowHost::RunDialog(owner, template_id, handler);
}

void ScriptedView::EndDialog(WindowId dialog, int32_t result) {
  Record("EndDialog", dialog, result);
  ModelWindowHost::EndDialog(dialog, result);
}

void ScriptedView::SetText(WindowId window, int32_t control, const std::string& text) {
  Record("SetText", window, control, text);
  ModelWindowHost::SetText(window, control, text);
}

// The state goes into the name, since the number holds the control: hiding control 12 is recorded
// as "Hide" with number 12, and Calls("Hide") finds it. SetEnabled and SetChecked do the same.
void ScriptedView::SetVisible(WindowId window, int32_t control, bool visible) {
  Record(visible ? "Show" : "Hide", window, control);
  ModelWindowHost::SetVisible(window, control, visible);
}

void ScriptedView::SetEnabled(WindowId window, int32_t control, bool enabled) {
  Record(enabled ? "Enable" : "Disable", window, control);
  ModelWindowHost::SetEnabled(window, control, enabled);
}

void ScriptedView::SetChecked(WindowId window, int32_t control, bool checked) {
  Record(checked ? "Check" : "Uncheck", window, control);
  ModelWindowHost::SetChecked(window, control, checked);
}

// The number is taken by the control, so the value goes into the text in decimal: a maximum of 100
// is recorded as "100".
void ScriptedView::SetProgressRange(WindowId window, int32_t control, uint32_t maximum) {
  Record("SetProgressRange", window, control, std::to_string(maximum));
  ModelWindowHost::SetProgressRange(window, control, maximum);
}

void ScriptedView::SetProgressPos(WindowId window, int32_t control, uint32_t position) {
  Record("SetProgressPos", window, control, std::to_string(position));
  ModelWindowHost::SetProgressPos(window, control, position);
}

void ScriptedView::SetTitleFont(WindowId window, int32_t control) {
  Record("SetTitleFont", window, control);
  ModelWindowHost::SetTitleFont(window, control);
}

void ScriptedView::ExtendToBottom(WindowId window, int32_t control) {
  Record("ExtendToBottom", window, control);
  ModelWindowHost::ExtendToBottom(window, control);
}

void ScriptedView::MoveToControl(WindowId window, int32_t control, int32_t other) {
  Record("MoveToControl", window, control, std::to_string(other));
  ModelWindowHost::MoveToControl(window, control, other);
}

void ScriptedView::MoveOutOfSight(WindowId window, int32_t control) {
  Record("MoveOutOfSight", window, control);
  ModelWindowHost::MoveOutOfSight(window, control);
}

void ScriptedView::ResetWindowMenu(WindowId window) {
  Record("ResetWindowMenu", window);
  ModelWindowHost::ResetWindowMenu(window);
}

// Here the number is the menu command, and the name tells enabling from greying.
void ScriptedView::EnableWindowMenuItem(WindowId window, uint32_t command, bool enabled) {
  Record(enabled ? "EnableWindowMenuItem" : "GreyWindowMenuItem", window, command);
  ModelWindowHost::EnableWindowMenuItem(window, command, enabled);
}

void ScriptedView::SetIcons(WindowId window, uint32_t icon_id) {
  Record("SetIcons", window, icon_id);
  ModelWindowHost::SetIcons(window, icon_id);
}

void ScriptedView::PlaceWindow(WindowId window, bool topmost) {
  Record("PlaceWindow", window, topmost ? 1 : 0);
  ModelWindowHost::PlaceWindow(window, topmost);
}

void ScriptedView::ShowWindow(WindowId window, int32_t show_command) {
  Record("ShowWindow", window, show_command);
  ModelWindowHost::ShowWindow(window, show_command);
}

void ScriptedView::BringToForeground(WindowId window) {
  Record("BringToForeground", window);
  ModelWindowHost::BringToForeground(window);
}

// The number stays 0; label and target share the text, as in "Help -> target".
void ScriptedView::SetLink(WindowId sheet, const std::string& label, const std::string& target) {
  Record("SetLink", sheet, 0, label + " -> " + target);
  ModelWindowHost::SetLink(sheet, label, target);
}

bool ScriptedView::AddTrayIcon(WindowId window, const window_model::TrayIcon& icon) {
  Record("AddTrayIcon", window, icon.icon_id, icon.tooltip);
  return ModelWindowHost::AddTrayIcon(window, icon);
}

void ScriptedView::ShowBalloon(WindowId window, const window_model::Balloon& balloon) {
  Record("ShowBalloon", window, balloon.timeout_ms, balloon.text);
  ModelWindowHost::ShowBalloon(window, balloon);
}

// The interval is recorded as text, but FiresTimersByClock is false here, so a test makes the
// timer go off with FireTimer instead of waiting.
void ScriptedView::SetTimer(WindowId window, uint32_t timer_id, uint32_t interval_ms) {
  Record("SetTimer", window, timer_id, std::to_string(interval_ms));
  ModelWindowHost::SetTimer(window, timer_id, interval_ms);
}

void ScriptedView::KillTimer(WindowId window, uint32_t timer_id) {
  Record("KillTimer", window, timer_id);
  ModelWindowHost::KillTimer(window, timer_id);
}

// The number is the message and the text is wparam in decimal; lparam is passed on but not
// recorded. Post does likewise.
intptr_t ScriptedView::Send(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  Record("Send", window, message, std::to_string(wparam));
  return ModelWindowHost::Send(window, message, wparam, lparam);
}

void ScriptedView::Post(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  Record("Post", window, message, std::to_string(wparam));
  ModelWindowHost::Post(window, message, wparam, lparam);
}

}  // namespace test_support
