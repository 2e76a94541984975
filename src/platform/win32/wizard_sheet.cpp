#include "platform/win32/wizard_sheet.h"

#include <commctrl.h>
#include <ole2.h>
#include <olectl.h>
#include <prsht.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "platform/win32/com_ptr.h"
#include "platform/win32/tray_icon.h"
#include "platform/win32/wide.h"

namespace platform::win32 {
namespace {

constexpr wchar_t kSheetProperty[] = L"VelloroSheet";
constexpr uint32_t kHeaderImage = 1062;     // BINARY: a JPEG
constexpr uint32_t kWatermarkImage = 1061;  // BINARY: a GIF
// Identifies the link in WM_NOTIFY, so it must differ from the identifiers of the sheet's own
// controls.
constexpr int kLinkId = 0x7F00;
// Pixels by which the link starts below the top of the Back button.
constexpr int kLinkDrop = 4;
constexpr int kLinkLeft = 10;

struct PageSlot {
  window_model::IPageHandler* handler = nullptr;
  std::wstring header_title;
  std::wstring header_subtitle;
};

struct SheetState {
  window_model::ISheetHandler* handler = nullptr;
  HWND window = nullptr;
  WNDPROC original = nullptr;
  int32_t result = 0;
  bool ending = false;
  std::wstring caption;
  bool has_caption = false;
  HWND link = nullptr;
  std::wstring link_target;
  TrayNotifyIcon tray;
};

// The sheet that PropertySheetW is creating on this thread: its callback carries no argument.
thread_local SheetState* g_creating = nullptr;

SheetState* StateOf(HWND sheet) {
  return static_cast<SheetState*>(GetPropW(sheet, kSheetProperty));
}

// Climbs from the window until one carries the sheet property. For a top-level popup GetParent
// gives the owner, so a dialog owned by a sheet finds that sheet as well.
HWND SheetWindowOf(HWND window) {
  for (HWND at = window; at != nullptr; at = GetParent(at)) {
    if (StateOf(at) != nullptr)
      return at;
  }
  return nullptr;
}

// A picture of a BINARY resource (any format OLE reads) as a plain bitmap of our own.
HBITMAP LoadPictureResource(uint32_t id) {
  HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(id), L"BINARY");
  const DWORD size = resource == nullptr ? 0 : SizeofResource(nullptr, resource);
  const void* bytes = size == 0 ? nullptr : LockResource(LoadResource(nullptr, resource));
  if (bytes == nullptr)
    return nullptr;
  // CreateStreamOnHGlobal needs movable global memory, which resource data is not, hence the copy.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  void* copy = memory == nullptr ? nullptr : GlobalLock(memory);
  if (copy == nullptr) {
    GlobalFree(memory);
    return nullptr;
  }
  CopyMemory(copy, bytes, size);
  GlobalUnlock(memory);
  ComPtr<IStream> stream;
  // TRUE hands the memory to the stream, which frees it at its last release. Only a failed
  // creation leaves it to be freed here, so the later returns must not do so.
  if (FAILED(CreateStreamOnHGlobal(memory, TRUE, stream.Put()))) {
    GlobalFree(memory);
    return nullptr;
  }
  ComPtr<IPicture> picture;
  if (FAILED(OleLoadPicture(stream.Get(), static_cast<LONG>(size), FALSE, IID_IPicture,
                            reinterpret_cast<void**>(picture.Put())))) {
    return nullptr;
  }
  OLE_HANDLE handle = 0;
  if (FAILED(picture->get_Handle(&handle)))
    return nullptr;
  // The picture owns its bitmap: the sheet gets a copy that outlives it.
  return static_cast<HBITMAP>(CopyImage(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle)),
                                        IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

// Owns a bitmap handle for the length of a scope. It cannot be copied, since two owners would
// delete the same handle.
struct Bitmap {
  HBITMAP handle;
  explicit Bitmap(HBITMAP bitmap) : handle(bitmap) {}
  ~Bitmap() {
    if (handle != nullptr)
      DeleteObject(handle);
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
};

// Answers a mouse click or the Enter key on the link. True means handled, which includes a target
// that was not opened.
bool OnLinkNotify(SheetState& state, const NMHDR& header) {
  if (header.idFrom != static_cast<UINT_PTR>(kLinkId) ||
      (header.code != NM_CLICK && header.code != NM_RETURN)) {
    return false;
  }
  // Only a web address is opened: the shell would run a program named there just as well.
  const std::wstring& target = state.link_target;
  if (target.starts_with(L"http://") || target.starts_with(L"https://"))
    ShellExecuteW(state.window, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return true;
}

LRESULT CallOriginal(SheetState& state, UINT message, WPARAM wparam, LPARAM lparam) {
  return CallWindowProcW(state.original, state.window, message, wparam, lparam);
}

LRESULT OnSheetCommand(SheetState& state, WPARAM wparam, LPARAM lparam) {
  const auto command = static_cast<int32_t>(LOWORD(wparam));
  if (!state.ending && state.handler->OnCommand(command))
    return 0;
  // Only the user's cancel resets the result. EndSheet(window, 1) also arrives here as IDCANCEL,
  // but with ending set, so its 1 is kept.
  if (command == IDCANCEL && !state.ending)
    state.result = 0;
  return CallOriginal(state, WM_COMMAND, wparam, lparam);
}

LRESULT OnSheetSysCommand(SheetState& state, WPARAM wparam, LPARAM lparam) {
  // The system uses the low four bits itself: 0xF063 has to be masked to 0xF060 to be recognised
  // as SC_CLOSE.
  const auto command = static_cast<uint32_t>(wparam & 0xFFF0);
  if (state.handler->OnSysCommand(command))
    return 0;
  if (command == SC_CLOSE) {
    // The close box is a cancel, as the Cancel button and Escape are.
    if (!state.handler->OnCommand(IDCANCEL))
      EndSheet(state.window, 0);
    return 0;
  }
  return CallOriginal(state, WM_SYSCOMMAND, wparam, lparam);
}

LRESULT CALLBACK SheetProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  SheetState& state = *StateOf(window);
  if (message == EndRunMessage()) {
    EndSheet(window, static_cast<int32_t>(wparam));
    return 0;
  }
  if (state.tray.added() && message == state.tray.callback_message())
    (void)state.handler->OnMessage(message, wparam, lparam);
  if (state.tray.HandleMessage(message, wparam, lparam))
    return 0;
  if (message >= WM_APP && message < 0xC000)
    return state.handler->OnMessage(message, wparam, lparam);
  switch (message) {
    case WM_COMMAND:
      return OnSheetCommand(state, wparam, lparam);
    case WM_SYSCOMMAND:
      return OnSheetSysCommand(state, wparam, lparam);
    case WM_TIMER:
      state.handler->OnTimer(static_cast<uint32_t>(wparam));
      return 0;
    case WM_SETTEXT:
      // The sheet titles itself after each page; ours have no titles of their own.
      if (state.has_caption)
        return CallOriginal(state, message, 0, reinterpret_cast<LPARAM>(state.caption.c_str()));
      break;
    case WM_NOTIFY:
      if (OnLinkNotify(state, *reinterpret_cast<const NMHDR*>(lparam)))
        return 0;
      break;
    case WM_WINDOWPOSCHANGING:
      // Whatever shows the sheet (its own creation, the page manager's placement, a restore)
      // while a background run keeps it behind the tray.
      if (!state.handler->MayShow())
        reinterpret_cast<WINDOWPOS*>(lparam)->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
      break;
    case WM_NCDESTROY: {
      const WNDPROC original = state.original;
      RemovePropW(window, kSheetProperty);
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
      return CallWindowProcW(original, window, message, wparam, lparam);
    }
    default:
      break;
  }
  return CallOriginal(state, message, wparam, lparam);
}

// Takes the sheet's messages and tells the handler that it exists, before any page does.
void AttachSheet(HWND sheet) {
  SheetState* state = g_creating;
  if (state == nullptr || state->window != nullptr)
    return;
  state->window = sheet;
  SetPropW(sheet, kSheetProperty, state);
  state->original = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SheetProc)));
  SetWindowLongPtrW(sheet, GWL_STYLE, GetWindowLongPtrW(sheet, GWL_STYLE) | WS_MINIMIZEBOX);
  state->handler->OnCreated(reinterpret_cast<window_model::WindowId>(sheet));
}

