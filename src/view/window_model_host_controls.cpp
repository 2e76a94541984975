// The window model's controls and window states, as the presenters set them and the hosts built
// on the model read them.

#include "view/window_model_host.h"

#include <optional>

namespace window_model {

// The caption belongs to the window and not to a control, so kWindowItself is handled here, and
// any other id goes through ChangeControl. An id that names no window changes nothing and signals
// nothing.
void ModelWindowHost::SetText(WindowId window, int32_t control, const std::string& text) {
  if (control == kWindowItself) {
    {
      const Lock lock(mutex_);
      Window* found = Find(window);
      if (found == nullptr)
        return;
      found->caption = text;
    }
    Changed();
    return;
  }
  ChangeControl(window, control, [&](ModelControl& c) { c.text = text; });
}

// An empty string can mean an empty text, a missing control or a missing window. A caller that
// must tell these apart can ask Control(), which returns none for the last two.
std::string ModelWindowHost::GetText(WindowId window, int32_t control) const {
  const Lock lock(mutex_);
  if (control == kWindowItself) {
    const Window* found = Find(window);
    return found == nullptr ? std::string() : found->caption;
  }
  const ModelControl* found = FindControl(window, control);
  return found == nullptr ? std::string() : found->text;
}

void ModelWindowHost::SetVisible(WindowId window, int32_t control, bool visible) {
  ChangeControl(window, control, [&](ModelControl& c) { c.visible = visible; });
}

void ModelWindowHost::SetEnabled(WindowId window, int32_t control, bool enabled) {
  ChangeControl(window, control, [&](ModelControl& c) { c.enabled = enabled; });
}

void ModelWindowHost::SetChecked(WindowId window, int32_t control, bool checked) {
  ChangeControl(window, control, [&](ModelControl& c) { c.checked = checked; });
}

bool ModelWindowHost::IsChecked(WindowId window, int32_t control) const {
  const Lock lock(mutex_);
  const ModelControl* found = FindControl(window, control);
  return found != nullptr && found->checked;
}

void ModelWindowHost::SetProgressRange(WindowId window, int32_t control, uint32_t maximum) {
  ChangeControl(window, control, [&](ModelControl& c) { c.range = maximum; });
}

void ModelWindowHost::SetProgressPos(WindowId window, int32_t control, uint32_t position) {
  ChangeControl(window, control, [&](ModelControl& c) { c.position = position; });
}

void ModelWindowHost::SetTitleFont(WindowId window, int32_t control) {
  ChangeControl(window, control, [&](ModelControl& c) { c.title_font = true; });
}

// Stretches the control from its present top edge down to the bottom of the window's template.
// With a template 200 high and a control at y 150, the new height is 50. The top edge is read from
// the model and not from the template, so a control that has been moved is measured from its new
// place. Without a template nothing changes.
void ModelWindowHost::ExtendToBottom(WindowId window, int32_t control) {
  int32_t bottom = 0;
  {
    const Lock lock(mutex_);
    const Window* found = Find(window);
    const WindowTemplate* source =
        found == nullptr ? nullptr : FindWindowTemplate(found->template_id);
    if (source == nullptr)
      return;
    bottom = source->height;
  }
  ChangeControl(window, control,
                [&](ModelControl& c) { c.source.rect.height = bottom - c.source.rect.y; });
}

void ModelWindowHost::MoveToControl(WindowId window, int32_t control, int32_t other) {
  // The rectangle is copied while the lock is held, because a pointer to the other control could
  // not be relied on after the lock is released.
  std::optional<DialogRect> place;
  {
    const Lock lock(mutex_);
    if (const ModelControl* found = FindControl(window, other))
      place = found->source.rect;
  }
  // The whole rectangle is taken over, size as well as position. When `other` does not exist the
  // rectangle stays as it was, but the control still counts as in sight again.
  ChangeControl(window, control, [&](ModelControl& c) {
    if (place)
      c.source.rect = *place;
    c.out_of_sight = false;
  });
}

// Only the place and the flag change. `visible` and `enabled` keep their values, yet Available()
// turns false, so the user can no longer click, type into or focus the control while presenters
// can still read and set it.
void ModelWindowHost::MoveOutOfSight(WindowId window, int32_t control) {
  ChangeControl(window, control, [&](ModelControl& c) {
    c.source.rect = {-100, -100, 0, 0};
    c.out_of_sight = true;
  });
}

void ModelWindowHost::ResetWindowMenu(WindowId window) {
  // Close is the one menu command whose state the model keeps, so enabling it is the whole reset.
  EnableWindowMenuItem(window, kScClose, true);
}

void ModelWindowHost::EnableWindowMenuItem(WindowId window, uint32_t command, bool enabled) {
  {
    const Lock lock(mutex_);
    Window* found = Find(window);
    if (found == nullptr || command != kScClose)
      return;
    found->close_enabled = enabled;
  }
  Changed();
}

void ModelWindowHost::SetIcons(WindowId window, uint32_t icon_id) {}

void ModelWindowHost::PlaceWindow(WindowId window, bool topmost) {
  // The model keeps neither a position nor a topmost state, so placing a window comes down to
  // showing it, and a sheet's handler can still refuse through MayShow.
  ShowWindow(window, kSwShow);
}

// Works in three steps: read the handler under the lock, ask it with the lock released, then look
// the window up again and apply the answer.
void ModelWindowHost::ShowWindow(WindowId window, int32_t show_command) {
  ISheetHandler* handler = nullptr;
  {
    const Lock lock(mutex_);
    const Window* found = Find(window);
    if (found == nullptr)
      return;
    handler = found->sheet_handler;
  }
  // Hiding is never put to the handler, and a window without a sheet handler may always be shown.
  const bool may_show = show_command == kSwHide || handler == nullptr || handler->MayShow();
  {
    const Lock lock(mutex_);
    // MayShow can call back into the host and close the window, so the pointer found before the
    // call must not be used here.
    Window* found = Find(window);
    if (found == nullptr)
      return;
    if (show_command == kSwHide) {
      found->shown = false;
    } else if (may_show) {
      found->shown = true;
      // Only kSwRestore ends the minimised state. After kSwShow a minimised sheet has `shown` set
      // but stays minimised, and Screen() goes on reporting it as not shown.
      if (show_command == kSwRestore)
        found->minimized = false;
    }
  }
  Changed();
}

// Reports the show state alone: a window that is shown and then minimised still counts as visible
// here, whereas the `shown` that Screen() gives for a sheet needs both.
bool ModelWindowHost::IsVisible(WindowId window) const {
  const Lock lock(mutex_);
  const Window* found = Find(window);
  return found != nullptr && found->shown;
}

bool ModelWindowHost::IsMinimized(WindowId window) const {
  const Lock lock(mutex_);
  const Window* found = Find(window);
  return found != nullptr && found->minimized;
}

void ModelWindowHost::BringToForeground(WindowId window) {
  Changed();
}

void ModelWindowHost::SetLink(WindowId sheet, const std::string& label, const std::string& target) {
  {
    const Lock lock(mutex_);
    Window* found = Find(sheet);
    if (found == nullptr)
      return;
    found->link_label = label;
    found->link_target = target;
  }
  Changed();
}

bool ModelWindowHost::AddTrayIcon(WindowId window, const TrayIcon& icon) {
  {
    const Lock lock(mutex_);
    Window* found = Find(window);
    if (found == nullptr)
      return false;
    // A window has one icon at most, so a second call replaces the first.
    found->tray = icon;
  }
  Changed();
  return true;
}

void ModelWindowHost::ShowBalloon(WindowId window, const Balloon& balloon) {
  {
    const Lock lock(mutex_);
    Window* found = Find(window);
    // A balloon hangs on the tray icon, so without one the call is dropped; AddTrayIcon has to
    // come first. A later balloon replaces the earlier one.
    if (found == nullptr || !found->tray)
      return;
    found->balloon = balloon;
  }
  Changed();
}

// The lock is held for the whole copy, so page, controls and buttons all belong to the same
// moment. Only the last run counts: a dialog over a sheet hides the sheet's contents from the
// result.
ModelScreen ModelWindowHost::Screen() const {
  const Lock lock(mutex_);
  ModelScreen screen;
  if (runs_.empty())
    return screen;
  const Window* top = Find(runs_.back()->window);
  if (top == nullptr)
    return screen;
  screen.window = runs_.back()->window;
  screen.caption = top->caption;
  screen.close_enabled = top->close_enabled;
  // For a dialog, `sheet` is its owner, and it is reported as shown whatever its own flag says.
  // The button, page, link and tray fields keep their defaults.
  if (top->kind == Kind::kDialog) {
    screen.kind = ModelScreenKind::kDialog;
    screen.sheet = top->sheet;
    screen.template_id = top->template_id;
    screen.controls = top->controls;
    screen.focus = top->focus;
    screen.shown = true;
    return screen;
  }
  screen.kind = ModelScreenKind::kSheet;
  screen.sheet = screen.window;
  // For a sheet, `window` means the current page, so the sheet's own id is taken out again. It
  // stays 0 while no page is current.
  screen.window = 0;
  screen.shown = top->shown && !top->minimized;
  screen.buttons = top->controls;
  screen.link_label = top->link_label;
  screen.link_target = top->link_target;
  screen.has_tray = top->tray.has_value();
  screen.balloon = top->balloon;
  screen.page_index = top->current;
  screen.page_count = static_cast<int32_t>(top->pages.size());
  // The index is -1 before the first page is activated, and can equal the count after a removal:
  // with three pages and the last one current, removing that one leaves index 2 and count 2.
  if (top->current >= 0 && top->current < screen.page_count) {
    const PageSlot& slot = top->pages[static_cast<size_t>(top->current)];
    screen.window = slot.window;
    screen.page_handler = slot.page.handler;
    screen.template_id = slot.page.template_id;
    screen.has_header = (slot.page.flags & kPspHideHeader) == 0;
    screen.header_title = slot.page.header_title;
    screen.header_subtitle = slot.page.header_subtitle;
    // A page's window exists only once the page has been shown. Until then the header and template
    // come from its slot, and the control list stays empty.
    if (const Window* page = Find(slot.window)) {
      screen.controls = page->controls;
      screen.focus = page->focus;
    }
  }
  return screen;
}

bool ModelWindowHost::Running() const {
  const Lock lock(mutex_);
  return !runs_.empty();
}

// Returns a copy, so the caller can look at it without the lock, but it does not follow later
// changes.
std::optional<ModelControl> ModelWindowHost::Control(WindowId window, int32_t control) const {
  const Lock lock(mutex_);
  const ModelControl* found = FindControl(window, control);
  if (found == nullptr)
    return std::nullopt;
  return *found;
}

bool ModelWindowHost::HasTimer(WindowId window, uint32_t timer_id) const {
  const Lock lock(mutex_);
  const Window* found = Find(window);
  return found != nullptr && found->timers.count(timer_id) != 0;
}

}  // namespace window_model
