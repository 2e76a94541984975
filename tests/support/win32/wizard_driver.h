#pragma once

// Drives the real client's wizard from a test under Wine, as a user would: finds the sheet and
// its dialogs by caption, reads what the controls show, presses the sheet's buttons
// (PSM_PRESSBUTTON) and clicks controls (BM_CLICK), and takes pictures of the windows.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace test_support {

// Waits up to `timeout_ms` until `ready` holds, looking every 50 ms; true when it did.
bool WaitUntil(const std::function<bool()>& ready, int timeout_ms);

// The visible top-level dialog window (a sheet or a dialog) of that caption; null when none.
[[nodiscard]] HWND FindDialogWindow(const std::string& caption, HWND owner = nullptr);

// The top-level windows, one line each (class, caption, visible), for a failure's message.
[[nodiscard]] std::string TopLevelWindows();

// The sheet's current page and its index (PSM_GETCURRENTPAGEHWND, PSM_HWNDTOINDEX); -1 when
// there is none.
[[nodiscard]] HWND CurrentPage(HWND sheet);
[[nodiscard]] int CurrentPageIndex(HWND sheet);

// A control's text (WM_GETTEXT, so edit controls answer too); the window's own with id 0.
[[nodiscard]] std::string ControlText(HWND window, int id);
[[nodiscard]] bool ControlVisible(HWND window, int id);
[[nodiscard]] bool ControlEnabled(HWND window, int id);
[[nodiscard]] bool ControlChecked(HWND window, int id);

// Posted, so that a button that opens a modal window does not hold the test.
void PressSheetButton(HWND sheet, int button);
void ClickControl(HWND window, int id);

struct Picture {
  bool taken = false;
  int width = 0;
  int height = 0;
  double variance = 0;  // of the pixels' grey values: 0 for a blank picture
};

// The window as the screen shows it, written to `path` as a 24-bit BMP.
Picture TakePicture(HWND window, const std::string& path);

// Starts a program without waiting for it; the process handle, null when it did not start.
[[nodiscard]] HANDLE StartProgram(const std::string& program, const std::string& arguments);

}  // namespace test_support