// Keeps the sheet hidden from the start when its handler says so.
void HideTemplate(LPARAM dialog_template) {
  auto* words = reinterpret_cast<WORD*>(dialog_template);
  // An extended template has 0xFFFF as its second word and its style after version, signature,
  // help identifier and extended style: 2 + 2 + 4 + 4 = 12 bytes, or 6 words. A plain template
  // starts with the style.
  const bool extended = words[1] == 0xFFFF;
  auto* style = reinterpret_cast<DWORD*>(extended ? words + 6 : words);
  *style &= ~static_cast<DWORD>(WS_VISIBLE);
}

int CALLBACK SheetCallback(HWND sheet, UINT message, LPARAM lparam) {
  if (message == PSCB_PRECREATE && g_creating != nullptr && !g_creating->handler->MayShow())
    HideTemplate(lparam);
  else if (message == PSCB_INITIALIZED)
    AttachSheet(sheet);
  return 0;
}

// A dialog procedure's return value mostly says only whether it handled the message; the answer
// for the sender is stored here, and the procedure then returns TRUE.
void SetResult(HWND page, LONG_PTR result) {
  SetWindowLongPtrW(page, DWLP_MSGRESULT, result);
}

BOOL OnPageNotify(HWND page, window_model::IPageHandler& handler, const NMHDR& header) {
  switch (header.code) {
    case PSN_SETACTIVE:
      handler.OnSetActive();
      SetResult(page, 0);
      return TRUE;
    case PSN_WIZFINISH:
      if (SheetState* state = StateOf(GetParent(page)); state != nullptr)
        state->result = 1;
      SetResult(page, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* slot = reinterpret_cast<PageSlot*>(reinterpret_cast<PROPSHEETPAGEW*>(lparam)->lParam);
    SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(slot));
    HWND sheet = GetParent(page);
    AttachSheet(sheet);
    slot->handler->OnInitDialog(reinterpret_cast<window_model::WindowId>(page),
                                reinterpret_cast<window_model::WindowId>(sheet));
    return TRUE;
  }
  auto* slot = reinterpret_cast<PageSlot*>(GetWindowLongPtrW(page, DWLP_USER));
  if (slot == nullptr)
    return FALSE;
  if (message == EndRunMessage()) {
    EndSheet(page, static_cast<int32_t>(wparam));
    return TRUE;
  }
  if (message >= WM_APP && message < 0xC000) {
    SetResult(page, slot->handler->OnMessage(message, wparam, lparam));
    return TRUE;
  }
  switch (message) {
    case WM_NOTIFY:
      return OnPageNotify(page, *slot->handler, *reinterpret_cast<const NMHDR*>(lparam));
    case WM_COMMAND:
      if (HIWORD(wparam) == BN_CLICKED)
        slot->handler->OnCommand(static_cast<int32_t>(LOWORD(wparam)));
      return TRUE;
    case WM_TIMER:
      slot->handler->OnTimer(static_cast<uint32_t>(wparam));
      return TRUE;
    default:
      return FALSE;
  }
}

