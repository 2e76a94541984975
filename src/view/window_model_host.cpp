/*
 * Keeps windows, controls, timers and nested modal runs as plain data and drives their handlers
 * from a message loop on one UI thread. The first run makes its thread the UI thread; RunModal
 * creates the window, lets the handler set it up, then stays in Loop until the run is marked
 * ended, and FinishRun removes its windows. Other threads get in through a task queue: Send waits
 * for its task, Post does not. The state they share is guarded by mutex_, which is released around
 * the handler calls here, so a handler may call back into the host or start another run.
 */
#include "view/window_model_host.h"

#include <algorithm>
#include <chrono>

#include "support/clock.h"

namespace window_model {
namespace {

ModelControl FromTemplate(const ControlTemplate& source) {
  ModelControl control;
  control.source = source;
  control.text = std::string(source.text);
  control.visible = source.visible;
  return control;
}

ModelControl SheetButton(int32_t id, const std::string& caption, bool visible) {
  ModelControl control;
  control.source.id = id;
  control.source.kind = ControlKind::kPushButton;
  control.text = caption;
  control.visible = visible;
  return control;
}

// A wizard sheet's buttons as the sheet creates them: Finish hidden until a page asks for it.
std::vector<ModelControl> SheetButtons(const std::array<std::string, 4>& captions) {
  // Captions are taken by position, so SheetButtonCaptions has to keep the order Back, Next,
  // Finish, Cancel.
  return {SheetButton(kIdBack, captions[0], true), SheetButton(kIdNext, captions[1], true),
          SheetButton(kIdFinish, captions[2], false), SheetButton(kIdCancel, captions[3], true)};
}

// Compares through the signed difference so that it still works when the millisecond counter
// wraps: now 5 and due 0xFFFFFFFB differ by 10, so the timer is due. This holds while the two
// times are less than 2^31 ms apart, about 24 days.
bool Due(uint32_t now, uint32_t due) {
  return static_cast<int32_t>(now - due) >= 0;
}

}  // namespace

ModelWindowHost::ModelWindowHost(const support::Clock& clock) : clock_(clock) {}

ModelWindowHost::~ModelWindowHost() = default;

std::array<std::string, 4> ModelWindowHost::SheetButtonCaptions() const {
  return {"< Back", "Next >", "Finish", "Cancel"};
}

// Takes no lock itself: the pointer is good only while the caller holds mutex_, since FinishRun on
// the UI thread erases windows.
ModelWindowHost::Window* ModelWindowHost::Find(WindowId window) {
  const auto found = windows_.find(window);
  return found == windows_.end() ? nullptr : &found->second;
}

const ModelWindowHost::Window* ModelWindowHost::Find(WindowId window) const {
  const auto found = windows_.find(window);
  return found == windows_.end() ? nullptr : &found->second;
}

ModelControl* ModelWindowHost::FindControl(WindowId window, int32_t control) {
  Window* found = Find(window);
  if (found == nullptr)
    return nullptr;
  // With a repeated identifier the first control in template order wins.
  for (ModelControl& candidate : found->controls) {
    if (candidate.source.id == control)
      return &candidate;
  }
  return nullptr;
}

const ModelControl* ModelWindowHost::FindControl(WindowId window, int32_t control) const {
  return const_cast<ModelWindowHost*>(this)->FindControl(window, control);
}

void ModelWindowHost::ChangeControl(WindowId window, int32_t control,
                                    const std::function<void(ModelControl&)>& change) {
  {
    const Lock lock(mutex_);
    ModelControl* found = FindControl(window, control);
    if (found == nullptr)
      return;
    // Runs under the lock, so `change` should be short. A missing window or control returns above
    // without announcing a change.
    change(*found);
  }
  Changed();
}

// Called with mutex_ held, as RunModal does around `create`. A template that is not found gives a
// window without controls.
WindowId ModelWindowHost::NewWindow(Kind kind, int32_t run, uint32_t template_id, WindowId sheet) {
  const WindowId id = next_window_++;
  Window& window = windows_[id];
  window.kind = kind;
  window.run = run;
  window.template_id = template_id;
  window.sheet = sheet;
  if (kind == Kind::kSheet) {
    window.controls = SheetButtons(SheetButtonCaptions());
  } else if (const WindowTemplate* source = FindWindowTemplate(template_id)) {
    for (const ControlTemplate& control : source->controls) {
      window.controls.push_back(FromTemplate(control));
      // The focus starts on the first input control; 0 means none has been found yet.
      if (control.input && window.focus == 0)
        window.focus = control.id;
    }
  }
  return id;
}

// Gives nullopt when the caller should run the window itself: no run is going on, or this already
// is the UI thread. Otherwise the whole run is carried out there and its result returned.
std::optional<int32_t> ModelWindowHost::HandToUiThread(const std::function<int32_t()>& run_here) {
  for (;;) {
    {
      const Lock lock(mutex_);
      if (runs_.empty() || std::this_thread::get_id() == ui_thread_)
        return std::nullopt;
    }
    int32_t result = -1;
    // Invoke fails when the last run ends before the work is done; the next turn then looks again,
    // and may find that this thread can run the window itself.
    if (Invoke([&] { result = run_here(); }))
      return result;
  }
}

int32_t ModelWindowHost::RunModal(const std::function<WindowId(int32_t)>& create,
                                  const std::function<void(WindowId)>& start) {
  bool first = false;
  {
    const Lock lock(mutex_);
    first = runs_.empty();
  }
  if (first)
    OnRunsStarting();
  // Lives on this stack frame while runs_ points to it, so FinishRun must take it out before the
  // return.
  Run run;
  {
    const Lock lock(mutex_);
    if (runs_.empty())
      ui_thread_ = std::this_thread::get_id();
    run.number = next_run_++;
    // Window and run are added under one lock, so no other thread sees one without the other.
    run.window = create(run.number);
    runs_.push_back(&run);
  }
  Changed();
  // The handler may already end the run in here; Loop then returns the result at its first check.
  start(run.window);
  const int32_t result = Loop(run);
  FinishRun(run);
  return result;
}

int32_t ModelWindowHost::RunWizard(const std::vector<WizardPage>& pages, ISheetHandler& handler) {
  if (!CanShowWindows())
    return -1;
  if (const std::optional<int32_t> handed =
          HandToUiThread([&] { return RunWizard(pages, handler); })) {
    return *handed;
  }
  const auto create = [&](int32_t run) {
    const WindowId sheet = NewWindow(Kind::kSheet, run, 0, 0);
    Window& window = windows_[sheet];
    window.sheet_handler = &handler;
    // 0 means that the page has no window yet.
    for (const WizardPage& page : pages)
      window.pages.push_back({page, 0});
    return sheet;
  };
  return RunModal(create, [&](WindowId sheet) {
    // The sheet is shown last, after the handler and the first page have set it up.
    handler.OnCreated(sheet);
    if (!pages.empty())
      ActivatePage(sheet, 0);
    ShowWindow(sheet, kSwShow);
  });
}

int32_t ModelWindowHost::RunDialog(WindowId owner, uint32_t template_id, IDialogHandler& handler) {
  if (!CanShowWindows())
    return -1;
  if (const std::optional<int32_t> handed =
          HandToUiThread([&] { return RunDialog(owner, template_id, handler); })) {
    return *handed;
  }
  const auto create = [&](int32_t run) {
    const WindowId dialog = NewWindow(Kind::kDialog, run, template_id, owner);
    windows_[dialog].dialog_handler = &handler;
    // Set before OnInitDialog, and not touched afterwards, so that a dialog hiding itself there
    // stays hidden.
    windows_[dialog].shown = true;
    return dialog;
  };
  return RunModal(create, [&](WindowId dialog) { handler.OnInitDialog(dialog); });
}

// Each nested run has its own Loop further up the stack, and the innermost one serves tasks and
// timers for all windows. Tasks go before timers, and the end of the run is checked again after
// every one of them.
int32_t ModelWindowHost::Loop(Run& run) {
  for (;;) {
    {
      const Lock lock(mutex_);
      if (run.ended)
        return run.result;
    }
    if (RunOneTask())
      continue;
    if (FiresTimersByClock() && FireDueTimer())
      continue;
    {
      const Lock lock(mutex_);
      if (run.ended)
        return run.result;
    }
    OnIdle();
    std::optional<uint32_t> delay;
    const std::optional<uint32_t> now = clock_.NowMs();
    if (FiresTimersByClock() && now) {
      const Lock lock(mutex_);
      for (const auto& [id, window] : windows_) {
        for (const auto& [timer_id, timer] : window.timers) {
          // An overdue timer gives 0, so the wait ends at once. With no timers `delay` stays empty
          // and the wait has no limit.
          const uint32_t left = Due(*now, timer.due_ms) ? 0 : timer.due_ms - *now;
          delay = delay ? std::min(*delay, left) : left;
        }
      }
    }
    WaitForEvents(delay);
  }
}

void ModelWindowHost::FinishRun(Run& run) {
  bool last = false;
  {
    const Lock lock(mutex_);
    for (auto it = windows_.begin(); it != windows_.end();) {
      // Every window of the run goes, and its timers with it.
      if (it->second.run == run.number)
        it = windows_.erase(it);
      else
        ++it;
    }
    runs_.erase(std::remove(runs_.begin(), runs_.end(), &run), runs_.end());
    last = runs_.empty();
    if (last) {
      // Nobody is left to handle them: their senders go on with 0.
      for (const std::shared_ptr<Task>& task : tasks_)
        task->abandoned = true;
      tasks_.clear();
      ui_thread_ = {};
    }
  }
  Changed();
  if (last)
    OnRunsEnded();
}

bool ModelWindowHost::RunOneTask() {
  std::shared_ptr<Task> task;
  {
    const Lock lock(mutex_);
    if (tasks_.empty())
      return false;
    // The task leaves the queue before it runs, because its work may start a nested Loop that
    // takes the tasks behind it.
    task = tasks_.front();
    tasks_.pop_front();
  }
  task->work();
  {
    const Lock lock(mutex_);
    // Set under the lock so that the sender waiting in Invoke cannot miss it between its check and
    // its sleep.
    task->done = true;
  }
  changed_.notify_all();
  return true;
}

bool ModelWindowHost::FireDueTimer() {
  const std::optional<uint32_t> now = clock_.NowMs();
  if (!now)
    return false;
  WindowId target = 0;
  uint32_t target_timer = 0;
  {
    const Lock lock(mutex_);
    for (auto& [id, window] : windows_) {
      for (auto& [timer_id, timer] : window.timers) {
        if (target == 0 && Due(*now, timer.due_ms)) {
          // Rearmed from now, not from the old due time, so missed ticks are not made up: due at
          // 5000 with interval 1000 but fired at 5300, it is next due at 6300. Doing it before the
          // handler runs lets the handler kill or reset the timer.
          timer.due_ms = *now + timer.interval_ms;
          target = id;
          target_timer = timer_id;
        }
      }
    }
  }
  return target != 0 && FireTimer(target, target_timer);
}

bool ModelWindowHost::FireTimer(WindowId window, uint32_t timer_id) {
  ISheetHandler* sheet = nullptr;
  IPageHandler* page = nullptr;
  IDialogHandler* dialog = nullptr;
  {
    // Handlers are copied out here because the window may be gone by the time OnTimer returns.
    const Lock lock(mutex_);
    const Window* found = Find(window);
    if (found == nullptr || found->timers.count(timer_id) == 0)
      return false;
    sheet = found->sheet_handler;
    page = found->page_handler;
    dialog = found->dialog_handler;
  }
  if (sheet != nullptr)
    sheet->OnTimer(timer_id);
  if (page != nullptr)
    page->OnTimer(timer_id);
  if (dialog != nullptr)
    dialog->OnTimer(timer_id);
  return true;
}

// Runs are kept in starting order, so those after the given one were opened over it and must end
// too for the stack to unwind. Ending a wizard with 1 while a dialog is open gives the dialog 0
// and the wizard 1.
void ModelWindowHost::EndRunsFrom(int32_t run_number, int32_t result) {
  const Lock lock(mutex_);
  bool from_here = false;
  for (Run* run : runs_) {
    if (run->number == run_number) {
      from_here = true;
      run->result = result;
    } else if (from_here) {
      run->result = 0;
    }
    if (from_here)
      run->ended = true;
  }
  Changed();
  Wake();
}

void ModelWindowHost::EndWizard(WindowId sheet, int32_t result) {
  // Still held when EndRunsFrom locks again, so mutex_ has to allow its owner to lock it
  // repeatedly.
  const Lock lock(mutex_);
  if (const Window* window = Find(sheet))
    EndRunsFrom(window->run, result);
}

void ModelWindowHost::EndDialog(WindowId dialog, int32_t result) {
  // The run is looked up from the window, whatever its kind, so the same code serves.
  EndWizard(dialog, result);
}

intptr_t ModelWindowHost::Dispatch(WindowId window, uint32_t message, uintptr_t wparam,
                                   intptr_t lparam) {
  Kind kind = Kind::kSheet;
  ISheetHandler* sheet = nullptr;
  IPageHandler* page = nullptr;
  IDialogHandler* dialog = nullptr;
  {
    const Lock lock(mutex_);
    const Window* found = Find(window);
    if (found == nullptr)
      return 0;
    if (message == kWmQuit) {
      // Ends the whole run, even when the message was addressed to one of the sheet's pages.
      EndRunsFrom(found->run, 0);
      return 0;
    }
    kind = found->kind;
    sheet = found->sheet_handler;
    page = found->page_handler;
    dialog = found->dialog_handler;
  }
  if (message == kWmCommand) {
    // Only the low word is the command: 0x10002 gives 2, kIdCancel.
    const auto command = static_cast<int32_t>(wparam & 0xFFFF);
    if (kind == Kind::kSheet)
      SheetCommand(window, command);
    else if (page != nullptr)
      page->OnCommand(command);
    else if (dialog != nullptr)
      dialog->OnCommand(command);
    return 0;
  }
  if (sheet != nullptr)
    return sheet->OnMessage(message, wparam, lparam);
  if (page != nullptr)
    return page->OnMessage(message, wparam, lparam);
  // Dialogs end up here, as IDialogHandler has no OnMessage.
  return 0;
}

// Returns true only when the work has run to its end, so callers may capture locals by reference.
bool ModelWindowHost::Invoke(const std::function<void()>& work) {
  bool on_ui_thread = false;
  {
    const Lock lock(mutex_);
    if (runs_.empty())
      return false;
    on_ui_thread = std::this_thread::get_id() == ui_thread_;
  }
  if (on_ui_thread) {
    // As SendMessage on the window's own thread: a plain call.
    work();
    return true;
  }
  auto task = std::make_shared<Task>();
  task->work = work;
  {
    const Lock lock(mutex_);
    // Checked again under the lock that guards the push: a task queued after the last run has
    // ended would have nobody to run or abandon it, and the wait below would not end.
    if (runs_.empty())
      return false;
    tasks_.push_back(task);
  }
  changed_.notify_all();
  Wake();
  Lock lock(mutex_);
  changed_.wait(lock, [&] { return task->done || task->abandoned; });
  return task->done;
}

bool ModelWindowHost::Queue(std::function<void()> work) {
  {
    const Lock lock(mutex_);
    if (runs_.empty())
      return false;
    auto task = std::make_shared<Task>();
    task->work = std::move(work);
    tasks_.push_back(task);
  }
  changed_.notify_all();
  Wake();
  return true;
}

intptr_t ModelWindowHost::Send(WindowId window, uint32_t message, uintptr_t wparam,
                               intptr_t lparam) {
  intptr_t result = 0;
  if (!Invoke([&] { result = Dispatch(window, message, wparam, lparam); }))
    return 0;
  return result;
}

void ModelWindowHost::Post(WindowId window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  {
    const Lock lock(mutex_);
    // Only an early way out: the window can still go before the task runs, so Dispatch looks it up
    // again.
    if (Find(window) == nullptr)
      return;
  }
  (void)Queue(
      [this, window, message, wparam, lparam] { (void)Dispatch(window, message, wparam, lparam); });
}

void ModelWindowHost::SetTimer(WindowId window, uint32_t timer_id, uint32_t interval_ms) {
  const uint32_t now = clock_.NowMs().value_or(0);
  {
    const Lock lock(mutex_);
    Window* found = Find(window);
    if (found == nullptr)
      return;
    // An existing timer with this identifier is replaced and starts its interval afresh.
    found->timers[timer_id] = {interval_ms, now + interval_ms};
  }
  Changed();
  // Makes a waiting Loop work out its delay again, as the new timer may be due sooner.
  Wake();
}

void ModelWindowHost::KillTimer(WindowId window, uint32_t timer_id) {
  {
    const Lock lock(mutex_);
    Window* found = Find(window);
    if (found == nullptr)
      return;
    found->timers.erase(timer_id);
  }
  // No Wake is needed: at worst Loop wakes at the old time and finds nothing due.
  Changed();
}

bool ModelWindowHost::WaitForState(const std::function<bool()>& ready, uint32_t timeout_ms) const {
  Lock lock(mutex_);
  // `ready` is called with mutex_ held; false means that it still did not hold when the time ran
  // out.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), ready);
}

void ModelWindowHost::WaitForEvents(std::optional<uint32_t> timeout_ms) {
  Lock lock(mutex_);
  const auto ready = [this] {
    // The innermost run is enough here, because EndRunsFrom ends it along with any run below it.
    return woken_ || !tasks_.empty() || runs_.empty() || runs_.back()->ended;
  };
  if (timeout_ms)
    changed_.wait_for(lock, std::chrono::milliseconds(*timeout_ms), ready);
  else
    changed_.wait(lock, ready);
  woken_ = false;
}

void ModelWindowHost::Wake() {
  {
    const Lock lock(mutex_);
    // The flag stays set until WaitForEvents clears it, so a wake that comes before the wait is
    // not lost.
    woken_ = true;
  }
  changed_.notify_all();
}

void ModelWindowHost::Changed() {
  {
    const Lock lock(mutex_);
    ++generation_;
  }
  changed_.notify_all();
}

}  // namespace window_model
