// The modal dialogs of the Windows window host, from the templates of resources/: centred over
// their owner, their timers, window menu and commands handed to the handler, a tray icon of
// their own, and a hidden start for a dialog that nobody asked to see yet.

#include "platform/win32/tray_icon.h"
#include "platform/win32/wizard_sheet.h"

namespace platform::win32 {
namespace {

constexpr wchar_t kDialogProperty[] = L"VelloroDialog";

struct DialogState {
  window_model::IDialogHandler* handler = nullptr;
  TrayNotifyIcon tray;
  bool initialising = false;
  // The dialog box shows a dialog once its queue is first empty, whatever the dialog did
  // during its initialisation; this showing is the one to undo.
  bool start_hidden = false;
};

DialogState* StateOf(HWND dialog) {
  return dialog == nullptr ? nullptr : static_cast<DialogState*>(GetPropW(dialog, kDialogProperty));
}

// Centres over the owner's rectangle, or over the work area if there is no owner or its rectangle
// can't be read. An owner from 100 to 500 and a dialog 200 wide give a left edge of 100 + (400 -
// 200) / 2 = 200.
void CentreOverOwner(HWND dialog) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  RECT over{};
  RECT own{};
  if (owner == nullptr || !GetWindowRect(owner, &over))
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &over, 0);
  GetWindowRect(dialog, &own);
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  SetWindowPos(dialog, nullptr, over.left + ((over.right - over.left) - width) / 2,
               over.top + ((over.bottom - over.top) - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR Answer(HWND dialog, LRESULT result) {
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
  return TRUE;
}

INT_PTR OnInitDialog(HWND dialog, DialogState& state) {
  SetPropW(dialog, kDialogProperty, &state);
  CentreOverOwner(dialog);
  state.initialising = true;
  state.handler->OnInitDialog(reinterpret_cast<window_model::WindowId>(dialog));
  state.initialising = false;
  // The system puts the focus on the first control that takes it.
  return TRUE;
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG)
    return OnInitDialog(dialog, *reinterpret_cast<DialogState*>(lparam));
  DialogState* state = StateOf(dialog);
  if (state == nullptr)
    return FALSE;
  if (message == EndRunMessage()) {
    EndDialog(dialog, static_cast<INT_PTR>(wparam));
    return TRUE;
  }
  if (state->tray.HandleMessage(message, wparam, lparam))
    return TRUE;
  switch (message) {
    case WM_COMMAND:
      // Buttons (IDOK and IDCANCEL also from Enter, Escape and the close box) and menus, the
      // tray's among them.
      if (HIWORD(wparam) == BN_CLICKED)
        state->handler->OnCommand(static_cast<int32_t>(LOWORD(wparam)));
      return TRUE;
    case WM_SYSCOMMAND:
      if (state->handler->OnSysCommand(static_cast<uint32_t>(wparam & 0xFFF0)))
        return Answer(dialog, 0);
      return FALSE;
    case WM_TIMER:
      state->handler->OnTimer(static_cast<uint32_t>(wparam));
      return TRUE;
    case WM_WINDOWPOSCHANGING: {
      auto& position = *reinterpret_cast<WINDOWPOS*>(lparam);
      if (state->start_hidden && (position.flags & SWP_SHOWWINDOW) != 0) {
        state->start_hidden = false;
        position.flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
      }
      return FALSE;
    }
    case WM_NCDESTROY:
      RemovePropW(dialog, kDialogProperty);
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

int32_t RunModalDialog(HWND owner, uint32_t template_id, window_model::IDialogHandler& handler) {
  DialogState state;
  state.handler = &handler;
  const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(template_id),
                                         owner, &DialogProc, reinterpret_cast<LPARAM>(&state));
  return static_cast<int32_t>(result);
}

TrayNotifyIcon* DialogTray(HWND dialog) {
  DialogState* state = StateOf(dialog);
  return state == nullptr ? nullptr : &state->tray;
}

bool HideDialogAtStart(HWND dialog) {
  DialogState* state = StateOf(dialog);
  if (state == nullptr || !state->initialising)
    return false;
  state->start_hidden = true;
  return true;
}

}  // namespace platform::win32