HPROPSHEETPAGE CreatePage(const window_model::WizardPage& page, PageSlot& slot) {
  PROPSHEETPAGEW sheet_page{};
  sheet_page.dwSize = sizeof(sheet_page);
  sheet_page.hInstance = GetModuleHandleW(nullptr);
  sheet_page.pszTemplate = MAKEINTRESOURCEW(page.template_id);
  sheet_page.pfnDlgProc = &PageProc;
  sheet_page.lParam = reinterpret_cast<LPARAM>(&slot);
  sheet_page.dwFlags = PSP_DEFAULT;
  if ((page.flags & window_model::kPspHideHeader) != 0) {
    sheet_page.dwFlags |= PSP_HIDEHEADER;
  } else {
    slot.header_title = ToWide(page.header_title);
    slot.header_subtitle = ToWide(page.header_subtitle);
    sheet_page.dwFlags |= PSP_USEHEADERTITLE | PSP_USEHEADERSUBTITLE;
    sheet_page.pszHeaderTitle = slot.header_title.c_str();
    sheet_page.pszHeaderSubTitle = slot.header_subtitle.c_str();
  }
  return CreatePropertySheetPageW(&sheet_page);
}

}  // namespace

UINT EndRunMessage() {
  // Registered at the first call; the same name gives the same number throughout the Windows
  // session.
  static const UINT message = RegisterWindowMessageW(L"VelloroEndRun");
  return message;
}

