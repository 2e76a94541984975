#pragma once

// The window messages, timers and commands by which the wizard's sheet, its pages and its worker
// threads talk, with the system's values. The download run's own messages are those of
// session/notify_window.h.

#include <cstdint>

#include "view/window_host.h"
#include "view/window_templates.h"

namespace ui {

// Page to sheet, sent once from the page's first OnInitDialog; wParam: the page's window.
inline constexpr uint32_t kWmuPageReady = window_model::kWmApp;
// Posted by the download page to itself: start the download run.
inline constexpr uint32_t kWmuStartDownload = window_model::kWmApp + 1;
// Sheet to page: the page answers its page flags (kPspHideHeader), for the header painting.
inline constexpr uint32_t kWmuPageFlags = window_model::kWmApp + 6;
// Check thread to sheet, sent: the check is over; wParam: 1 when an update is needed.
inline constexpr uint32_t kWmuCheckDone = window_model::kWmApp + 7;
// To the sheet: ends its run, as WM_QUIT would; nothing inside the client sends it.
inline constexpr uint32_t kWmuQuit = window_model::kWmApp + 100;
// The tray icon's notifications to the sheet; wParam: the icon, lParam: the mouse event.
inline constexpr uint32_t kWmuTrayNotify = 0x0400 + 100;

// Timers.
inline constexpr uint32_t kIdtShowWizard = 10001;  // 30 minutes after the sheet was created
inline constexpr uint32_t kShowWizardMs = 1800000;
inline constexpr uint32_t kIdtDownloadProgress = 42346;
inline constexpr uint32_t kDownloadProgressMs = 500;

// Tray menu commands.
inline constexpr int32_t kIdTrayOpen = window_model::kIdTrayOpen;
inline constexpr int32_t kIdTraySchedule = window_model::kIdTraySchedule;

// The wizard's pages by their index in the sheet as it is built (the licence page may be removed
// later, which moves the two after it forward).
inline constexpr int32_t kPageChecking = 0;
inline constexpr int32_t kPageMessage = 1;
inline constexpr int32_t kPageWelcome = 2;
inline constexpr int32_t kPageLicense = 3;
inline constexpr int32_t kPageDownload = 4;
inline constexpr int32_t kPageFilesReady = 5;
inline constexpr int32_t kPageUpdating = 6;
inline constexpr int32_t kPageCount = 7;

}  // namespace ui
