#include "transport/http_file_downloader.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "log/client_log.h"
#include "support/text.h"
#include "transport/network_check.h"
#include "transport/remembered_credentials.h"

namespace transport {
namespace {

// The reload flag makes requests go to the server rather than to the system's cache, so a file
// changed there is seen.
constexpr uint32_t kBaseRequestFlags =
    platform::kInternetFlagReload | platform::kInternetFlagExistingConnect |
    platform::kInternetFlagNoCacheWrite | platform::kInternetFlagKeepConnection |
    platform::kInternetFlagResynchronize | platform::kInternetFlagHyperlink |
    platform::kInternetFlagNeedFile;
// The first send plus up to three more, each after an answered login challenge.
constexpr int kMaximumSends = 4;
constexpr uint32_t kErrorPauseMs = 500;
constexpr char kAcceptHeader[] = "Accept: */*\r\n";

std::string HttpErrorText(uint32_t status) {
  return "HTTP Error " + std::to_string(status) +
         "\r\n\r\nThe file may be missing, the size does not match the expected size or your "
         "server does not permit downloads with this type of extension (you can check this by "
         "typing http://server/FileName.xxx into your browser and you may get a 404 "
         "error).\r\nSee the log file for more details. Update will now exit.";
}

// "\" becomes "/", doubled "/" collapse, and the path starts with "/".
std::string UrlRelativePath(const std::string& relative_path) {
  std::string path;
  for (char c : relative_path) {
    if (c == '\\')
      c = '/';
    if (c == '/' && !path.empty() && path.back() == '/')
      continue;
    path += c;
  }
  // The files source is put directly in front of this path, so the slash is needed as separator.
  // "bin\\a.dll" gives "/bin/a.dll", and an empty path gives "/".
  if (path.empty() || path.front() != '/')
    path.insert(path.begin(), '/');
  return path;
}

}  // namespace

// The scheme is compared without regard to case. An empty one, which OpenDownloadFile passes for a
// URL that cannot be split, gets the flags without the secure one.
uint32_t RequestFlagsFor(const std::string& url_scheme) {
  return support::EqualsIgnoreCase(url_scheme, "https")
             ? kBaseRequestFlags | platform::kInternetFlagSecure
             : kBaseRequestFlags;
}

// Only chooses the log text for a failed send; the exchange fails for these codes as for others.
bool IsUntrustedCertificateError(uint32_t code) {
  return code == platform::kInternetErrorInvalidCa ||
         code == platform::kInternetErrorCertRevocationFailed ||
         code == platform::kInternetErrorCertNoRevocation;
}

std::string DocumentTextFromBytes(const std::string& bytes) {
  // The minimum keeps substr from throwing when fewer than two bytes arrived.
  const std::string_view after_mark =
      std::string_view(bytes).substr(std::min<size_t>(2, bytes.size()));
  // The byte-order mark decides the decoding and is dropped. The bytes FF FE 41 00 give "A", as do
  // FE FF 00 41.
  if (bytes.starts_with("\xFF\xFE"))
    return support::TextOfUtf16Bytes(after_mark, support::ByteOrder::kLittleEndian);
  if (bytes.starts_with("\xFE\xFF"))
    return support::TextOfUtf16Bytes(after_mark, support::ByteOrder::kBigEndian);
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
    return bytes.substr(3);
  // Without a mark the bytes go on unchanged, and the XML parser has to make out their encoding.
  return bytes;
}

HTTPFileDownloader::HTTPFileDownloader(const ServerPair& servers, DownloaderServices services,
                                       HttpDownloaderOptions options)
    : IFileDownloader(servers, std::move(services)), options_(std::move(options)) {
  // Sites given by the caller win; the environment is consulted only when there are none.
  if (options_.probe_sites.empty())
    options_.probe_sites = ProbeSitesFromEnvironment();
  // A session that fails to open is only logged here, so construction still succeeds;
  // OpenDownloadFile tests the session before using it.
  internet_ = platform::InternetSession::Open(kInternetAgent, options_.proxy);
  if (!internet_.IsOpen())
    services_.log.LogError("InternetOpen error", platform::InternetLastError());
}

HTTPFileDownloader::~HTTPFileDownloader() = default;

void HTTPFileDownloader::Pause(uint32_t milliseconds) const {
  // A pause function from the options replaces the real sleep.
  if (options_.pause)
    options_.pause(milliseconds);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

uint16_t HTTPFileDownloader::FtpPort(const std::string& host) const {
  return options_.ftp_port ? options_.ftp_port(host) : platform::kInternetDefaultFtpPort;
}

std::optional<xml::Document> HTTPFileDownloader::LoadDocument() {
  if (document_tried_)
    return document_;
  document_tried_ = true;
  clientlog::ClientLog& log = services_.log;
  document_ = xml::Document::Create();
  if (!document_) {
    log.LogSection("Error creating XMLDOM");
    return std::nullopt;
  }
  const std::optional<std::string> bytes = LoadDocumentBytes();
  const bool parsed = bytes && document_->LoadXml(DocumentTextFromBytes(*bytes));
  if (bytes && !parsed)
    LogDocumentNotParsed(GetConfigSource(), *document_);
  if (!parsed) {
    log.LogBlankLine();
    log.LogPair("Errors try to access", GetConfigSource());
    document_.reset();
  }
  return document_;
}

std::optional<std::string> HTTPFileDownloader::LoadDocumentBytes() {
  if (!document_bytes_tried_) {
    document_bytes_tried_ = true;
    const std::string source = GetConfigSource();
    const uint64_t limit = xml::DocumentSizeLimit();
    bool too_large = false;
    document_bytes_ = FetchBody(source, DocumentReadLimit(limit), limit, too_large);
    if (document_bytes_ && document_bytes_->size() > limit)
      too_large = true;
    if (too_large) {
      LogDocumentTooLarge(source, limit);
      document_bytes_.reset();
    }
  }
  return document_bytes_;
}

std::optional<std::string> HTTPFileDownloader::LoadSignatureBytes() {
  // Stays false, since no announced length can exceed the largest 64-bit value passed as the
  // refused size.
  bool too_large = false;
  // Cut at the limit: the signature's reader tells a text that is too long.
  return FetchBody(GetSignatureSource(), kSignatureReadLimit, std::numeric_limits<uint64_t>::max(),
                   too_large);
}

// Outside the connection the exchanges use, as a DOM fetching the URL itself would be. A reply
// that announces more than `refused_size` bytes is not read at all.
std::optional<std::string> HTTPFileDownloader::FetchBody(const std::string& url, size_t limit,
                                                         uint64_t refused_size, bool& too_large) {
  const std::optional<platform::UrlParts> parts = platform::CrackInternetUrl(CanonicalizeUrl(url));
  if (!parts)
    return std::nullopt;
  platform::InternetConnection connection = internet_.ConnectHttp(parts->host, parts->port);
  platform::InternetRequest request =
      connection.OpenRequest("GET", parts->path, RequestFlagsFor(parts->scheme));
  if (!request.IsOpen())
    return std::nullopt;
  request.AddHeaders(kAcceptHeader);
  // Login challenges are not answered here. Only credentials already held are sent, and a 401 or
  // 407 ends the fetch like any status other than 200.
  ApplyHeldCredentials(request);
  if (!request.Send() || request.StatusCode().value_or(0) != 200)
    return std::nullopt;
  // A missing length counts as 0 and is let through; the reading loop's limit then bounds the
  // body.
  if (request.ContentLength().value_or(0) > refused_size) {
    too_large = true;
    return std::nullopt;
  }
  std::string body;
  char piece[kDownloadPieceSize];
  while (body.size() < limit) {
    uint32_t bytes_read = 0;
    // Asks for no more than is still allowed, so the body never grows past the limit. With a limit
    // of 10000 and 9000 bytes read, at most 1000 are requested.
    const auto wanted = static_cast<uint32_t>(std::min<size_t>(sizeof piece, limit - body.size()));
    // A read error discards what has arrived, so a cut-off body is never passed on as a complete
    // one.
    if (!request.Read(piece, wanted, bytes_read))
      return std::nullopt;
    // A successful read of zero bytes marks the end of the reply.
    if (bytes_read == 0)
      break;
    body.append(piece, bytes_read);
  }
  return body;
}

bool HTTPFileDownloader::OpenDownloadFile(const std::string& relative_path) {
  if (!internet_.IsOpen())
    return false;
  CloseDownloadFile();
  const std::string url = CanonicalizeUrl(GetFilesSource() + UrlRelativePath(relative_path));
  const std::optional<platform::UrlParts> parts = platform::CrackInternetUrl(url);
  const std::string path = parts ? parts->path : std::string();
  // A failed exchange shows in the download's own answer.
  (void)ConnectAndManageCredentials(url, servers_.files.user_name, servers_.files.password);
  // The exchange may have left its own trial request here; the download needs a fresh one on the
  // connection the exchange chose.
  request_.Close();
  request_ = connection_.OpenRequest("GET", path, RequestFlagsFor(parts ? parts->scheme : ""));
  if (!request_.IsOpen()) {
    services_.log.LogPair("HttpOpenRequest error in OpenDownloadFile", path);
    return false;
  }
  request_.AddHeaders(kAcceptHeader);
  ApplyHeldCredentials(request_);
  // Success means that a reply came, whatever its status. The request stays open, so GetErrorText
  // can still read the status if the caller rejects the file.
  if (!request_.Send()) {
    services_.log.LogError("HttpSendRequest error in OpenDownloadFile",
                           platform::InternetLastError());
    return false;
  }
  return true;
}

// Returns 0 at the end of the file, on a read error and without an open file alike, so a caller
// has to compare the total with the expected size to tell them apart.
uint32_t HTTPFileDownloader::ReadDownloadFile(void* buffer, uint32_t size) {
  uint32_t bytes_read = 0;
  if (!request_.IsOpen() || !request_.Read(buffer, size, bytes_read))
    return 0;
  return bytes_read;
}

bool HTTPFileDownloader::CloseDownloadFile() {
  // Noted before closing, because the result tells whether there was a file to close.
  const bool was_open = request_.IsOpen();
  request_.Close();
  return was_open;
}

std::string HTTPFileDownloader::CanonicalizeUrl(const std::string& location) {
  // A location that cannot be canonicalized is used as given.
  return platform::CanonicalizeInternetUrl(location).value_or(location);
}

std::string HTTPFileDownloader::GetConfigSource() {
  // Built on first use and then kept; an empty string means not built yet.
  if (config_source_.empty())
    config_source_ = UrlConfigSource(servers_, services_.replace_variables);
  return config_source_;
}

std::string HTTPFileDownloader::GetFilesSource() {
  if (files_source_.empty())
    files_source_ = UrlFilesSource(servers_, services_.replace_variables);
  return files_source_;
}

std::string HTTPFileDownloader::GetErrorText() {
  // The wait comes before the network check, which gives a connection that is just dropping time
  // to show as lost.
  Pause(kErrorPauseMs);
  clientlog::ClientLog& log = services_.log;
  // A lost connection takes precedence over the status, which may stem from a reply received
  // before the loss.
  if (!platform::IsInternetConnected()) {
    log.LogSection("Internet connection lost during update.");
    return kConnectionLostText;
  }
  // With no open request there is no status to read, so the general text is given with status 0.
  if (!request_.IsOpen())
    return HttpErrorText(0);
  const uint32_t status = request_.StatusCode().value_or(0);
  switch (status) {
    // The server delivered something that the caller did not accept, for instance because of its
    // size, hence the hint at a corrupt file.
    case 200: {
      std::string text =
          "The server call succeeded, but the file is either corrupt or the server does not "
          "permit this file to be downloaded. Ensure you can retreive the file by typing its URL "
          "directly into your browser. Check log for file dump to diagnose error.";
      log.LogLine(text);
      return text;
    }
    case 401:
    case 403:
      return "Access was denied. You cannot access the given server address.";
    case 404: {
      std::string text = "Likely error; The file does not exist on the update server!";
      log.LogLine(text);
      return text;
    }
    case 407:
      return "Proxy authentication failed. Ensure that you set the correct username/password "
             "credentials for your proxy.";
    default:
      return HttpErrorText(status);
  }
}

bool HTTPFileDownloader::GetFileTimes(platform::FileTime& creation, platform::FileTime& last_access,
                                      platform::FileTime& last_write) {
  if (!request_.IsOpen())
    return false;
  // The outputs are written only after both the header and its conversion have succeeded, so a
  // false result leaves them unchanged.
  const std::optional<platform::SystemTime> modified = request_.LastModifiedTime();
  if (!modified)
    return false;
  const std::optional<platform::FileTime> time = platform::FileTimeFromSystemTime(*modified);
  if (!time)
    return false;
  // The reply carries a single modification time, so all three times receive it.
  creation = last_access = last_write = *time;
  return true;
}

int64_t HTTPFileDownloader::GetFileSize() {
  if (!request_.IsOpen())
    return -1;
  const std::optional<uint64_t> length = request_.ContentLength();
  // The result is -1 when the server announces no length, which keeps that case apart from an
  // empty file's 0.
  return length ? static_cast<int64_t>(*length) : -1;
}

bool HTTPFileDownloader::Connect() {
  if (!IsInternetAvailable()) {
    services_.log.LogSection("No internet connection. Ensure you are connected and try again.");
    return false;
  }
  const bool connected = ConnectAndManageCredentials(GetConfigSource(), servers_.config.user_name,
                                                     servers_.config.password);
  // Makes the next exchange run in full even for the same host and port, so the update files' own
  // user name and password can be used if the server asks. It must be set after the call above,
  // which clears it.
  reconnect_ = true;
  request_.Close();
  return connected;
}

bool HTTPFileDownloader::IsInternetAvailable() {
  return IsNetworkAvailable(GetConfigSource(), options_.probe_sites, services_.log);
}

bool HTTPFileDownloader::ConnectAndManageCredentials(const std::string& url,
                                                     const std::string& user_name,
                                                     const std::string& password) {
  clientlog::ClientLog& log = services_.log;
  // Sends a GET for the URL and repeats it on the same request while the server or proxy asks for
  // a login. True means the exchange ended without giving up, not that the file exists.
  const std::optional<platform::UrlParts> parts = platform::CrackInternetUrl(CanonicalizeUrl(url));
  if (!parts) {
    log.LogPair("Critical error", "File server was not reachable!");
    return false;
  }
  // Host and port identify a connection, for example "server:443". Files in different folders of
  // one server therefore share it.
  const std::string key = parts->host + ":" + std::to_string(parts->port);
  // Nothing is sent in this case; the caller's next request relies on the credentials already
  // held.
  if (key == connection_key_ && !reconnect_ && connection_.IsOpen())
    return true;
  // Recorded before connecting. If connecting fails, the test for an open connection above still
  // forces a new attempt next time.
  connection_key_ = key;
  reconnect_ = false;

  // The old request belongs to the connection about to be replaced, so it is closed first.
  request_.Close();
  connection_ = internet_.ConnectHttp(parts->host, parts->port);
  if (!connection_.IsOpen()) {
    log.LogPair("Critical error", "File server was not reachable!");
    return false;
  }
  request_ = connection_.OpenRequest("GET", parts->path, RequestFlagsFor(parts->scheme));
  if (!request_.IsOpen()) {
    log.LogPair("HttpOpenRequest error in ConnectAndManageCredentials", parts->path);
    return false;
  }
  request_.AddHeaders(kAcceptHeader);
  // Credentials that worked earlier go out with the first send, which can spare a new challenge.
  ApplyHeldCredentials(request_);

  // Website and proxy challenges are counted apart, so a 407 followed by a 401 still tries the
  // configured website user before asking.
  bool first_website_challenge = true;
  bool first_proxy_challenge = true;
  for (int send = 1; send <= kMaximumSends; ++send) {
    if (!request_.Send()) {
      const uint32_t error = platform::InternetLastError();
      if (IsUntrustedCertificateError(error)) {
        log.LogPair("Security error",
                    "There is no trust authority for the CA root certificate in the HTTPS "
                    "request");
      } else {
        log.LogError("HttpSendRequest error in ConnectAndManageCredentials", error);
      }
      return false;
    }
    const uint32_t status = request_.StatusCode().value_or(0);
    // After the last send the status is not judged. Three 401 replies in a row can each be
    // answered, and whatever the fourth reply says shows again on the caller's own request.
    if (send == kMaximumSends)
      return true;
    ChallengeAnswer answer = ChallengeAnswer::kGiveUp;
    if (status == 401) {
      answer = AnswerWebsiteChallenge(first_website_challenge, user_name, password);
      first_website_challenge = false;
    } else if (status == 407) {
      answer = AnswerProxyChallenge(first_proxy_challenge);
      first_proxy_challenge = false;
    } else {
      // Any status but 401 and 407 ends the exchange, a 404 included, since only the login is
      // settled here.
      return true;
    }
    if (answer == ChallengeAnswer::kGiveUp)
      return false;
  }
  return true;
}

HTTPFileDownloader::ChallengeAnswer HTTPFileDownloader::AnswerWebsiteChallenge(
    bool first, const std::string& user_name, const std::string& password) {
  clientlog::ClientLog& log = services_.log;
  // The first challenge tries the server's configured user, then the remembered one. With neither,
  // the request goes out again with what is held, and the next 401 opens the dialog.
  if (first) {
    if (!user_name.empty()) {
      website_user_ = user_name;
      website_password_ = password;
    } else if (services_.credentials != nullptr && !services_.credentials->WebsiteUser().empty()) {
      website_user_ = services_.credentials->WebsiteUser();
      website_password_ = services_.credentials->WebsitePassword();
    }
  } else {
    // The name just refused is cleared, so it cannot pass for the dialog's answer and is not sent
    // with later requests after a cancel.
    website_user_.clear();
    if (!ShowCredentialsDialog(CredentialsKind::kWebsite) || website_user_.empty()) {
      log.LogLine("Display of website authentication window will not occur. Terminating...");
      return ChallengeAnswer::kGiveUp;
    }
  }
  log.LogPair("-- Website username", website_user_);
  // A failure to set them is only logged; the request is still sent again and the server's reply
  // decides.
  if (!request_.SetCredential(platform::RequestCredential::kUserName, website_user_) ||
      !request_.SetCredential(platform::RequestCredential::kPassword, website_password_)) {
    log.LogLine("Setting of website credentials failed!");
  }
  return ChallengeAnswer::kSendAgain;
}

HTTPFileDownloader::ChallengeAnswer HTTPFileDownloader::AnswerProxyChallenge(bool first) {
  clientlog::ClientLog& log = services_.log;
  // Unlike the website case, a first challenge without a remembered user goes straight to the
  // dialog, as does every later one.
  if (first && services_.credentials != nullptr && !services_.credentials->ProxyUser().empty()) {
    proxy_user_ = services_.credentials->ProxyUser();
    proxy_password_ = services_.credentials->ProxyPassword();
  } else if (!ShowCredentialsDialog(CredentialsKind::kProxy) || proxy_user_.empty()) {
    log.LogLine("Display of proxy window will not occur. Terminating...");
    return ChallengeAnswer::kGiveUp;
  }
  log.LogPair("-- Proxy username", proxy_user_);
  if (!request_.SetCredential(platform::RequestCredential::kProxyUserName, proxy_user_) ||
      !request_.SetCredential(platform::RequestCredential::kProxyPassword, proxy_password_)) {
    log.LogLine("Setting of proxy credentials failed!");
  }
  return ChallengeAnswer::kSendAgain;
}

void HTTPFileDownloader::ApplyHeldCredentials(platform::InternetRequest& request) const {
  // Credentials are set on a single request, so each new request needs this call. An empty user
  // name means none are held.
  if (!website_user_.empty()) {
    (void)request.SetCredential(platform::RequestCredential::kUserName, website_user_);
    (void)request.SetCredential(platform::RequestCredential::kPassword, website_password_);
  }
  if (!proxy_user_.empty()) {
    (void)request.SetCredential(platform::RequestCredential::kProxyUserName, proxy_user_);
    (void)request.SetCredential(platform::RequestCredential::kProxyPassword, proxy_password_);
  }
}

bool HTTPFileDownloader::ShowCredentialsDialog(CredentialsKind kind) {
  // Without a prompt nobody can be asked; the callers take false as a reason to give up.
  if (services_.credentials_prompt == nullptr)
    return false;
  const CredentialsAnswer answer = services_.credentials_prompt->Show(kind);
  if (answer.result != CredentialsDialogResult::kOk)
    return false;
  // Null both when the user did not ask to remember and when there is no store, so one test below
  // covers both.
  IRememberedCredentials* remembered = answer.remember ? services_.credentials : nullptr;
  if (kind == CredentialsKind::kProxy) {
    // Held in the fields even when not remembered, so the answer serves this object's later
    // requests without asking again.
    proxy_user_ = answer.user_name;
    proxy_password_ = answer.password;
    if (remembered != nullptr) {
      remembered->SetProxyUser(answer.user_name);
      remembered->SetProxyPassword(answer.password);
    }
  } else {
    website_user_ = answer.user_name;
    website_password_ = answer.password;
    if (remembered != nullptr) {
      remembered->SetWebsiteUser(answer.user_name);
      remembered->SetWebsitePassword(answer.password);
    }
  }
  return true;
}

}  // namespace transport
