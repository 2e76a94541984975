#include "transport/ftp_file_downloader.h"

#include <algorithm>

#include "log/client_log.h"
#include "log/system_error_text.h"
#include "support/text.h"

namespace transport {
namespace {

constexpr uint32_t kErrorPauseMs = 500;

std::string WithForwardSlashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string WithoutLeadingSlashes(const std::string& text) {
  const size_t first = text.find_first_not_of('/');
  // Text made only of slashes gives an empty string.
  return first == std::string::npos ? std::string() : text.substr(first);
}

// The part of a host path from its first "/" on, when that "/" is not its first character.
std::optional<std::string> PathAfterHost(const std::string& host_path) {
  const size_t slash = host_path.find('/');
  // A "/" in front means there is no host before it, so the text is not split. "host/updates"
  // gives "/updates"; "host" and "/updates" both give nothing.
  if (slash == std::string::npos || slash == 0)
    return std::nullopt;
  return host_path.substr(slash);
}

// Splits under the same condition as PathAfterHost, so host and path together give back the whole
// text; text that cannot be split is returned whole.
std::string HostOf(const std::string& host_path) {
  const size_t slash = host_path.find('/');
  return slash == std::string::npos || slash == 0 ? host_path : host_path.substr(0, slash);
}

// "\" becomes "/" and doubled "/" collapse; leading "/" go.
std::string ServerFilePath(const std::string& path) {
  std::string result;
  for (const char c : WithForwardSlashes(path)) {
    if (c == '/' && !result.empty() && result.back() == '/')
      continue;
    result += c;
  }
  // The leading slash goes last, when collapsing has left at most one. "\a\\b" becomes "/a//b",
  // then "/a/b", then "a/b".
  return WithoutLeadingSlashes(result);
}

}  // namespace

std::string FtpErrorText(uint32_t code, const std::string& response) {
  if (!response.empty())
    return "\r\n" + response;
  if (code == platform::kInternetErrorLoginFailure)
    return "Unable to log on to the FTP server with the given credentials.";
  return "FTP transfer errors occured. " + clientlog::SystemErrorText(code) + ".";
}

FTPFileDownloader::FTPFileDownloader(const ServerPair& servers, DownloaderServices services,
                                     HttpDownloaderOptions options)
    : HTTPFileDownloader(servers, std::move(services), std::move(options)) {}

// Asked anew for each download, because Connect may have switched between the shared login and the
// separate one.
platform::InternetConnection& FTPFileDownloader::FilesConnection() {
  return files_on_config_connection_ ? config_connection_ : files_connection_;
}

platform::InternetConnection FTPFileDownloader::FtpLogin(const std::string& host_path,
                                                         const std::string& user_name,
                                                         const std::string& password,
                                                         uint32_t passive) {
  const std::string host = HostOf(host_path);
  if (passive != 0)
    services_.log.LogLine("Using a passive ftp connection mode");
  platform::InternetConnection connection =
      internet_.ConnectFtp(host, FtpPort(host), user_name, password,
                           passive != 0 ? platform::FtpMode::kPassive : platform::FtpMode::kActive);
  // GetErrorText reads the system's last error, so no other network call may come between the
  // failed login and this one.
  if (!connection.IsOpen())
    services_.log.LogLine(GetErrorText());
  return connection;
}

bool FTPFileDownloader::Connect() {
  if (!IsInternetAvailable()) {
    services_.log.LogSection("No internet connection. Ensure you are connected and try again.");
    return false;
  }
  const ServerBlock& config = servers_.config;
  const ServerBlock& files = servers_.files;
  // An open file belongs to the old login, so it is closed before the connections are replaced.
  CloseDownloadFile();
  files_connection_.Close();
  // Set back on every Connect; otherwise a separate login chosen earlier would still be used after
  // the servers turn out to share a host.
  files_on_config_connection_ = true;
  config_connection_ =
      FtpLogin(config.host_path, config.user_name, config.password, config.passive);
  if (!config_connection_.IsOpen())
    return false;
  if (servers_.separate_files != 0) {
    // One login serves both only when each host path has a folder and the hosts are equal.
    // "host/a" and "host/b" share a login, while "host" and "host/b" get two.
    const bool same_host = PathAfterHost(config.host_path) && PathAfterHost(files.host_path) &&
                           HostOf(config.host_path) == HostOf(files.host_path);
    if (!same_host) {
      files_on_config_connection_ = false;
      files_connection_ = FtpLogin(files.host_path, files.user_name, files.password, files.passive);
    }
  }
  return FilesConnection().IsOpen();
}

bool FTPFileDownloader::FtpOpen(const std::string& path, platform::InternetConnection& connection) {
  if (!connection.IsOpen())
    return false;
  CloseDownloadFile();
  request_ = connection.OpenFtpFile(ServerFilePath(path));
  if (!request_.IsOpen()) {
    // The error code is read right after the failed open, before another call can replace it.
    services_.log.LogError("FTP server error", platform::InternetLastError());
    return false;
  }
  return true;
}

bool FTPFileDownloader::OpenDownloadFile(const std::string& relative_path) {
  // With the host path "host/upd/" the base becomes "/upd", and the relative path "\bin\a.dll"
  // gives "upd/bin/a.dll". A host path without a folder gives an empty base and so "bin/a.dll".
  std::string base = WithForwardSlashes(PathAfterHost(servers_.files.host_path).value_or("/"));
  while (!base.empty() && base.back() == '/')
    base.pop_back();
  const std::string full_path =
      WithoutLeadingSlashes(base + "/" + WithoutLeadingSlashes(WithForwardSlashes(relative_path)));
  platform::InternetConnection& connection = FilesConnection();
  // One transfer per connection: the look-up would fail while the previous file is open.
  CloseDownloadFile();
  // Cleared before the look-up, so that a failed one cannot leave the previous file's times in
  // place.
  find_data_valid_ = false;
  if (connection.IsOpen()) {
    // A failed look-up does not stop the download; the file is still opened and only its times are
    // unavailable.
    if (std::optional<platform::FtpFindData> found = connection.FindFtpFile(full_path)) {
      find_data_ = *found;
      find_data_valid_ = true;
    }
  }
  if (!FtpOpen(full_path, connection)) {
    find_data_valid_ = false;
    return false;
  }
  return true;
}

std::string FTPFileDownloader::ConfigPath() const {
  const std::string& host_path = servers_.config.host_path;
  return PathAfterHost(host_path).value_or(host_path);
}

std::optional<std::string> FTPFileDownloader::ReadConfigServerFile(const std::string& path,
                                                                   size_t limit) {
  if (!FtpOpen(path, config_connection_))
    return std::nullopt;
  return ReadOpenFile(limit);
}

std::optional<std::string> FTPFileDownloader::LoadDocumentBytes() {
  // The document is opened in request_ too, so this closes a download that is still open.
  if (!FtpOpen(ConfigPath(), config_connection_))
    return std::nullopt;
  return ReadOpenDocument(GetConfigSource());
}

std::optional<std::string> FTPFileDownloader::LoadSignatureBytes() {
  // The signature lies beside the document, under the same path with the suffix added.
  return ReadConfigServerFile(ConfigPath() + config::kSignatureSuffix, kSignatureReadLimit);
}

std::optional<xml::Document> FTPFileDownloader::LoadDocument() {
  std::optional<xml::Document> document =
      xml::Document::Create(platform::kVersionIndependentDomClass);
  if (!document) {
    services_.log.LogSection("Error creating XMLDOM");
    return std::nullopt;
  }
  const std::optional<std::string> bytes = LoadDocumentBytes();
  if (!bytes || bytes->size() < 2)
    return std::nullopt;
  // The first two bytes are taken for the byte-order mark without a look.
  if (!document->LoadXml(support::TextOfUtf16Bytes(std::string_view(*bytes).substr(2)))) {
    LogDocumentNotParsed(GetConfigSource(), *document);
    return std::nullopt;
  }
  return document;
}

std::string FTPFileDownloader::GetErrorText() {
  const uint32_t code = platform::InternetLastError();
  // Taken now: the network check may make calls of its own.
  const std::string response = platform::InternetLastResponseText();
  Pause(kErrorPauseMs);
  if (!IsInternetAvailable()) {
    services_.log.LogSection("Internet connection lost during update.");
    return kConnectionLostText;
  }
  std::string text = FtpErrorText(code, response);
  services_.log.LogLine(text);
  return text;
}

bool FTPFileDownloader::GetFileTimes(platform::FileTime& creation, platform::FileTime& last_access,
                                     platform::FileTime& last_write) {
  // Times are given only while a file is open and its look-up succeeded; otherwise the arguments
  // stay untouched.
  if (!request_.IsOpen() || !find_data_valid_)
    return false;
  creation = find_data_.creation;
  last_access = find_data_.last_access;
  last_write = find_data_.last_write;
  return true;
}

int64_t FTPFileDownloader::GetFileSize() {
  if (!request_.IsOpen())
    return -1;
  const std::optional<uint64_t> size = request_.FtpFileSize();
  // The mask keeps the low 32 bits, so the result is never negative and -1 can only mean that no
  // size is known. A size of 0x100000005 is returned as 5.
  return size ? static_cast<int64_t>(*size & 0xFFFFFFFFu) : -1;
}

}  // namespace transport
