#include "transport/file_downloader.h"

#include <algorithm>
#include <limits>

#include "log/client_log.h"

namespace transport {
namespace {

std::string WithForwardSlashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// The document's folder: up to the last "/", else the last "\", else the whole path.
std::string DocumentFolder(const std::string& path) {
  // A "/" wins even when a "\" stands after it: "a/b\c" gives "a". The separator itself is
  // dropped.
  size_t cut = path.rfind('/');
  if (cut == std::string::npos)
    cut = path.rfind('\\');
  return cut == std::string::npos ? path : path.substr(0, cut);
}

}  // namespace

IFileDownloader::IFileDownloader(const ServerPair& servers, DownloaderServices services)
    : servers_(servers), services_(std::move(services)) {
  // An empty function would throw when called. Plain copying takes its place, and it has to be set
  // before NormaliseServers, which calls it.
  if (!services_.replace_variables)
    services_.replace_variables = [](const std::string& text) { return text; };
  // The base implementation on purpose: every kind completes its pair the same way.
  IFileDownloader::NormaliseServers();
}

void IFileDownloader::NormaliseServers() {
  if (servers_.separate_files != 0)
    return;
  ServerBlock& files = servers_.files;
  const ServerBlock& config = servers_.config;
  files.scheme = config.scheme;
  files.port = config.port;
  // Replaced before the folder is cut off, so separators that come out of a variable's value count
  // too.
  const std::string replaced = services_.replace_variables(config.host_path);
  if (replaced != config.host_path) {
    services_.log.LogPair2("Transform", config.host_path, replaced);
  }
  files.host_path = DocumentFolder(replaced);
  files.user_name = config.user_name;
  files.password = config.password;
  files.passive = config.passive;
}

std::string IFileDownloader::ReadOpenFile(size_t limit) {
  std::string bytes;
  char piece[kDownloadPieceSize];
  while (bytes.size() < limit) {
    // The last piece shrinks to what the limit leaves: a limit of 10000 asks for 8192 bytes and,
    // if they all come, for 1808 more.
    const auto wanted = static_cast<uint32_t>(std::min<size_t>(sizeof piece, limit - bytes.size()));
    const uint32_t count = ReadDownloadFile(piece, wanted);
    if (count == 0)
      break;
    bytes.append(piece, count);
  }
  CloseDownloadFile();
  return bytes;
}

std::optional<std::string> IFileDownloader::ReadOpenDocument(const std::string& location) {
  const uint64_t limit = xml::DocumentSizeLimit();
  std::string bytes = ReadOpenFile(DocumentReadLimit(limit));
  if (bytes.size() > limit) {
    LogDocumentTooLarge(location, limit);
    return std::nullopt;
  }
  return bytes;
}

void IFileDownloader::LogDocumentTooLarge(const std::string& location, uint64_t limit) {
  LogDocumentRefusal(services_.log, location, xml::DocumentTooLargeText(limit));
}

void IFileDownloader::LogDocumentNotParsed(const std::string& location,
                                           const xml::Document& document) {
  LogDocumentRefusal(services_.log, location, xml::DocumentParseRefusalText(document.LoadError()));
}

void LogDocumentRefusal(clientlog::ClientLog& log, const std::string& location,
                        const std::string& reason) {
  log.LogPair("The update XML file is refused", location);
  log.LogPair("Reason", reason);
}

size_t DocumentReadLimit(uint64_t limit) {
  constexpr size_t kMost = std::numeric_limits<size_t>::max();
  // When size_t cannot hold limit + 1, its largest value is used; the sum would wrap to 0 and
  // nothing would be read.
  return limit < kMost ? static_cast<size_t>(limit) + 1 : kMost;
}

std::string JoinHostAndPort(const std::string& host_path, const std::string& port) {
  std::string host = WithForwardSlashes(host_path);
  if (port.empty())
    return host;
  const size_t scheme_end = host.find("://");
  const size_t search_from =
      (scheme_end != std::string::npos && scheme_end > 0) ? scheme_end + 3 : 0;
  const size_t slash = host.find('/', search_from);
  if (slash == std::string::npos)
    return host + ":" + port;
  return host.substr(0, slash) + ":" + port + host.substr(slash);
}

std::string UrlConfigSource(const ServerPair& servers, const VariableTransform& replace_variables) {
  // Variables are replaced last, after the change to forward slashes, so a "\" inside a variable's
  // value stays as it is.
  return replace_variables(servers.config.scheme +
                           JoinHostAndPort(servers.config.host_path, servers.config.port));
}

std::string UrlFilesSource(const ServerPair& servers, const VariableTransform& replace_variables) {
  std::string source = WithForwardSlashes(
      servers.files.scheme + JoinHostAndPort(servers.files.host_path, servers.files.port));
  while (!source.empty() && source.back() == '/')
    source.pop_back();
  return replace_variables(source);
}

}  // namespace transport
