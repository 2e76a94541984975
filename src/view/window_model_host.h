#pragma once

// A window host whose windows are models in memory, behaving as the Windows property sheet and
// dialog manager do: pages created on first show, Next and Back by index, PSM_SETWIZBUTTONS'
// rules for Back, Next and Finish, IDCANCEL to the sheet's handler first, runs nested on the UI
// thread, Send and Post from any thread. The Linux terminal host and the tests' scripted host
// are built on it; each adds how the windows are seen and how the user acts on them.
//
// One lock keeps the model; it is never held while a handler runs, so handlers may call back.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "view/window_host.h"
#include "view/window_templates.h"

namespace support {
class Clock;
}

namespace window_model {

struct ModelControl {
  ControlTemplate source;  // kind, identifier, place
  std::string text;
  bool visible = true;
  bool enabled = true;
  bool checked = false;
  bool title_font = false;
  bool out_of_sight = false;
  uint32_t range = 100;
  uint32_t position = 0;

  // Visible, enabled and in sight.
  [[nodiscard]] bool Available() const { return visible && enabled && !out_of_sight; }
};

enum class ModelScreenKind { kNothing, kSheet, kDialog };

// What the topmost run shows, as a copy for drawing.
struct ModelScreen {
  ModelScreenKind kind = ModelScreenKind::kNothing;
  WindowId window = 0;  // the current page, or the dialog
  WindowId sheet = 0;   // the sheet (also for a dialog over it)
  uint32_t template_id = 0;
  bool shown = false;  // false: the sheet is hidden (kept hidden, or minimised to the tray)
  std::string caption;
  bool has_header = false;
  std::string header_title;
  std::string header_subtitle;
  std::vector<ModelControl> controls;  // the page's or the dialog's, in template order
  std::vector<ModelControl> buttons;   // the sheet's Back, Next, Finish and Cancel
  std::string link_label;
  std::string link_target;
  bool has_tray = false;
  std::optional<Balloon> balloon;
  bool close_enabled = true;
  // The control of `window` that has the keyboard focus; 0 when none has it.
  int32_t focus = 0;
  int32_t page_index = -1;
  int32_t page_count = 0;
  const IPageHandler* page_handler = nullptr;  // of the current page
};

class ModelWindowHost : public IWindowHost {
 public:
  explicit ModelWindowHost(const support::Clock& clock);
  ~ModelWindowHost() override;
  ModelWindowHost(const ModelWindowHost&) = delete;
  ModelWindowHost& operator=(const ModelWindowHost&) = delete;

  int32_t RunWizard(const std::vector<WizardPage>& pages, ISheetHandler& handler) override;
  void EndWizard(WindowId sheet, int32_t result) override;
  void SelectPage(WindowId sheet, int32_t index) override;
  void RemovePage(WindowId sheet, int32_t index) override;
  void SetWizardButtons(WindowId sheet, uint32_t flags) override;
  void PressButton(WindowId sheet, int32_t button) override;
  int32_t RunDialog(WindowId owner, uint32_t template_id, IDialogHandler& handler) override;
  void EndDialog(WindowId dialog, int32_t result) override;

  void SetText(WindowId window, int32_t control, const std::string& text) override;
  [[nodiscard]] std::string GetText(WindowId window, int32_t control) const override;
  void SetVisible(WindowId window, int32_t control, bool visible) override;
  void SetEnabled(WindowId window, int32_t control, bool enabled) override;
  void SetChecked(WindowId window, int32_t control, bool checked) override;
  [[nodiscard]] bool IsChecked(WindowId window, int32_t control) const override;
  void SetProgressRange(WindowId window, int32_t control, uint32_t maximum) override;
  void SetProgressPos(WindowId window, int32_t control, uint32_t position) override;
  void SetTitleFont(WindowId window, int32_t control) override;
  void ExtendToBottom(WindowId window, int32_t control) override;
  void MoveToControl(WindowId window, int32_t control, int32_t other) override;
  void MoveOutOfSight(WindowId window, int32_t control) override;

  void ResetWindowMenu(WindowId window) override;
  void EnableWindowMenuItem(WindowId window, uint32_t command, bool enabled) override;
  void SetIcons(WindowId window, uint32_t icon_id) override;
  void PlaceWindow(WindowId window, bool topmost) override;
  void ShowWindow(WindowId window, int32_t show_command) override;
  [[nodiscard]] bool IsVisible(WindowId window) const override;
  [[nodiscard]] bool IsMinimized(WindowId window) const override;
  void BringToForeground(WindowId window) override;
  void SetLink(WindowId sheet, const std::string& label, const std::string& target) override;
  bool AddTrayIcon(WindowId window, const TrayIcon& icon) override;
  void ShowBalloon(WindowId window, const Balloon& balloon) override;

  void SetTimer(WindowId window, uint32_t timer_id, uint32_t interval_ms) override;
  void KillTimer(WindowId window, uint32_t timer_id) override;
  intptr_t Send(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) override;
  void Post(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) override;

  // What the topmost run shows now.
  [[nodiscard]] ModelScreen Screen() const;
  // Whether a run is going on.
  [[nodiscard]] bool Running() const;
  // The control's state; none when the window or the control does not exist.
  [[nodiscard]] std::optional<ModelControl> Control(WindowId window, int32_t control) const;
  // Whether the window has the timer set.
  [[nodiscard]] bool HasTimer(WindowId window, uint32_t timer_id) const;

