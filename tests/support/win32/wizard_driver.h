#pragma once

// Drives the real client's wizard from a test under Wine, as a user would: finds the sheet and
// its dialogs by caption, reads what the controls show, presses the sheet's buttons
// (PSM_PRESSBUTTON) and clicks controls (BM_CLICK), and takes pictures of the windows.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

// Waits up to `timeout_ms` until `ready` holds, looking every 50 ms; true when it did.
bool WaitUntil(const std::function<bool()>& ready, int timeout_ms);

// The visible top-level dialog window (a sheet or a dialog) of that caption; null when none.
[[nodiscard]] HWND FindDialogWindow(const std::string& caption, HWND owner = nullptr);

// The top-level dialog window of that caption, shown or hidden; null when none.
[[nodiscard]] HWND FindAnyDialogWindow(const std::string& caption);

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

// Types `text` into an edit control (WM_SETTEXT).
void TypeText(HWND window, int id, const std::string& text);
// The control of the window's thread that has the keyboard focus; null when none.
[[nodiscard]] HWND FocusedControl(HWND window);

// Whether the shell's notification area holds the icon `id` of `owner` (asked with an
// NIM_MODIFY that changes nothing, which the shell refuses for an icon it does not have).
[[nodiscard]] bool TrayIconExists(HWND owner, UINT id);
// Takes the icon away as if the shell had lost it (NIM_DELETE).
void DeleteTrayIcon(HWND owner, UINT id);

// Posted, so that a button that opens a modal window does not hold the test.
void PressSheetButton(HWND sheet, int button);
void ClickControl(HWND window, int id);

struct Picture {
  bool taken = false;
  int width = 0;
  int height = 0;
  double variance = 0;  // of the pixels' grey values: 0 for a blank picture
};

// The window as the screen shows it, written to `path` as a 24-bit BMP and beside it, under the
// same name ending in .png, as a PNG.
Picture TakePicture(HWND window, const std::string& path);

// Starts a program without waiting for it; the process handle, null when it did not start.
[[nodiscard]] HANDLE StartProgram(const std::string& program, const std::string& arguments);

// Starts a program under Wine as a process whose Unix environment also holds `variables`
// ("NAME=VALUE"). A process that CreateProcess starts takes its Unix environment, and with it
// the locale its languages come from, from its parent's whatever its Windows environment
// holds, while a Unix program started from here gets the Windows one: so this starts
// `env VARIABLES... wine PROGRAM ARGUMENTS`. The launcher's handle tells nothing: find the
// program by its windows (WindowProcess). False when the launcher did not start.
bool StartWineProgramWith(const std::vector<std::string>& variables, const std::string& program,
                          const std::string& arguments);

// The process that owns a window, opened to wait for and end; null when it cannot be opened.
[[nodiscard]] HANDLE WindowProcess(HWND window);

// The Unix path of a path on Wine's drive Z: (the Unix root); "" for a path elsewhere.
[[nodiscard]] std::string UnixPath(const std::string& windows_path);

}  // namespace test_support
