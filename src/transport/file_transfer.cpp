#include "transport/file_transfer.h"

#include <cstring>
#include <span>
#include <vector>

#include "log/client_log.h"
#include "log/system_error_text.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "transport/failure_dump.h"
#include "transport/file_crc.h"
#include "transport/file_downloader.h"
#include "transport/transfer_rate_meter.h"

namespace transport {
namespace {

constexpr int64_t kUnknownSize = -1;
// Pieces reach the local file in batches of this size: one system call per 8 KiB piece costs
// as much as the rest of the download.
constexpr size_t kWriteBatchSize = size_t{256} * 1024;

// The pieces of a transfer on their way to the local file. Whatever it holds is written before
// a transfer fails, so the part left behind is every byte accepted, as with piecewise writes.
class WriteBatch {
 public:
  explicit WriteBatch(PermissionManager::IClientFileManager& file)
      : file_(file), bytes_(kWriteBatchSize) {}

  // False when the batch had to be written and that failed.
  bool Add(const uint8_t* data, uint32_t count) {
    // A full batch is 262144 bytes, or 32 pieces of 8192; the 33rd piece forces the write. `count`
    // must not exceed the batch size, since a larger piece would not fit even after the flush.
    if (bytes_.size() - used_ < count && !Flush())
      return false;
    std::memcpy(bytes_.data() + used_, data, count);
    used_ += count;
    return true;
  }
  bool Flush() {
    // An empty batch counts as written, without a system call.
    const bool written = used_ == 0 || file_.WriteFile(bytes_.data(), static_cast<uint32_t>(used_));
    // Emptied after a failed write too, so a later flush does not write the same bytes again.
    used_ = 0;
    return written;
  }

