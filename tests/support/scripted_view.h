#pragma once

// The tests' window host: shows nothing, records every call the presenters make, and lets the
// test act as the user would: press the sheet's buttons, click a control, answer the dialog,
// close or minimise the window, choose a tray command, fire a timer, and read what each control
// shows. The wizard runs on the thread that calls RunWizard (a test starts it on a thread of
// its own); the test's actions are carried out on that thread, as the user's would be.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "view/window_model_host.h"

namespace test_support {

// One call of a presenter: its name, the window, the control (or timer, page index, flags,
// message), and a text.
struct ViewCall {
  std::string name;
  window_model::WindowId window = 0;
  int64_t number = 0;
  std::string text;
};

class ScriptedView final : public window_model::ModelWindowHost {
 public:
  static constexpr uint32_t kWaitMs = 20000;

  explicit ScriptedView(const support::Clock& clock) : ModelWindowHost(clock) {}

  [[nodiscard]] bool CanShowWindows() const override { return true; }
  [[nodiscard]] std::string NoWindowsReason() const override { return {}; }

  // Every call so far, in order; or those of one name.
  [[nodiscard]] std::vector<ViewCall> Calls() const;
  [[nodiscard]] std::vector<ViewCall> Calls(const std::string& name) const;
  // The texts given to `control` of any window, in order.
  [[nodiscard]] std::vector<std::string> TextsOf(int32_t control) const;

  // Waits (at most kWaitMs) until the sheet shows the page at `number` in the list the outermost
  // wizard was run with, until a dialog is open, until no run is going on, or until `ready`
  // holds.
  bool WaitForPage(int32_t number);
  bool WaitForDialog();
  bool WaitForEnd();
  bool WaitFor(const std::function<bool()>& ready);

  // The user's actions. Each returns once it has been carried out or has opened a modal window
  // (as a click on Cancel opens the postpone dialog). False when no run is going on.
  bool Press(int32_t button_id);
  // A control of the current page or of the dialog.
  bool Click(int32_t control);
  bool Close();
  bool Minimize();
  bool Command(int32_t command);
  // The timer of whichever window has it; false when none has.
  bool FireTimer(uint32_t timer_id);
  // Ends every run (a test that failed half-way).
  void EndAll();

  // What the topmost window shows: a control of the current page (or dialog), a button of the
  // sheet.
  [[nodiscard]] std::optional<window_model::ModelControl> Shown(int32_t control) const;
  [[nodiscard]] std::optional<window_model::ModelControl> Button(int32_t button_id) const;
  [[nodiscard]] std::string Text(int32_t control) const;
  // The page at `number` in the list the latest outermost wizard was run with (not one shown
  // over it); null before one runs.
  [[nodiscard]] const window_model::IPageHandler* Page(int32_t number) const;
  // The current page's position in that list; -1 when it shows none of them.
  [[nodiscard]] int32_t PageNumber() const;
  // Whether a button or control can be pressed now (visible, enabled, in sight).
  [[nodiscard]] bool Available(int32_t control) const;

  int32_t RunWizard(const std::vector<window_model::WizardPage>& pages,
                    window_model::ISheetHandler& handler) override;
  void EndWizard(window_model::WindowId sheet, int32_t result) override;
  void SelectPage(window_model::WindowId sheet, int32_t index) override;
  void RemovePage(window_model::WindowId sheet, int32_t index) override;
  void SetWizardButtons(window_model::WindowId sheet, uint32_t flags) override;
  void PressButton(window_model::WindowId sheet, int32_t button) override;
  int32_t RunDialog(window_model::WindowId owner, uint32_t template_id,
                    window_model::IDialogHandler& handler) override;
  void EndDialog(window_model::WindowId dialog, int32_t result) override;
  void SetText(window_model::WindowId window, int32_t control, const std::string& text) override;
  void SetVisible(window_model::WindowId window, int32_t control, bool visible) override;
  void SetEnabled(window_model::WindowId window, int32_t control, bool enabled) override;
  void SetChecked(window_model::WindowId window, int32_t control, bool checked) override;
  void SetProgressRange(window_model::WindowId window, int32_t control, uint32_t maximum) override;
  void SetProgressPos(window_model::WindowId window, int32_t control, uint32_t position) override;
  void SetTitleFont(window_model::WindowId window, int32_t control) override;
  void ExtendToBottom(window_model::WindowId window, int32_t control) override;
  void MoveToControl(window_model::WindowId window, int32_t control, int32_t other) override;
  void MoveOutOfSight(window_model::WindowId window, int32_t control) override;
  void ResetWindowMenu(window_model::WindowId window) override;
  void EnableWindowMenuItem(window_model::WindowId window, uint32_t command, bool enabled) override;
  void SetIcons(window_model::WindowId window, uint32_t icon_id) override;
  void PlaceWindow(window_model::WindowId window, bool topmost) override;
  void ShowWindow(window_model::WindowId window, int32_t show_command) override;
  void BringToForeground(window_model::WindowId window) override;
  void SetLink(window_model::WindowId sheet, const std::string& label,
               const std::string& target) override;
  bool AddTrayIcon(window_model::WindowId window, const window_model::TrayIcon& icon) override;
  void ShowBalloon(window_model::WindowId window, const window_model::Balloon& balloon) override;
  void SetTimer(window_model::WindowId window, uint32_t timer_id, uint32_t interval_ms) override;
  void KillTimer(window_model::WindowId window, uint32_t timer_id) override;
  intptr_t Send(window_model::WindowId window, uint32_t message, uintptr_t wparam,
                intptr_t lparam) override;
  void Post(window_model::WindowId window, uint32_t message, uintptr_t wparam,
            intptr_t lparam) override;

 protected:
  [[nodiscard]] bool FiresTimersByClock() const override { return false; }

 private:
  // Carries out `action` on the UI thread as the user's, without waiting for the modal windows
  // it opens to close.
  bool Act(std::function<void()> action);
  void Record(std::string name, window_model::WindowId window, int64_t number = 0,
              std::string text = {});

  mutable std::mutex calls_mutex_;
  std::vector<ViewCall> calls_;
  std::vector<const window_model::IPageHandler*> first_wizard_;
};

}  // namespace test_support
