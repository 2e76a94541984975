#pragma once

// Turns the record's server pairs into downloaders: tests the primary pair once per run, falls
// back to the backup pair when it fails, and hands the chosen downloader to every later caller
// without touching the network again. The only place downloaders are created.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "transport/file_downloader.h"

namespace config {
struct ClientConfiguration;
}

namespace transport {

enum class ServerPairKind { kPrimary, kBackup };

// The downloader for a pair, chosen by the configuration server's scheme (exact case): "file:"
// gives a NetworkFileDownloader, "ftp://" an FTPFileDownloader, anything else an
// HTTPFileDownloader.
[[nodiscard]] std::unique_ptr<IFileDownloader> CreateDownloader(const std::string& config_scheme,
                                                                const ServerPair& servers,
                                                                const DownloaderServices& services);

// The pair as the record names it, variables replaced in both host paths; a host path that
// carries its own ":port" empties the port field.
[[nodiscard]] ServerPair BuildServerPair(const config::ClientConfiguration& record,
                                         ServerPairKind kind,
                                         const VariableTransform& replace_variables);

// The downloader server selection chose, and whether a network connection was found.
struct DownloaderChoice {
  IFileDownloader* downloader = nullptr;  // none when no server pair could be reached
  bool network_available = false;         // what the network check of the last pair found
};

class ServerSelection {
 public:
  ServerSelection(const config::ClientConfiguration& record, DownloaderServices services);
  ServerSelection(const ServerSelection&) = delete;
  ServerSelection& operator=(const ServerSelection&) = delete;

  // The first call tests the servers and logs what failed; later calls give its outcome at
  // once.
  [[nodiscard]] DownloaderChoice GetDownloader();
  // The pair's downloader, created on first use. Creating the backup one destroys the primary
  // one, which is not used again. None for a backup pair the record does not list.
  [[nodiscard]] IFileDownloader* CreateServerDownloader(ServerPairKind kind);

 private:
  const config::ClientConfiguration& record_;
  DownloaderServices services_;
  std::unique_ptr<IFileDownloader> primary_;
  std::unique_ptr<IFileDownloader> backup_;
  // Guards the selection: chosen_ and the two flags.
  std::mutex mutex_;
  IFileDownloader* chosen_ = nullptr;
  bool first_call_done_ = false;
  bool selection_made_ = false;
};

}  // namespace transport