 private:
  PermissionManager::IClientFileManager& file_;
  std::vector<uint8_t> bytes_;
  size_t used_ = 0;
};

std::string LocalPath(const std::string& download_folder, const std::string& temporary_name) {
  return platform::NormalizePath(download_folder + "\\" + temporary_name);
}

FileSha256 Sha256Wanted(const std::optional<platform::Sha256Digest>& expected_sha256) {
  return expected_sha256 ? FileSha256::kCompute : FileSha256::kSkip;
}

}  // namespace

CFileTransfer::CFileTransfer(intptr_t owner_window, FailureBoxes failure_boxes,
                             FileTransferServices services)
    : owner_window_(owner_window), failure_boxes_(failure_boxes), services_(std::move(services)) {}

bool CFileTransfer::TransferFile(const std::string& download_folder,
                                 const std::string& relative_path,
                                 const std::string& temporary_name, uint32_t expected_size,
                                 uint32_t expected_crc,
                                 const std::optional<platform::Sha256Digest>& expected_sha256) {
  const std::string local_path = LocalPath(download_folder, temporary_name);
  if (expected_size == 0)
    return true;

  // Deleting the manager on every way out closes the local file.
  std::unique_ptr<PermissionManager::IClientFileManager> file =
      services_.file_managers.GetFileManager();
  if (!CreateLocalFile(*file, local_path))
    return false;
  IFileDownloader* downloader = services_.get_downloader ? services_.get_downloader() : nullptr;
  if (downloader == nullptr)
    return false;
  if (!OpenRemoteFile(*downloader, relative_path))
    return false;

  const Received received = Receive(*downloader, *file, expected_size);
  if (received.write_error) {
    downloader->CloseDownloadFile();
    ReportWriteFailure(local_path, *received.write_error);
    return false;
  }
  if (!received.whole) {
    // Without a CRC in the list the size alone would let it be installed.
    if (received.kept_expected_size) {
      file->CloseFile();
      (void)file->DeleteFile(local_path);
    }
    DumpFailure(downloader->GetErrorText(), relative_path, expected_size, received.actual_size);
    return false;
  }
  // Closed for writing first: whoever hears of it may open it while the checks read it.
  file->CloseFile();
  if (services_.arrived)
    services_.arrived(temporary_name);
  if (expected_crc == 0 && !expected_sha256)
    return true;
  return VerifyChecksums(*file, local_path, relative_path, expected_crc, expected_sha256);
}

bool CFileTransfer::MatchesDownloaded(
    const std::string& download_folder, const std::string& temporary_name, uint32_t expected_crc,
    const std::optional<platform::Sha256Digest>& expected_sha256) {
  // Told of once it passed: one that fails is fetched again and told of then.
  const auto arrived = [&] {
    if (services_.arrived)
      services_.arrived(temporary_name);
    return true;
  };
  if (expected_crc == 0 && !expected_sha256)
    return arrived();
  const std::string local_path = LocalPath(download_folder, temporary_name);
  const FileCrc found =
      ComputeFileCrc(*services_.file_managers.GetFileManager(), local_path,
                     Sha256Wanted(expected_sha256), platform::kFileFlagOpenReparsePoint);
  if (found.error == 0 && (expected_crc == 0 || found.crc == expected_crc) &&
      (!expected_sha256 || found.sha256 == expected_sha256)) {
    return arrived();
  }
  services_.log.LogPair("Downloaded file does not match; it is fetched again", local_path);
  return false;
}

bool CFileTransfer::CreateLocalFile(PermissionManager::IClientFileManager& file,
                                    const std::string& local_path) {
  // Whatever lies there is replaced, a planted link too: removed first, and never followed
  // should one appear before the open.
  (void)file.DeleteFile(local_path);
  if (file.OpenFile(local_path, platform::kGenericRead | platform::kGenericWrite,
                    platform::kCreateAlways,
                    platform::kFileAttributeNormal | platform::kFileFlagOpenReparsePoint)) {
    return true;
  }
  ShowError("Unable to create a file", "File error");
  services_.log.LogPair("Critical error; Unable to create a file", local_path);
  return false;
}

bool CFileTransfer::OpenRemoteFile(IFileDownloader& downloader, const std::string& relative_path) {
  if (downloader.OpenDownloadFile(relative_path))
    return true;
  services_.log.LogPair("Critical error retrieving file", relative_path);
  // ShowError tests quiet() itself; testing it here as well saves building a URL that nobody would
  // see.
  if (!quiet()) {
    ShowError("The update file server could not be found:\r\n" +
                  downloader.CanonicalizeUrl(downloader.GetFilesSource() + "/" + relative_path),
              "Critical error");
  }
  return false;
}

CFileTransfer::Received CFileTransfer::Receive(IFileDownloader& downloader,
                                               PermissionManager::IClientFileManager& file,
                                               uint32_t expected_size) {
  platform::FileTime creation = 0;
  platform::FileTime last_access = 0;
  platform::FileTime last_write = 0;
  const bool have_times = downloader.GetFileTimes(creation, last_access, last_write);
  const int64_t announced = downloader.GetFileSize();
  services_.rate_meter.Start();

  uint64_t received = 0;
  WriteBatch batch(file);
  // What arrived is written before the failure is reported.
  const auto fail = [&batch](int64_t actual_size) {
    (void)batch.Flush();
    return Received{
        .whole = false, .actual_size = actual_size, .kept_expected_size = false, .write_error = {}};
  };
  for (bool first_read = true;; first_read = false) {
    buffer_count_ = downloader.ReadDownloadFile(buffer_.data(), kDownloadPieceSize);
    if (first_read && announced != 0 && announced != kUnknownSize && announced != expected_size)
      return fail(announced);
    if (buffer_count_ == 0) {
      if (received != expected_size)
        return fail(static_cast<int64_t>(received));
      if (!batch.Flush())
        return {.whole = false,
                .actual_size = static_cast<int64_t>(received),
                .kept_expected_size = false,
                .write_error = platform::LastErrorCode()};
      if (have_times)
        file.SetFileTime(creation, last_access, last_write);
      file.CloseFile();
      downloader.CloseDownloadFile();
      return {.whole = true,
              .actual_size = static_cast<int64_t>(received),
              .kept_expected_size = false,
              .write_error = {}};
    }
    received += buffer_count_;
    if (received > expected_size) {
      Received overflow = fail(static_cast<int64_t>(received));
      overflow.kept_expected_size = received - buffer_count_ == expected_size;
      return overflow;
    }
    if (!batch.Add(buffer_.data(), buffer_count_))
      return {.whole = false,
              .actual_size = static_cast<int64_t>(received),
              .write_error = platform::LastErrorCode()};
    services_.rate_meter.AddBytes(buffer_count_);
  }
}

// Reads the file back from the disk, so the check covers what was written and not just what was
// received. Receive has closed the file by then, and ComputeFileCrc opens it again through the
// same manager.
bool CFileTransfer::VerifyChecksums(PermissionManager::IClientFileManager& file,
                                    const std::string& local_path, const std::string& relative_path,
                                    uint32_t expected_crc,
                                    const std::optional<platform::Sha256Digest>& expected_sha256) {
  // One read for both checks.
  const FileCrc detected = ComputeFileCrc(file, local_path, Sha256Wanted(expected_sha256),
                                          platform::kFileFlagOpenReparsePoint);
  const uint32_t detected_crc = detected.crc;
  // Tested before the checksums; otherwise the CRC of 0 from a failed open would be reported as
  // damaged content.
  if (detected.error != 0) {
    const std::string text =
        "Error trying to calculate file CRC. Exiting. Filename:\r\n" + local_path;
    services_.log.LogSection(text);
    ShowError(text, "File Error");
    return false;
  }
  if (expected_crc != 0 && detected_crc != expected_crc) {
    services_.log.LogSection("File CRC error. Exiting.");
    services_.log.LogPair("File", relative_path);
    services_.log.LogNumber("Expected CRC", expected_crc);
    services_.log.LogNumber("Detected CRC", detected_crc);
    ShowError("File CRC errors detected. See log file for details. Exiting.", "File Error");
    return false;
  }
  // Reached only when the CRC matched or none was given, so a file wrong in both is reported as a
  // CRC error.
  if (expected_sha256 && detected.sha256 != expected_sha256) {
    services_.log.LogSection("File SHA-256 error. Exiting.");
    services_.log.LogPair("File", relative_path);
    services_.log.LogPair("Expected SHA-256", platform::Sha256Hex(*expected_sha256));
    services_.log.LogPair("Detected SHA-256",
                          detected.sha256 ? platform::Sha256Hex(*detected.sha256) : "");
    ShowError("File SHA-256 errors detected. See log file for details. Exiting.", "File Error");
    return false;
  }
  // One line for each check that was made; a file with both expected values gets both lines.
  if (expected_crc != 0)
    services_.log.LogTextNumber("File download success", relative_path, detected_crc);
  if (expected_sha256)
    services_.log.LogPair("File SHA-256 verified", relative_path);
  return true;
}

void CFileTransfer::DumpFailure(const std::string& error_text, const std::string& relative_path,
                                uint32_t expected_size, int64_t actual_size) {
  // A null host is how a quiet run reaches the free function, which writes the log in either case.
  const FailureReport report{services_.log, quiet() ? nullptr : &services_.message_boxes,
                             owner_window_};
  // The qualified name is needed, because the member of the same name hides the free function. The
  // span ends at the last count, since bytes beyond it may be left over from an earlier piece.
  transport::DumpFailure(report, std::span<const uint8_t>(buffer_.data(), buffer_count_),
                         error_text, relative_path, expected_size, actual_size);
}

// Takes the code that Receive saved right after the failed write; closing the download in between
// could change the system's last error.
void CFileTransfer::ReportWriteFailure(const std::string& local_path, uint32_t error) {
  const std::string reason = clientlog::SystemErrorText(error);
  services_.log.LogPair("Critical error; Unable to write the local file", local_path);
  services_.log.LogPair("Reason", reason);
  ShowError("Unable to write the local file " + local_path + ":\r\n" + reason, "File error");
}

// Writes nothing to the log. The callers do that themselves, so a quiet run still records why it
// failed.
void CFileTransfer::ShowError(const std::string& text, const std::string& caption) {
  if (quiet())
    return;
  services_.message_boxes.ShowMessageBox(owner_window_, text, caption,
                                         platform::kMessageBoxOk | platform::kMessageBoxIconError);
}

}  // namespace transport
