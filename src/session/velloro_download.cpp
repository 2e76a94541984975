// The download run of the update session: every file the file list still needs goes through one
// CFileTransfer into the download folder, and the notify window hears of each step.

#include <chrono>
#include <thread>

#include "items/download_items.h"
#include "log/client_log.h"
#include "session/velloro.h"
#include "startup/run_context.h"
#include "support/text.h"
#include "transport/file_transfer.h"
#include "transport/server_selection.h"
#include "ui/notify_window.h"

namespace session {
namespace {

constexpr uint32_t kWaitBeforeFileMs = 500;

}  // namespace

// The exchange lets exactly one caller start the run, even when several arrive together. The flag
// is not reset here or in the run, so a failed run is not repeated. The result says nothing about
// success; `transfer_succeeded` does.
bool Velloro::StartDownload(ui::INotifyWindow* notify_window) {
  if (download_started_.exchange(1) != 0)
    return true;
  // Must be set before the thread starts, since the run reads it without a lock.
  notify_window_ = notify_window;
  if (test_document_ != 0) {
    Post(ui::kWmuDownloadDone, 1, 0);
    transfer_succeeded = 1;
    return true;
  }
  const size_t count = parts_.items.FileList().Files().size();
  parts_.log.LogSection("Downloading files");
  parts_.log.LogNumber("No. file requests", static_cast<uint32_t>(count));
  // An empty list counts as a success, so the finishing step can still run.
  if (count == 0) {
    transfer_succeeded = 1;
    Post(ui::kWmuDownloadDone, 1, 0);
    return true;
  }
  // On this thread the outcome is settled when the call returns, so a silent caller can go
  // straight on to the finishing step.
  if (parts_.run_context.update_type == startup::UpdateType::kSilent)
    DownloadRun();
  else
    download_thread_ = std::thread([this] { DownloadRun(); });
  return true;
}

// One transfer object serves all files. It gets its downloader through the callback, which asks
// the server selection at each call. Without a window the owner handle is 0.
void Velloro::DownloadRun() {
  const intptr_t owner = notify_window_ != nullptr ? notify_window_->Handle() : 0;
  transport::CFileTransfer transfer(owner, parts_.run_context.update_type,
                                    {parts_.log, parts_.file_managers,
                                     [this] {
                                       int32_t network = 0;
                                       return parts_.servers.GetDownloader(network);
                                     },
                                     parts_.rate_meter, parts_.message_boxes});
  const items::DownloadFile& list = parts_.items.FileList();
  const std::vector<items::FileEntry>& files = list.Files();
  // The totals cover the whole list, including files skipped below: with three entries of which
  // one is already there, the window hears of three files but only two are announced.
  Send(ui::kWmuDownloadTotals, files.size(), static_cast<intptr_t>(list.TotalBytes()));
  for (const items::FileEntry& file : files) {
    if (file.already_downloaded || !file.download_needed)
      continue;
    // The page copies the path during the call.
    const std::u16string local_path = support::Utf8ToUtf16(file.local_path);
    // Has to be a send rather than a post: the path pointer refers to a local string that is gone
    // after this iteration.
    Send(ui::kWmuDownloadFile, reinterpret_cast<uintptr_t>(local_path.c_str()), file.size);
    parts_.log.LogTextNumber("Download file", file.remote_path, static_cast<uint32_t>(file.size));
    Wait(kWaitBeforeFileMs);
    // The first failure ends the run with `transfer_succeeded` still 0, which makes CompleteUpdate
    // return false at once.
    if (!transfer.TransferFile(list.DownloadFolder(), file.remote_path, file.temporary_name,
                               static_cast<uint32_t>(file.size), file.crc)) {
      Post(ui::kWmQuit, 0, 0);
      parts_.log.LogLine("File transfer error occured");
      return;
    }
  }
  // Set first: the window may start the finishing step as soon as it hears of the end.
  transfer_succeeded = 1;
  Send(ui::kWmuDownloadDone, 1, static_cast<intptr_t>(files.size()));
}

void Velloro::Wait(uint32_t milliseconds) {
  if (parts_.sleep)
    parts_.sleep(milliseconds);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Like Post, does nothing without a window, so the run needs no null checks of its own.
void Velloro::Send(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (notify_window_ != nullptr)
    (void)notify_window_->Send(message, wparam, lparam);
}

void Velloro::Post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (notify_window_ != nullptr)
    notify_window_->Post(message, wparam, lparam);
}

}  // namespace session
