#pragma once

// The download page: starts the download run, which reports here as the notify window (its
// messages come through the view's Send and Post, so they are handled on the UI thread), and
// shows the files' progress, the current file with its size, and the time left once the rate
// meter's estimate is steady. When every file is in, it moves on by itself, except in a test
// run, whose user moves on.

#include <cstdint>

#include "session/notify_window.h"
#include "ui/general_page.h"

namespace session {
class Velloro;
}

namespace ui {

class DownloadPage final : public GeneralPage, public session::INotifyWindow {
 public:
  DownloadPage(const WizardParts& parts, session::Velloro& session);

  void OnSetActive() override;
  void OnTimer(uint32_t timer_id) override;
  intptr_t OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

  // The notify window of the download run, over the view.
  [[nodiscard]] intptr_t Handle() const override { return window(); }
  intptr_t Send(uint32_t message, uintptr_t wparam, intptr_t lparam) override;
  void Post(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

 private:
  void Initialize() override;
  void OnTotals(uint32_t file_count, uint32_t total_bytes);
  void OnFile(const char16_t* local_path, uint64_t size);
  void OnDone();

  session::Velloro& session_;
  uint32_t file_count_ = 0;
  uint32_t files_started_ = 0;
  // The first steady estimate decides whether the time is shown at all.
  bool time_decided_ = false;
  bool show_time_ = false;
};

}  // namespace ui
