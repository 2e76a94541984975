#pragma once

// Fetches one update file from the file server into the download folder and proves that what
// arrived is what the update description promised: the announced size and, when given, the
// CRC-32 and the SHA-256 (of a signed release), both computed on one read of the file. Every
// failure is logged, told to the user unless the run is silent, and returned as
// false; a partly written file stays in the download folder, where the next run's file list
// sees it as incomplete and fetches it again.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/crypto.h"
#include "transport/file_downloader.h"

namespace clientlog {
class ClientLog;
}
namespace PermissionManager {
class FileManagerFactory;
class IClientFileManager;
}  // namespace PermissionManager
namespace platform {
class IMessageBoxHost;
}

namespace transport {

class TransferRateMeter;

// Whether failures are told with message boxes as well as logged: a silent update shows none.
enum class FailureBoxes { kShown, kNone };

// The downloader of the chosen servers (server selection's GetDownloader); null when no server
// could be reached.
using DownloaderSource = std::function<IFileDownloader*()>;

// Hears of a download that arrived whole, by its temporary name, before its checksums are
// checked (the local file is closed by then), and of one an earlier run left that passed them.
using ArrivalListener = std::function<void(const std::string& temporary_name)>;

struct FileTransferServices {
  clientlog::ClientLog& log;
  PermissionManager::FileManagerFactory& file_managers;
  DownloaderSource get_downloader;
  TransferRateMeter& rate_meter;
  platform::IMessageBoxHost& message_boxes;
  ArrivalListener arrived = {};
};

class CFileTransfer {
 public:
  // `owner_window` parents the message boxes.
  CFileTransfer(intptr_t owner_window, FailureBoxes failure_boxes, FileTransferServices services);
  virtual ~CFileTransfer() = default;
  CFileTransfer(const CFileTransfer&) = delete;
  CFileTransfer& operator=(const CFileTransfer&) = delete;

  // Fetches `relative_path` (below the update files source) into the download folder as
  // `temporary_name`. True when the file is complete, unless `expected_crc` is 0 its CRC
  // matches and, when `expected_sha256` is given, its SHA-256 does. An expected size of 0
  // succeeds at once without creating anything.
  [[nodiscard]] bool TransferFile(
      const std::string& download_folder, const std::string& relative_path,
      const std::string& temporary_name, uint32_t expected_size, uint32_t expected_crc,
      const std::optional<platform::Sha256Digest>& expected_sha256 = {});

  // Whether a file an earlier run left complete in the download folder still has the
  // checksums the description gives (true when it gives none); a file that fails a check, or
  // was changed meanwhile, must be fetched again. Logs a mismatch.
  [[nodiscard]] bool MatchesDownloaded(
      const std::string& download_folder, const std::string& temporary_name, uint32_t expected_crc,
      const std::optional<platform::Sha256Digest>& expected_sha256);

  // Logs the failure with a dump of the chunk last read and, unless quiet, shows it.
  void DumpFailure(const std::string& error_text, const std::string& relative_path,
                   uint32_t expected_size, int64_t actual_size);

  [[nodiscard]] bool quiet() const { return failure_boxes_ == FailureBoxes::kNone; }

 private:
  bool CreateLocalFile(PermissionManager::IClientFileManager& file, const std::string& local_path);
  bool OpenRemoteFile(IFileDownloader& downloader, const std::string& relative_path);
  struct Received {
    bool whole = false;
    // What to report as the file's actual size when it did not arrive whole.
    int64_t actual_size = 0;
    // The server sent more than expected after exactly the expected bytes: what was kept has
    // the file's size, which a later run could take for a finished download.
    bool kept_expected_size = false;
    // The system's error code when the local file could not be written: not the server's
    // fault, so no server text and no dump.
    std::optional<uint32_t> write_error;
  };
  // Copies the open remote file into the open local one.
  [[nodiscard]] Received Receive(IFileDownloader& downloader,
                                 PermissionManager::IClientFileManager& file,
                                 uint32_t expected_size);
  bool VerifyChecksums(PermissionManager::IClientFileManager& file, const std::string& local_path,
                       const std::string& relative_path, uint32_t expected_crc,
                       const std::optional<platform::Sha256Digest>& expected_sha256);
  void ReportWriteFailure(const std::string& local_path, uint32_t error);
  void ShowError(const std::string& text, const std::string& caption);

  intptr_t owner_window_;
  FailureBoxes failure_boxes_;
  std::array<uint8_t, kDownloadPieceSize> buffer_ = {};
  // Bytes of buffer_ the last read filled; the dump shows only those, never an earlier chunk.
  uint32_t buffer_count_ = 0;
  FileTransferServices services_;
};

}  // namespace transport
