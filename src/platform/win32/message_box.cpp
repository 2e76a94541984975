/*
 * Shows a modal message box, or sends the text to the debugger output instead.
 */
#include "platform/message_box.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace platform {

int32_t ShowModalMessageBox(intptr_t owner, const std::string& text, const std::string& caption,
                            uint32_t style) {
  // Blocks until the user answers; the converted strings live until the call returns.
  return MessageBoxW(reinterpret_cast<HWND>(owner), win32::ToWide(text).c_str(),
                     win32::ToWide(caption).c_str(), style);
}

void WriteUnseenMessage(const std::string& text, const std::string& caption) {
  OutputDebugStringW(win32::ToWide(caption + ": " + text + "\r\n").c_str());
}

}  // namespace platform
