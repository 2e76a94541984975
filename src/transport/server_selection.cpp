#include "transport/server_selection.h"

#include <mutex>

#include "config/client_configuration.h"
#include "log/client_log.h"
#include "platform/internet.h"
#include "transport/ftp_file_downloader.h"
#include "transport/http_file_downloader.h"
#include "transport/network_file_downloader.h"

namespace transport {
namespace {

constexpr char kNetworkUnavailable[] = "An internet connection is unavailable.";

// A host path "host:81/..." brings its own port; the field would double it.
void DropPortCarriedByHost(ServerBlock& block) {
  const size_t colon = block.host_path.find(':');
  if (colon != std::string::npos && colon > 0)
    block.port.clear();
}

}  // namespace

std::unique_ptr<IFileDownloader> CreateDownloader(const std::string& config_scheme,
                                                  const ServerPair& servers,
                                                  const DownloaderServices& services) {
  if (config_scheme == "file:")
    return std::make_unique<NetworkFileDownloader>(servers, services);
  // The log explains a 12003 failure with the server's last reply.
  services.log.SetResponseTextSource(platform::InternetLastResponseText);
  if (config_scheme == "ftp://")
    return std::make_unique<FTPFileDownloader>(servers, services);
  return std::make_unique<HTTPFileDownloader>(servers, services);
}

ServerPair BuildServerPair(const config::ClientConfiguration& record, ServerPairKind kind,
                           const VariableTransform& replace_variables) {
  const bool primary = kind == ServerPairKind::kPrimary;
  ServerPair pair;
  pair.config = CopyServerBlock(primary ? record.primary_config : record.backup_config);
  pair.separate_files = primary ? record.primary_separate_files : record.backup_separate_files;
  // Without a separate file server pair.files stays empty, yet its host path still goes through
  // replace_variables below, which must therefore accept an empty text.
  if (pair.separate_files != 0)
    pair.files = CopyServerBlock(primary ? record.primary_files : record.backup_files);
  if (replace_variables) {
    pair.config.host_path = replace_variables(pair.config.host_path);
    pair.files.host_path = replace_variables(pair.files.host_path);
  }
  // Follows the replacement because a variable may expand to a host with its own port:
  // "host:81/c.xml" must be seen in full for the port field to be cleared.
  DropPortCarriedByHost(pair.config);
  DropPortCarriedByHost(pair.files);
  return pair;
}

ServerSelection::ServerSelection(const config::ClientConfiguration& record,
                                 DownloaderServices services)
    : record_(record), services_(std::move(services)) {}

// Returns the existing downloader of that kind or builds it; null means that no backup is listed.
// An unlisted backup leaves the primary alive, since the check comes before the reset.
IFileDownloader* ServerSelection::CreateServerDownloader(ServerPairKind kind) {
  std::unique_ptr<IFileDownloader>* slot = &primary_;
  if (kind == ServerPairKind::kBackup) {
    if (record_.backup_listed == 0)
      return nullptr;
    if (backup_)
      return backup_.get();
    // chosen_ does not own its object, so it is cleared before the reset would leave it dangling.
    if (chosen_ == primary_.get())
      chosen_ = nullptr;
    primary_.reset();
    slot = &backup_;
  } else if (primary_) {
    return primary_.get();
  }
  const ServerPair pair = BuildServerPair(record_, kind, services_.replace_variables);
  *slot = CreateDownloader(pair.config.scheme, pair, services_);
  return slot->get();
}

DownloaderChoice ServerSelection::GetDownloader() {
  // The check and the download run ask from threads of their own; a second caller waits for
  // the outcome of the first one's selection.
  const std::lock_guard lock(mutex_);
  if (!first_call_done_) {
    first_call_done_ = true;
    chosen_ = CreateServerDownloader(ServerPairKind::kPrimary);
  }
  if (selection_made_)
    return {chosen_, chosen_ != nullptr};
  selection_made_ = true;

  clientlog::ClientLog& log = services_.log;
  bool network_available = false;
  if (chosen_ != nullptr) {
    if (chosen_->Connect())
      return {chosen_, true};
    network_available = chosen_->IsInternetAvailable();
    log.LogPair("Primary server error", chosen_->GetConfigSource());
    log.LogLine(network_available ? "The connection to the primary file server has failed.\r\n"
                                  : kNetworkUnavailable);
  }

  chosen_ = CreateServerDownloader(ServerPairKind::kBackup);
  if (chosen_ == nullptr) {
    log.LogLine("No backup server listed.");
    log.LogSection("Verify internet/network connection and try again.");
    return {nullptr, network_available};
  }
  network_available = chosen_->IsInternetAvailable();
  if (chosen_->Connect()) {
    log.LogLine("Using backup server connections.");
    return {chosen_, network_available};
  }
  log.LogPair("Backup server error", chosen_->GetConfigSource());
  log.LogLine(network_available ? "The connection to the backup file server has failed.\r\n"
                                : kNetworkUnavailable);
  chosen_ = nullptr;
  return {nullptr, network_available};
}

}  // namespace transport