 protected:
  // Runs `work` on the UI thread and returns once it has run: at once when called there. False
  // (and `work` not run) when no run is going on.
  bool Invoke(const std::function<void()>& work);
  // Queues `work` for the UI thread and returns at once; false when no run is going on.
  bool Queue(std::function<void()> work);

  // What the user does, on the UI thread. A button or control that is hidden, disabled or out
  // of sight does nothing.
  void UserPressButton(WindowId sheet, int32_t button_id);
  void UserClick(WindowId window, int32_t control);
  void UserClose(WindowId window);
  void UserMinimize(WindowId sheet);
  void UserCommand(WindowId window, int32_t command);
  // Replaces what the user typed into an input edit (ControlTemplate::input) of the window.
  void UserType(WindowId window, int32_t control, const std::string& text);
  // Gives the control the keyboard focus. A window's first input edit has it when it is made.
  void UserFocus(WindowId window, int32_t control);
  // Whether the window is a dialog run by RunDialog.
  [[nodiscard]] bool IsDialogWindow(WindowId window) const;
  // Fires the timer now; false when the window does not have it.
  bool FireTimer(WindowId window, uint32_t timer_id);

  // Waits until `ready` holds (checked under the model's lock whenever the model changes) or
  // `timeout_ms` of real time has passed; true when it holds.
  bool WaitForState(const std::function<bool()>& ready, uint32_t timeout_ms) const;

  // Hooks for the host built on this, all on the UI thread but Wake.
  // Before the first run of a series starts, and after it has ended.
  virtual void OnRunsStarting() {}
  virtual void OnRunsEnded() {}
  // Nothing left to do for now: the moment to draw.
  virtual void OnIdle() {}
  // Blocks until Wake, input, or `timeout_ms` (none: no limit). The default waits for Wake.
  virtual void WaitForEvents(std::optional<uint32_t> timeout_ms);
  // From any thread: there is work for the UI thread.
  virtual void Wake();
  // The captions of the sheet's Back, Next, Finish and Cancel buttons, which the system gives a
  // property sheet in its own language; English here.
  [[nodiscard]] virtual std::array<std::string, 4> SheetButtonCaptions() const;
  // Whether timers fire when the clock says they are due; a scripted host fires them itself.
  [[nodiscard]] virtual bool FiresTimersByClock() const { return true; }

  [[nodiscard]] const support::Clock& clock() const { return clock_; }

 private:
  enum class Kind { kSheet, kPage, kDialog };
  struct Timer {
    uint32_t interval_ms = 0;
    uint32_t due_ms = 0;
  };
  struct PageSlot {
    WizardPage page;
    WindowId window = 0;  // 0 until first shown
  };
  struct Window {
    Kind kind = Kind::kSheet;
    int32_t run = 0;
    uint32_t template_id = 0;
    WindowId sheet = 0;  // a page's sheet, a dialog's owner
    std::vector<ModelControl> controls;
    std::map<uint32_t, Timer> timers;
    ISheetHandler* sheet_handler = nullptr;
    IPageHandler* page_handler = nullptr;
    IDialogHandler* dialog_handler = nullptr;
    std::vector<PageSlot> pages;
    int32_t current = -1;
    bool shown = false;
    bool minimized = false;
    bool close_enabled = true;
    int32_t focus = 0;
    std::string link_label;
    std::string link_target;
    std::optional<TrayIcon> tray;
    std::optional<Balloon> balloon;
    std::string caption;
  };
  struct Run {
    int32_t number = 0;
    WindowId window = 0;
    bool ended = false;
    int32_t result = 0;
  };
  struct Task {
    std::function<void()> work;
    bool done = false;
    bool abandoned = false;
  };
  using Lock = std::unique_lock<std::recursive_mutex>;

  Window* Find(WindowId window);
  const Window* Find(WindowId window) const;
  ModelControl* FindControl(WindowId window, int32_t control);
  const ModelControl* FindControl(WindowId window, int32_t control) const;
  void ChangeControl(WindowId window, int32_t control,
                     const std::function<void(ModelControl&)>& change);
  WindowId NewWindow(Kind kind, int32_t run, uint32_t template_id, WindowId sheet);
  // Takes the UI thread for a run, or hands the run to it; none when `run_here` has run it.
  std::optional<int32_t> HandToUiThread(const std::function<int32_t()>& run_here);
  // Creates the run's window (under the lock), starts it and runs it to its end.
  int32_t RunModal(const std::function<WindowId(int32_t)>& create,
                   const std::function<void(WindowId)>& start);
  int32_t Loop(Run& run);
  void FinishRun(Run& run);
  bool RunOneTask();
  bool FireDueTimer();
  void EndRunsFrom(int32_t run_number, int32_t result);
  void ActivatePage(WindowId sheet, int32_t index);
  void SheetCommand(WindowId sheet, int32_t command);
  intptr_t Dispatch(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam);
  void Changed();

  const support::Clock& clock_;
  mutable std::recursive_mutex mutex_;
  mutable std::condition_variable_any changed_;
  std::map<WindowId, Window> windows_;
  WindowId next_window_ = 0x100;
  std::vector<Run*> runs_;
  int32_t next_run_ = 1;
  std::thread::id ui_thread_;
  std::deque<std::shared_ptr<Task>> tasks_;
  uint64_t generation_ = 0;
  bool woken_ = false;
};

}  // namespace window_model
