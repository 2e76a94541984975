#include "ui/page_manager.h"

#include <algorithm>

#include "config/client_configuration.h"
#include "items/phases.h"
#include "log/client_log.h"
#include "platform/platform_session.h"
#include "session/client_status.h"
#include "session/run_context.h"
#include "session/screen_texts.h"
#include "session/update_session.h"
#include "support/clock.h"
#include "ui/user_exit_page.h"

namespace ui {
namespace {

// The checking page stays up at least this long, so that it can be read.
constexpr int64_t kCheckingPageSeconds = 2;

}  // namespace

// The order of the tests decides the answer: a standard run without an update closes before the
// connection is looked at, so being offline brings no message there. In a background run with
// internet and server found but neither an update nor a description read, the result is
// kServerUnreachable, because without the description nothing shows that the update is not needed.
CheckRoute RouteAfterCheck(const CheckOutcome& outcome, session::RunMode mode) {
  if (mode == session::RunMode::kStandard && !outcome.update_needed)
    return CheckRoute::kClose;
  if (mode == session::RunMode::kTest)
    return CheckRoute::kWelcome;
  if (!outcome.internet_available)
    return CheckRoute::kNoInternet;
  if (!outcome.server_found)
    return CheckRoute::kServerUnreachable;
  if (!outcome.update_needed)
    return outcome.description_read ? CheckRoute::kNotNeeded : CheckRoute::kServerUnreachable;
  return CheckRoute::kWelcome;
}

PageManager::PageManager(const WizardParts& parts, session::Velloro& session)
    : PageManagerLayout(parts),
      session_(session),
      // Only a check the entry point made before the wizard tells the type this early.
      critical_at_creation_(session.check_done() != 0 &&
                            session.description().update_type == session::UpdateType::kCritical),
      checking_(parts, {}),
      welcome_(parts, items::kOnWelcomeScreen),
      license_(parts),
      download_(parts, session),
      files_ready_page_(parts, session, items::kOnUpdateFilesReadyScreen, false),
      updating_(parts, session, {}, true),
      message_(parts) {
  if (parts_.run_context.run_mode == session::RunMode::kTest)
    session_.SetTestDocument(session::TestDocumentPath(parts_.run_context.command_line));
  checking_.SetTexts(parts_.screen_texts.GetString(session::kIdsChecking), {});
  checking_.HideButtons();
  // Must keep the order in which Run lists the pages, since IndexOf takes a position here as the
  // page's index in the sheet.
  present_ = {kPageChecking, kPageMessage,    kPageWelcome, kPageLicense,
              kPageDownload, kPageFilesReady, kPageUpdating};
  parts_.log.LogSection("Checking for updates...");
}

// Destroying a std::thread that is still joinable terminates the program, so a thread that Run has
// not joined is joined here.
PageManager::~PageManager() {
  if (check_thread_.joinable())
    check_thread_.join();
  if (finishing_thread_.joinable())
    finishing_thread_.join();
}

void PageManager::Run() {
  const session::ScreenTexts& texts = parts_.screen_texts;
  const std::vector<window_model::WizardPage> pages = {
      checking_.Page(),
      message_.Page(),
      welcome_.Page(),
      license_.Page(texts.GetString(session::kIdsLicenseTitle),
                    texts.GetString(session::kIdsLicenseSubtitle)),
      download_.Page(texts.GetString(session::kIdsRetrievingFiles),
                     texts.GetString(session::kIdsDownloadSubtitle)),
      files_ready_page_.Page(),
      updating_.Page(),
  };
  (void)parts_.view.RunWizard(pages, *this);
  session_.StopDownloadRun();
  if (check_thread_.joinable())
    check_thread_.join();
  if (finishing_thread_.joinable())
    finishing_thread_.join();
}

void PageManager::OnCreated(window_model::WindowId sheet) {
  PageManagerLayout::OnCreated(sheet);
  // Started with the window, so that its messages always find it.
  check_thread_ = std::thread([this] { CheckThread(); });
}

void PageManager::CheckThread() {
  (void)platform::PrepareThisThread();
  const support::Clock& clock = parts_.clock;
  const int64_t started = clock.SecondsSince1970();
  bool update_needed = false;
  if (session_.FindServers() || parts_.run_context.run_mode == session::RunMode::kTest)
    update_needed = session_.CheckForUpdate();
  const int64_t remaining = kCheckingPageSeconds - (clock.SecondsSince1970() - started);
  if (remaining > 0)
    clock.Sleep(static_cast<uint32_t>(remaining * 1000));
  (void)parts_.view.Send(sheet(), kWmuCheckDone, update_needed ? 1 : 0, 0);
}

void PageManager::OnCheckDone(bool update_needed) {
  const CheckOutcome outcome{update_needed, session_.internet_available() != 0,
                             session_.server_found() != 0, session_.description_read() != 0};
  const session::ScreenTexts& texts = parts_.screen_texts;
  switch (RouteAfterCheck(outcome, parts_.run_context.run_mode)) {
    case CheckRoute::kClose:
      parts_.view.Post(sheet(), window_model::kWmQuit, 0, 0);
      break;
    case CheckRoute::kNoInternet:
      ShowMessage(texts.GetString(session::kIdsNoInternetConnection));
      break;
    case CheckRoute::kServerUnreachable:
      ShowMessage(texts.GetString(session::kIdsServerUnreachable));
      break;
    case CheckRoute::kNotNeeded:
      ShowMessage(texts.UpdateNotNeeded());
      break;
    case CheckRoute::kWelcome:
      // The texts are in place before the page is first shown.
      welcome_.SetTexts(texts.Welcome(), texts.Reason());
      if (texts.License().empty())
        RemovePage(kPageLicense);
      SelectPage(kPageWelcome);
      break;
  }
}

void PageManager::ShowMessage(const std::string& text) {
  // The text goes in before the selection, because the message page reads it when it becomes
  // current.
  message_.SetMessage(text);
  SelectPage(kPageMessage);
}

intptr_t PageManager::OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (message == kWmuCheckDone) {
    OnCheckDone(wparam != 0);
    return 0;
  }
  return PageManagerLayout::OnMessage(message, wparam, lparam);
}