int32_t RunSheet(const std::vector<window_model::WizardPage>& pages,
                 window_model::ISheetHandler& handler) {
  SheetState state;
  state.handler = &handler;
  std::vector<std::unique_ptr<PageSlot>> slots;
  std::vector<HPROPSHEETPAGE> handles;
  for (const window_model::WizardPage& page : pages) {
    slots.push_back(std::make_unique<PageSlot>());
    slots.back()->handler = page.handler;
    HPROPSHEETPAGE handle = CreatePage(page, *slots.back());
    if (handle == nullptr) {
      for (HPROPSHEETPAGE made : handles)
        DestroyPropertySheetPage(made);
      return -1;
    }
    handles.push_back(handle);
  }
  const Bitmap header(LoadPictureResource(kHeaderImage));
  const Bitmap watermark(LoadPictureResource(kWatermarkImage));
  PROPSHEETHEADERW sheet{};
  sheet.dwSize = sizeof(sheet);
  sheet.dwFlags = PSH_WIZARD97 | PSH_USECALLBACK | PSH_WATERMARK | PSH_USEHBMWATERMARK |
                  PSH_HEADER | PSH_USEHBMHEADER;
  sheet.hwndParent = GetActiveWindow();
  sheet.hInstance = GetModuleHandleW(nullptr);
  sheet.nPages = static_cast<UINT>(handles.size());
  sheet.phpage = handles.data();
  sheet.hbmWatermark = watermark.handle;
  sheet.hbmHeader = header.handle;
  sheet.pfnCallback = &SheetCallback;
  SheetState* const outer = std::exchange(g_creating, &state);
  const INT_PTR shown = PropertySheetW(&sheet);
  g_creating = outer;
  if (shown < 0 && state.window == nullptr)
    return -1;
  return state.result;
}

void EndSheet(HWND window, int32_t result) {
  HWND sheet = SheetWindowOf(window);
  SheetState* state = sheet == nullptr ? nullptr : StateOf(sheet);
  // The first call wins: a second one neither presses Cancel again nor changes the result.
  if (state == nullptr || state->ending)
    return;
  // Set before the button is pressed, since that press comes back through OnSheetCommand before
  // the call returns.
  state->ending = true;
  state->result = result;
  // The sheet's own cancel ends a modal run without asking the handler again; it ignores a
  // Cancel button that a page has disabled.
  EnableWindow(GetDlgItem(sheet, IDCANCEL), TRUE);
  CallOriginal(*state, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  // The sheet's loop looks at its end only once a message has been posted to it: a run ended
  // from a message sent by another thread would wait for the user's next move.
  PostMessageW(sheet, WM_NULL, 0, 0);
}

window_model::ISheetHandler* SheetHandlerOf(HWND window) {
  HWND sheet = SheetWindowOf(window);
  return sheet == nullptr ? nullptr : StateOf(sheet)->handler;
}

bool IsSheet(HWND window) {
  return window != nullptr && StateOf(window) != nullptr;
}

bool SetSheetCaption(HWND sheet, const std::string& caption) {
  SheetState* state = IsSheet(sheet) ? StateOf(sheet) : nullptr;
  if (state == nullptr)
    return false;
  // Stored first, because the WM_SETTEXT that follows is answered with the stored caption and not
  // with the text it carries.
  state->caption = ToWide(caption);
  state->has_caption = true;
  SetWindowTextW(sheet, state->caption.c_str());
  return true;
}

void SetSheetLink(HWND sheet, const std::string& label, const std::string& target) {
  SheetState* state = IsSheet(sheet) ? StateOf(sheet) : nullptr;
  if (state == nullptr)
    return;
  if (state->link == nullptr) {
    HWND back = GetDlgItem(sheet, window_model::kIdBack);
    RECT place{};
    if (back == nullptr || !GetWindowRect(back, &place))
      return;
    MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&place), 2);
    const int top = place.top + kLinkDrop;
    state->link = CreateWindowExW(0, WC_LINK, L"", WS_CHILD | WS_TABSTOP, kLinkLeft, top,
                                  place.left - kLinkLeft, place.bottom - place.top, sheet,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLinkId)),
                                  GetModuleHandleW(nullptr), nullptr);
    if (state->link == nullptr)
      return;
    SendMessageW(state->link, WM_SETFONT, SendMessageW(sheet, WM_GETFONT, 0, 0), FALSE);
  }
  state->link_target = ToWide(target);
  SetWindowTextW(state->link, ToWide("<A>" + label + "</A>").c_str());
  ShowWindow(state->link, label.empty() ? SW_HIDE : SW_SHOW);
}

TrayNotifyIcon* SheetTray(HWND sheet) {
  SheetState* state = IsSheet(sheet) ? StateOf(sheet) : nullptr;
  return state == nullptr ? nullptr : &state->tray;
}

}  // namespace platform::win32
