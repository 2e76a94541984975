#pragma once

// The update wizard: seven pages (checking, message, welcome, licence, download, files ready,
// updating), a check thread that asks the session whether an update is needed and routes the
// wizard when it knows, the cancel handling with the postpone dialog, and a finishing thread
// that completes the update once the updating page shows. Worker threads reach the wizard only
// through the view's Send and Post.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "session/run_types.h"
#include "ui/download_page.h"
#include "ui/final_page.h"
#include "ui/intro_page.h"
#include "ui/license_page.h"
#include "ui/message_page.h"
#include "ui/page_manager_layout.h"
#include "ui/wizard_messages.h"

namespace session {
class Velloro;
}

namespace ui {

// What the check found, as the wizard routes on it.
struct CheckOutcome {
  bool update_needed = false;
  bool internet_available = false;
  bool server_found = false;
  bool description_read = false;
};

enum class CheckRoute {
  kClose,              // the wizard closes without a word
  kNoInternet,         // message page, string 227
  kServerUnreachable,  // message page, string 228
  kNotNeeded,          // message page, the UpdateNotNeeded text
  kWelcome,            // welcome page
};

// Where the wizard goes once the check is over. A standard run without an update closes (the
// main application is started as if no check had been made); a test run always goes on.
[[nodiscard]] CheckRoute RouteAfterCheck(const CheckOutcome& outcome, session::RunMode mode);

class PageManager final : public PageManagerLayout {
 public:
  // In test mode hands the session the test document named on the command line. Logs
  // "Checking for updates..."; shows nothing yet.
  PageManager(const WizardParts& parts, session::Velloro& session);
  // Waits for the worker threads.
  ~PageManager() override;
  PageManager(const PageManager&) = delete;
  PageManager& operator=(const PageManager&) = delete;

  // Runs the wizard modally; returns when it has closed. The check thread starts as the window
  // is created. Afterwards a download run still going stops before its next file.
  void Run();

  // Set once the files-ready page has been shown: from then on the update run closes and
  // restarts the main application itself.
  [[nodiscard]] int32_t files_ready() const { return files_ready_; }

  void OnCreated(window_model::WindowId sheet) override;
  bool OnCommand(int32_t command) override;
  intptr_t OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

 private:
  void OnPageReady(window_model::WindowId page) override;
  [[nodiscard]] bool CriticalAtCreation() const override { return critical_at_creation_; }
  void CheckThread();
  void OnCheckDone(bool update_needed);
  void ShowMessage(const std::string& text);
  void FinishingThread();
  // Whether the user confirms a cancel (asked only when an update is known to be needed and the
  // record asks for it).
  bool CancelConfirmed();
  // By page number (kPage...): the index it has in the sheet now.
  [[nodiscard]] int32_t IndexOf(int32_t page) const;
  void SelectPage(int32_t page);
  void RemovePage(int32_t page);

  session::Velloro& session_;
  bool critical_at_creation_;
  IntroPage checking_;
  IntroPage welcome_;
  LicensePage license_;
  DownloadPage download_;
  FinalPage files_ready_page_;
  FinalPage updating_;
  MessagePage message_;
  // The page numbers in the sheet, in order.
  std::vector<int32_t> present_;
  std::atomic<int32_t> files_ready_{0};
  std::thread check_thread_;
  std::thread finishing_thread_;
};

}  // namespace ui