void PageManager::OnPageReady(window_model::WindowId page) {
  PageManagerLayout::OnPageReady(page);
  if (page == files_ready_page_.window()) {
    files_ready_ = 1;
    parts_.view.ShowWindow(sheet(), window_model::kSwRestore);
  } else if (page == updating_.window()) {
    parts_.status.SetFinalStepReached(true);
    finishing_thread_ = std::thread([this] { FinishingThread(); });
  }
}

void PageManager::FinishingThread() {
  (void)platform::PrepareThisThread();
  // A test run installs nothing.
  if (parts_.run_context.run_mode != session::RunMode::kTest)
    (void)session_.CompleteUpdate();
  (void)parts_.view.Send(sheet(), window_model::kWmCommand, window_model::kIdClose, 0);
}

bool PageManager::OnCommand(int32_t command) {
  if (command == window_model::kIdCancel)
    return !CancelConfirmed();
  if (command == window_model::kIdClose) {
    parts_.view.EndWizard(sheet(), 1);
    return true;
  }
  return PageManagerLayout::OnCommand(command);
}

bool PageManager::CancelConfirmed() {
  // While the check still runs no update is known: its answer is not waited for here.
  if (parts_.configuration.ask_before_cancel == 0 || session_.check_done() == 0 ||
      !session_.CheckForUpdate()) {
    return true;
  }
  UserExitPage dialog(parts_);
  // Every answer other than kUserExitContinue counts as a confirmed cancel.
  return dialog.Run(sheet()) != kUserExitContinue;
}

// Gives -1 for a page that has been removed; SelectPage and RemovePage then do nothing.
int32_t PageManager::IndexOf(int32_t page) const {
  const auto found = std::find(present_.begin(), present_.end(), page);
  return found == present_.end() ? -1 : static_cast<int32_t>(found - present_.begin());
}

void PageManager::SelectPage(int32_t page) {
  const int32_t index = IndexOf(page);
  if (index >= 0)
    parts_.view.SelectPage(sheet(), index);
}

void PageManager::RemovePage(int32_t page) {
  const int32_t index = IndexOf(page);
  if (index < 0)
    return;
  parts_.view.RemovePage(sheet(), index);
  // Sheet and list must lose the same index together, or later selections would open the wrong
  // page.
  present_.erase(present_.begin() + index);
}

}  // namespace ui
