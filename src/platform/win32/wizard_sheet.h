#pragma once

// The wizard's Wizard97 property sheet and the modal dialogs of the Windows window host: the
// windows are built from the templates of resources/, and their messages are handed to the
// presenters' handlers (window_host.h) on the thread that runs them.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "view/window_host.h"

namespace platform::win32 {

class TrayNotifyIcon;

// Runs the sheet modally over the active window. Returns the run's result (1 after Finish or
// EndSheet with 1, 0 after a cancel or WM_QUIT), -1 when the sheet could not be shown.
int32_t RunSheet(const std::vector<window_model::WizardPage>& pages,
                 window_model::ISheetHandler& handler);
// Ends the run that `window` (the sheet or one of its pages) belongs to, with `result`.
void EndSheet(HWND window, int32_t result);
// The handler of the sheet that `window` is or belongs to; null for other windows.
[[nodiscard]] window_model::ISheetHandler* SheetHandlerOf(HWND window);
// Whether `window` is a sheet of RunSheet.
[[nodiscard]] bool IsSheet(HWND window);

// The sheet's caption, kept whatever page shows; false when `sheet` is none of RunSheet.
bool SetSheetCaption(HWND sheet, const std::string& caption);
// The link in the sheet's button row; an empty label hides it.
void SetSheetLink(HWND sheet, const std::string& label, const std::string& target);
// The tray icon of a sheet or of a dialog of RunModalDialog (deleted with its window); null
// for other windows.
[[nodiscard]] TrayNotifyIcon* SheetTray(HWND sheet);
[[nodiscard]] TrayNotifyIcon* DialogTray(HWND dialog);

// Runs the dialog template modally, centred over `owner` (over the work area without one),
// the focus on its first control that takes it. Its handler gets its timers, its window menu
// commands and every command (buttons, Enter, Escape, the close box, its tray menu).
int32_t RunModalDialog(HWND owner, uint32_t template_id, window_model::IDialogHandler& handler);
// For a dialog of RunModalDialog that its handler hides while it is being initialised: the
// dialog box's first showing then leaves it hidden. False for any other window.
bool HideDialogAtStart(HWND dialog);

// Posted to a window of a run (sheet, page or dialog): ends the run with wParam as its result.
// WM_QUIT itself would end every message loop of the thread.
[[nodiscard]] UINT EndRunMessage();

}  // namespace platform::win32
