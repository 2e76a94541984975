/*
 * Finds a text control inside a window and appends text to it, and builds a window with edit
 * controls that such a search can find. A title leads to the top-level window, its children are
 * checked one by one for a marker, and the match is kept as an integer handle in a HarnessControl.
 * TestHarnessWindow owns the window it creates and destroys it in its destructor, which Win32
 * allows only on the creating thread.
 */
#include "platform/harness_window.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {
namespace {

constexpr int kTextReadLimit = 1024;
constexpr size_t kMaximumControlText = 100;

struct ChildSearch {
  std::wstring marker;
  HWND found = nullptr;
};

BOOL CALLBACK InspectChild(HWND child, LPARAM parameter) {
  auto* search = reinterpret_cast<ChildSearch*>(parameter);
  wchar_t text[kTextReadLimit] = {};
  const int length = GetWindowTextW(child, text, kTextReadLimit);
  const std::wstring_view view(text, length > 0 ? static_cast<size_t>(length) : 0);
  // Only short texts qualify, 1 to 99 characters. The read limit is far larger, so a long text
  // shows up as long instead of being cut to a length that would pass.
  if (!view.empty() && view.size() < kMaximumControlText &&
      view.find(search->marker) != std::wstring_view::npos) {
    search->found = child;
    // FALSE ends the enumeration, so the first match wins.
    return FALSE;
  }
  return TRUE;
}

HWND AsWindow(intptr_t window) {
  return reinterpret_cast<HWND>(window);
}

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0)
    return {};
  // One extra character for the terminator: for the text abc the buffer is 4 long and is then cut
  // back to 3.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int read = GetWindowTextW(window, text.data(), length + 1);
  text.resize(read > 0 ? static_cast<size_t>(read) : 0);
  return text;
}

const wchar_t kTestWindowClass[] = L"VelloroTestHarnessWindow";

}  // namespace

void HarnessControl::Append(const std::u16string& text) const {
  const HWND control = AsWindow(window_);
  // The handle is not owned, so the window may have gone since the search.
  if (!IsWindow(control))
    return;
  const std::wstring wide(text.begin(), text.end());
  // The end as the control knows it now: its text may be far longer than what Open read.
  const LRESULT end = SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
  // An empty selection at the end makes EM_REPLACESEL insert there rather than replace text.
  SendMessageW(control, EM_SETSEL, static_cast<WPARAM>(end), static_cast<LPARAM>(end));
  SendMessageW(control, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str()));
}

std::optional<HarnessControl> FindHarnessControl(const std::string& window_title,
                                                 const std::string& marker) {
  const HWND window = FindWindowW(nullptr, win32::ToWide(window_title).c_str());
  if (window == nullptr)
    return std::nullopt;
  ChildSearch search{win32::ToWide(marker)};
  EnumChildWindows(window, InspectChild, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr)
    return std::nullopt;
  return HarnessControl(reinterpret_cast<intptr_t>(search.found));
}

std::unique_ptr<TestHarnessWindow> TestHarnessWindow::Create(
    const std::string& title, const std::vector<std::string>& child_texts) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class = {};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = instance;
  window_class.lpszClassName = kTestWindowClass;
  RegisterClassW(&window_class);  // fails harmlessly when already registered
  const HWND window =
      CreateWindowExW(0, kTestWindowClass, win32::ToWide(title).c_str(), WS_OVERLAPPEDWINDOW, 0, 0,
                      400, 300, nullptr, nullptr, instance, nullptr);
  if (window == nullptr)
    return nullptr;
  std::vector<intptr_t> children;
  int top = 0;
  for (const std::string& text : child_texts) {
    const HWND child =
        CreateWindowExW(0, L"EDIT", win32::ToWide(text).c_str(),
                        WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, 0, top,
                        380, 60, window, nullptr, instance, nullptr);
    if (child == nullptr) {
      // Destroys the controls made so far along with their parent.
      DestroyWindow(window);
      return nullptr;
    }
    // Zero raises the edit control's limit to its maximum, so that long appended text is not cut
    // at the default one.
    SendMessageW(child, EM_SETLIMITTEXT, 0, 0);
    children.push_back(reinterpret_cast<intptr_t>(child));
    top += 60;
  }
  return std::unique_ptr<TestHarnessWindow>(
      new TestHarnessWindow(reinterpret_cast<intptr_t>(window), std::move(children)));
}

TestHarnessWindow::~TestHarnessWindow() {
  DestroyWindow(AsWindow(window_));
}

std::string TestHarnessWindow::ChildText(size_t index) const {
  if (index >= children_.size())
    return {};
  return win32::FromWide(WindowText(AsWindow(children_[index])));
}

void TestHarnessWindow::SetChildText(size_t index, const std::string& text) {
  if (index < children_.size()) {
    SetWindowTextW(AsWindow(children_[index]), win32::ToWide(text).c_str());
  }
}

}  // namespace platform
