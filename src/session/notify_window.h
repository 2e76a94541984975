#pragma once

// The window that follows the download run (the wizard's download page). The run reports to it
// with window messages of fixed values; a window host delivers them, so that the run works the
// same with a real window, with none, or with a test's recorder.

#include <cstdint>

namespace session {

// WM_APP + 2. Sent. wParam: number of files to fetch; lParam: total bytes to fetch.
inline constexpr uint32_t kWmuDownloadTotals = 0x8002;
// WM_APP + 3. Sent. wParam: the local path as a zero-terminated UTF-16 text, valid only during
// the call; lParam: the file's size in bytes.
inline constexpr uint32_t kWmuDownloadFile = 0x8003;
// WM_APP + 5. Sent after a download run, posted when there was nothing to fetch. wParam: 1;
// lParam: number of files.
inline constexpr uint32_t kWmuDownloadDone = 0x8005;
// Posted when fetching a file failed: ends the receiving thread's message loop.
inline constexpr uint32_t kWmQuit = 0x0012;

class INotifyWindow {
 public:
  virtual ~INotifyWindow() = default;
  // The window's handle, which also owns the message boxes of the run.
  [[nodiscard]] virtual intptr_t Handle() const = 0;
  // Delivers the message and returns once the window has handled it.
  virtual intptr_t Send(uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
  // Queues the message for the window's thread and returns at once.
  virtual void Post(uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
};

}  // namespace session
