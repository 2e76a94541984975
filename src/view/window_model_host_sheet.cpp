// The sheet's rules (pages shown by index, created on first show; PSM_SETWIZBUTTONS; IDCANCEL
// to the sheet's handler first) and what the user does to the windows of the model.

#include "view/window_model_host.h"

#include <algorithm>

namespace window_model {
namespace {

// Translates the press codes that presenters send into the identifiers of the sheet's buttons. An
// unknown code gives 0.
int32_t ButtonOf(int32_t press) {
  switch (press) {
    case kPsbtnBack:
      return kIdBack;
    case kPsbtnNext:
      return kIdNext;
    case kPsbtnFinish:
      return kIdFinish;
    case kPsbtnCancel:
      return kIdCancel;
    default:
      return 0;
  }
}

}  // namespace

// Every page change by index ends here: SelectPage, and Back and Next through PressButton. An
// index out of range is ignored, which is what stops Back on the first page (index -1) and Next on
// the last.
void ModelWindowHost::ActivatePage(WindowId sheet, int32_t index) {
  IPageHandler* handler = nullptr;
  WindowId page = 0;
  bool first = false;
  {
    const Lock lock(mutex_);
    Window* window = Find(sheet);
    if (window == nullptr || index < 0 || index >= static_cast<int32_t>(window->pages.size()))
      return;
    PageSlot& slot = window->pages[static_cast<size_t>(index)];
    // The index is set before the handlers run, so a handler that changes the page again or reads
    // the screen starts from the new page.
    window->current = index;
    first = slot.window == 0;
    if (first) {
      // The new window takes the sheet's run number, so it belongs to the same run. Adding it to
      // the map leaves `window` and `slot` valid, since a std::map does not move its elements on
      // insertion.
      slot.window = NewWindow(Kind::kPage, window->run, slot.page.template_id, sheet);
      windows_[slot.window].page_handler = slot.page.handler;
    }
    page = slot.window;
    handler = slot.page.handler;
  }
  Changed();
  if (handler == nullptr)
    return;
  // OnInitDialog comes once, on the first showing, when the page's controls already exist.
  // OnSetActive follows on every activation, the first included. Both use values copied under the
  // lock, because a handler may change the pages.
  if (first)
    handler->OnInitDialog(page, sheet);
  handler->OnSetActive();
}

void ModelWindowHost::SelectPage(WindowId sheet, int32_t index) {
  ActivatePage(sheet, index);
}

void ModelWindowHost::RemovePage(WindowId sheet, int32_t index) {
  {
    const Lock lock(mutex_);
    Window* window = Find(sheet);
    if (window == nullptr || index < 0 || index >= static_cast<int32_t>(window->pages.size()))
      return;
    // The id must be read before the slot is erased, as the page's window is removed by it
    // afterwards.
    const WindowId page = window->pages[static_cast<size_t>(index)].window;
    window->pages.erase(window->pages.begin() + index);
    // Keeps the same page current when an earlier one goes: with page 3 current, removing page 1
    // makes it page 2. No handler is called.
    if (index < window->current)
      --window->current;
    // A page that was never shown has no window to remove.
    if (page != 0)
      windows_.erase(page);
  }
  Changed();
}

void ModelWindowHost::SetWizardButtons(WindowId sheet, uint32_t flags) {
  {
    const Lock lock(mutex_);
    ModelControl* back = FindControl(sheet, kIdBack);
    ModelControl* next = FindControl(sheet, kIdNext);
    ModelControl* finish = FindControl(sheet, kIdFinish);
    // Only a window that has all three buttons is changed, so the call does nothing for pages and
    // dialogs.
    if (back == nullptr || next == nullptr || finish == nullptr)
      return;
    back->enabled = (flags & kPswizbBack) != 0;
    next->enabled = (flags & kPswizbNext) != 0;
    finish->enabled = false;
    // Finish takes the place of Next, so just one of the two is visible. Back with Finish enables
    // Back, hides Next and shows Finish enabled. If kPswizbDisabledFinish is among the flags,
    // Finish is shown but disabled, even when kPswizbFinish is set too.
    if ((flags & (kPswizbFinish | kPswizbDisabledFinish)) != 0) {
      next->visible = false;
      finish->visible = true;
      finish->enabled = (flags & kPswizbDisabledFinish) == 0;
    } else {
      finish->visible = false;
      next->visible = true;
    }
  }
  Changed();
}

// Acts on the sheet without looking at whether the button is enabled or visible, so a presenter
// can press a disabled one; that check is made for the user in UserPressButton.
void ModelWindowHost::PressButton(WindowId sheet, int32_t button) {
  const int32_t id = ButtonOf(button);
  int32_t current = -1;
  int32_t run = 0;
  {
    const Lock lock(mutex_);
    const Window* window = Find(sheet);
    if (window == nullptr || window->kind != Kind::kSheet)
      return;
    current = window->current;
    run = window->run;
  }
  // Back and Next move one page by index and rely on ActivatePage to refuse a step past either
  // end. Finish ends the run with result 1 without asking the sheet's handler, while Cancel goes
  // through SheetCommand, where the handler can stop it.
  if (id == kIdBack)
    ActivatePage(sheet, current - 1);
  else if (id == kIdNext)
    ActivatePage(sheet, current + 1);
  else if (id == kIdFinish)
    EndRunsFrom(run, 1);
  else if (id == kIdCancel)
    SheetCommand(sheet, kIdCancel);
}

// The lock is released before the press is passed on, since PressButton may run handlers.
void ModelWindowHost::UserPressButton(WindowId sheet, int32_t button_id) {
  {
    const Lock lock(mutex_);
    const ModelControl* button = FindControl(sheet, button_id);
    if (button == nullptr || !button->Available())
      return;
  }
  switch (button_id) {
    case kIdBack:
      PressButton(sheet, kPsbtnBack);
      break;
    case kIdNext:
      PressButton(sheet, kPsbtnNext);
      break;
    case kIdFinish:
      PressButton(sheet, kPsbtnFinish);
      break;
    case kIdCancel:
      PressButton(sheet, kPsbtnCancel);
      break;
    default:
      break;
  }
}

void ModelWindowHost::SheetCommand(WindowId sheet, int32_t command) {
  ISheetHandler* handler = nullptr;
  {
    const Lock lock(mutex_);
    const Window* window = Find(sheet);
    if (window == nullptr)
      return;
    handler = window->sheet_handler;
  }
  // A handler that returns true has dealt with the command, and the sheet stays open even for
  // Cancel. Otherwise Cancel ends the run with result 0, and other commands have no default
  // action.
  if (handler != nullptr && handler->OnCommand(command))
    return;
  if (command == kIdCancel) {
    const Lock lock(mutex_);
    // The handler may have closed the sheet itself while declining the command, so it is looked up
    // again.
    if (const Window* window = Find(sheet))
      EndRunsFrom(window->run, 0);
  }
}

// The control's new state is stored before any handler hears of the click, so a handler that calls
// IsChecked gets the value after the click.
void ModelWindowHost::UserClick(WindowId window, int32_t control) {
  Kind kind = Kind::kPage;
  IPageHandler* page = nullptr;
  IDialogHandler* dialog = nullptr;
  {
    const Lock lock(mutex_);
    Window* found = Find(window);
    ModelControl* clicked = FindControl(window, control);
    if (found == nullptr || clicked == nullptr || !clicked->Available())
      return;
    const ControlKind what = clicked->source.kind;
    if (what == ControlKind::kCheckBox) {
      clicked->checked = !clicked->checked;
    } else if (what == ControlKind::kRadioButton) {
      // The group runs from its first button to the next group start or other control.
      auto at = std::find_if(found->controls.begin(), found->controls.end(),
                             [&](const ModelControl& c) { return &c == clicked; });
      auto start = at;
      // Walks back to the group's first button. For A (group start), B, C (group start), D, a
      // click on B goes back to A, clears A and B, stops at C and then checks B; C and D keep
      // their state.
      while (start != found->controls.begin() && !start->source.group &&
             std::prev(start)->source.kind == ControlKind::kRadioButton) {
        --start;
      }
      // The first button usually carries the group flag itself, so it is exempt from the test that
      // ends the loop at the next group start.
      for (auto it = start;
           it != found->controls.end() && it->source.kind == ControlKind::kRadioButton &&
           (it == start || !it->source.group);
           ++it) {
        it->checked = false;
      }
      clicked->checked = true;
    } else if (what != ControlKind::kPushButton) {
      // Other kinds of control do not react to a click: no state changes and no handler is called.
      return;
    }
    kind = found->kind;
    page = found->page_handler;
    dialog = found->dialog_handler;
  }
  Changed();
  // A sheet's buttons go through SheetCommand so that Cancel keeps its default action. Page and
  // dialog handlers get the command directly, with no default after it.
  if (kind == Kind::kSheet)
    SheetCommand(window, control);
  else if (page != nullptr)
    page->OnCommand(control);
  else if (dialog != nullptr)
    dialog->OnCommand(control);
}

void ModelWindowHost::UserClose(WindowId window) {
  Kind kind = Kind::kSheet;
  ISheetHandler* sheet = nullptr;
  IDialogHandler* dialog = nullptr;
  {
    const Lock lock(mutex_);
    const Window* found = Find(window);
    if (found == nullptr || !found->close_enabled)
      return;
    kind = found->kind;
    sheet = found->sheet_handler;
    dialog = found->dialog_handler;
  }
  if (kind == Kind::kDialog) {
    // The dialog is not ended here. Its handler gets the Cancel command and decides whether to
    // call EndDialog.
    if (dialog != nullptr)
      dialog->OnCommand(kIdCancel);
  } else if (kind == Kind::kSheet && (sheet == nullptr || !sheet->OnSysCommand(kScClose))) {
    // When OnSysCommand does not take the close, it becomes a Cancel, so the handler has a second
    // chance to refuse in OnCommand before the run ends with 0.
    SheetCommand(window, kIdCancel);
  }
}

// Either kind of handler can take the minimise by returning true, for instance to hide the window
// instead; the minimised flag is then left alone. Pages cannot be minimised.
void ModelWindowHost::UserMinimize(WindowId sheet) {
  ISheetHandler* handler = nullptr;
  IDialogHandler* dialog = nullptr;
  {
    const Lock lock(mutex_);
    const Window* found = Find(sheet);
    if (found == nullptr || (found->kind != Kind::kSheet && found->kind != Kind::kDialog))
      return;
    handler = found->sheet_handler;
    dialog = found->dialog_handler;
  }
  if (handler != nullptr && handler->OnSysCommand(kScMinimize))
    return;
  if (dialog != nullptr && dialog->OnSysCommand(kScMinimize))
    return;
  {
    const Lock lock(mutex_);
    if (Window* found = Find(sheet))
      found->minimized = true;
  }
  Changed();
}

// The command is cut to its low 16 bits, as WM_COMMAND carries the identifier there, so the
// notification code in the high word is 0. Unlike UserClick, this does not check that a control
// exists or is available.
void ModelWindowHost::UserCommand(WindowId window, int32_t command) {
  (void)Dispatch(window, kWmCommand, static_cast<uint16_t>(command), 0);
}

// Replaces the whole text instead of appending to it. No handler is told, so a presenter gets the
// input when it calls GetText.
void ModelWindowHost::UserType(WindowId window, int32_t control, const std::string& text) {
  {
    const Lock lock(mutex_);
    ModelControl* found = FindControl(window, control);
    if (found == nullptr || !found->source.input || !found->Available())
      return;
    found->text = text;
  }
  Changed();
}

// Any available control can take the focus, not just an input edit. When the request is refused,
// the focus stays where it was.
void ModelWindowHost::UserFocus(WindowId window, int32_t control) {
  {
    const Lock lock(mutex_);
    Window* found = Find(window);
    const ModelControl* target = FindControl(window, control);
    if (found == nullptr || target == nullptr || !target->Available())
      return;
    found->focus = control;
  }
  Changed();
}

bool ModelWindowHost::IsDialogWindow(WindowId window) const {
  const Lock lock(mutex_);
  const Window* found = Find(window);
  return found != nullptr && found->kind == Kind::kDialog;
}

}  // namespace window_model
