// The modal dialogs of the Windows window host, from the templates of resources/.

#include "platform/win32/wizard_sheet.h"

namespace platform::win32 {
namespace {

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

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* handler = reinterpret_cast<IDialogHandler*>(lparam);
    // Stored before OnInitDialog runs, so that messages sent while it works already find the
    // handler.
    SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    CentreOverOwner(dialog);
    handler->OnInitDialog(reinterpret_cast<WindowId>(dialog));
    return TRUE;
  }
  auto* handler = reinterpret_cast<IDialogHandler*>(GetWindowLongPtrW(dialog, DWLP_USER));
  // Some messages arrive before WM_INITDIALOG, when no handler is stored yet.
  if (handler == nullptr)
    return FALSE;
  if (message == EndRunMessage()) {
    // The sender's wparam becomes the result that RunModalDialog returns.
    EndDialog(dialog, static_cast<INT_PTR>(wparam));
    return TRUE;
  }
  if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED) {
    // IDOK and IDCANCEL (Enter, Escape, the close box) come this way too.
    handler->OnCommand(static_cast<int32_t>(LOWORD(wparam)));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

// Returns only after the dialog has ended, so the handler need only outlive this call.
int32_t RunModalDialog(HWND owner, uint32_t template_id, IDialogHandler& handler) {
  const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(template_id),
                                         owner, &DialogProc, reinterpret_cast<LPARAM>(&handler));
  return static_cast<int32_t>(result);
}

}  // namespace platform::win32
