// The download run of the update session: every file the file list still needs goes through one
// CFileTransfer into the download folder, and the notify window hears of each step.

#include "items/download_items.h"
#include "log/client_log.h"
#include "session/notify_window.h"
#include "session/update_session.h"
#include "support/clock.h"
#include "support/text.h"
#include "transport/file_transfer.h"
#include "transport/server_selection.h"

namespace session {
namespace {

constexpr uint32_t kWaitBeforeFileMs = 500;

}  // namespace

void Velloro::StartDownload(INotifyWindow* notify_window) {
  if (download_started_.exchange(1) != 0)
    return;
  notify_window_ = notify_window;
  if (test_document_ != 0) {
    Post(kWmuDownloadDone, 1, 0);
    transfer_succeeded = 1;
    return;
  }
  const size_t count = parts_.items.FileList().Files().size();
  parts_.log.LogSection("Downloading files");
  parts_.log.LogNumber("No. file requests", static_cast<uint32_t>(count));
  if (count == 0) {
    transfer_succeeded = 1;
    Post(kWmuDownloadDone, 1, 0);
    return;
  }
  if (Silent())
    DownloadRun();
  else
    download_thread_ = std::thread([this] { DownloadRun(); });
}

void Velloro::WaitForDownloadRun() {
  if (download_thread_.joinable())
    download_thread_.join();
}

void Velloro::StopDownloadRun() {
  stop_requested_ = 1;
}

void Velloro::DownloadRun() {
  const intptr_t owner = notify_window_ != nullptr ? notify_window_->Handle() : 0;
  transport::CFileTransfer transfer(
      owner, Silent() ? transport::FailureBoxes::kNone : transport::FailureBoxes::kShown,
      {parts_.log, parts_.file_managers,
       [this] { return parts_.servers.GetDownloader().downloader; }, parts_.rate_meter,
       parts_.message_boxes,
       [this](const std::string& temporary_name) {
         parts_.items.DownloadArrived(temporary_name);
       }});
  const items::DownloadFile& list = parts_.items.FileList();
  const std::vector<items::FileEntry>& files = list.Files();
  // Checked again: the folder may have gone since the check, and someone else made it anew.
  if (!DownloadFolderUsable(DownloadFolder(parts_.temporary_folder))) {
    Post(kWmQuit, 0, 0);
    parts_.log.LogLine("File transfer error occured");
    return;
  }
  Send(kWmuDownloadTotals, files.size(), static_cast<intptr_t>(list.TotalBytes()));
  for (const items::FileEntry& file : files) {
    if (!file.download_needed)
      continue;
    // Only a signed description's checksums are to be trusted over its CRC alone.
    const std::optional<platform::Sha256Digest> sha256 =
        document_signed_ ? file.sha256 : std::nullopt;
    // A file left by an earlier run is used only while it still passes the checks it would
    // have to pass now: a run that failed on a checksum leaves the whole bad file behind.
    if (file.already_downloaded &&
        transfer.MatchesDownloaded(list.DownloadFolder(), file.temporary_name, file.crc, sha256)) {
      continue;
    }
    if (stop_requested_ != 0) {
      parts_.log.LogLine("Download stopped: the update wizard was closed");
      return;
    }
    // The page copies the path during the call.
    const std::u16string local_path = support::Utf8ToUtf16(file.local_path);
    Send(kWmuDownloadFile, reinterpret_cast<uintptr_t>(local_path.c_str()), file.size);
    parts_.log.LogTextNumber("Download file", file.remote_path, static_cast<uint32_t>(file.size));
    parts_.clock.Sleep(kWaitBeforeFileMs);
    if (!transfer.TransferFile(list.DownloadFolder(), file.remote_path, file.temporary_name,
                               static_cast<uint32_t>(file.size), file.crc, sha256)) {
      Post(kWmQuit, 0, 0);
      parts_.log.LogLine("File transfer error occured");
      return;
    }
  }
  // Set first: the window may start the finishing step as soon as it hears of the end.
  transfer_succeeded = 1;
  Send(kWmuDownloadDone, 1, static_cast<intptr_t>(files.size()));
}

void Velloro::Send(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (notify_window_ != nullptr)
    (void)notify_window_->Send(message, wparam, lparam);
}

void Velloro::Post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (notify_window_ != nullptr)
    notify_window_->Post(message, wparam, lparam);
}

}  // namespace session
