#pragma once

// The downloader for "http://" and "https://" configuration servers (and every scheme that is
// neither "file:" nor "ftp://"). It answers Basic challenges of web servers (401) and proxies
// (407) with credentials from the configuration, from the status file's remembered ones or from
// the user, and turns failures into texts for the user.
//
// The internet service keeps credentials on a request, not for the process as WinINet does,
// so the held credentials go with every request this downloader sends; both targets then
// behave alike.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/internet.h"
#include "transport/credentials_prompt.h"
#include "transport/file_downloader.h"

namespace transport {

inline constexpr char kInternetAgent[] = "VelloroAgent";
inline constexpr char kConnectionLostText[] =
    "You appear to have lost your internet connection! This update will continue next time an "
    "internet connection is available from the same file position.";

// What production takes from the system and tests set: everything default-constructed is the
// production choice.
struct HttpDownloaderOptions {
  // Empty: the system's proxy settings.
  platform::ProxySetting proxy;
  // Empty: ProbeSitesFromEnvironment().
  std::vector<std::string> probe_sites;
  // The pause before an error is looked at, in milliseconds. Empty: the real sleep.
  std::function<void(uint32_t)> pause;
  // FTP: the port for a host. Empty: 21 for every host.
  std::function<uint16_t(const std::string&)> ftp_port;
};

class HTTPFileDownloader : public IFileDownloader {
 public:
  HTTPFileDownloader(const ServerPair& servers, DownloaderServices services,
                     HttpDownloaderOptions options = {});
  ~HTTPFileDownloader() override;

  // Fetches the document once, through this downloader's session and with its credentials;
  // later calls return the same document (none when the first fetch failed).
  std::optional<xml::Document> LoadDocument() override;
  // The same fetch, shared with LoadDocument: the bytes are fetched once too.
  std::optional<std::string> LoadDocumentBytes() override;
  // Fetched on every call, as the document is; anything but a 200 reply is none.
  std::optional<std::string> LoadSignatureBytes() override;
  // Answers the challenges for the file's host, then sends the download request. True when a
  // reply came, whatever its status: the status shows in GetFileSize and GetErrorText.
  bool OpenDownloadFile(const std::string& relative_path) override;
  uint32_t ReadDownloadFile(void* buffer, uint32_t size) override;
  bool CloseDownloadFile() override;
  // Browser-mode canonical form; a location that cannot be parsed stays as it is.
  std::string CanonicalizeUrl(const std::string& location) override;
  std::string GetConfigSource() override;
  std::string GetFilesSource() override;
  // The texts by HTTP status; waits half a second first.
  std::string GetErrorText() override;
  // The reply's Last-Modified as all three times.
  bool GetFileTimes(platform::FileTime& creation, platform::FileTime& last_access,
                    platform::FileTime& last_write) override;
  // Content-Length; -1 without a request or without that header (a chunked reply).
  int64_t GetFileSize() override;
  // The network check, then one exchange with the configuration server and its credentials.
  // The next exchange opens a new connection.
  bool Connect() override;
  bool IsInternetAvailable() override;

  // Opens (or keeps) the connection to the URL's host and port and sends a GET, answering 401
  // and 407 challenges; at most four sends. True when the server answered without a further
  // challenge or the sends ran out; the request stays open for the caller.
  [[nodiscard]] bool ConnectAndManageCredentials(const std::string& url,
                                                 const std::string& user_name,
                                                 const std::string& password);
  // Asks the user; true when the dialog ended with OK. The answer becomes the held credentials
  // of that kind, and the remembered ones too when "Remember credentials" was ticked.
  [[nodiscard]] bool ShowCredentialsDialog(CredentialsKind kind);

 protected:
  void Pause(uint32_t milliseconds) const;
  [[nodiscard]] uint16_t FtpPort(const std::string& host) const;

  platform::InternetSession internet_;
  platform::InternetRequest request_;

 private:
  enum class ChallengeAnswer { kSendAgain, kGiveUp };

  [[nodiscard]] ChallengeAnswer AnswerWebsiteChallenge(bool first, const std::string& user_name,
                                                       const std::string& password);
  [[nodiscard]] ChallengeAnswer AnswerProxyChallenge(bool first);
  // Puts the held credentials on a request before its first send.
  void ApplyHeldCredentials(platform::InternetRequest& request) const;
  // At most `limit` bytes of a 200 reply's body; `too_large` is set, and nothing read, when the
  // reply announces more than `refused_size`.
  [[nodiscard]] std::optional<std::string> FetchBody(const std::string& url, size_t limit,
                                                     uint64_t refused_size, bool& too_large);

  std::optional<xml::Document> document_;
  bool document_tried_ = false;
  std::optional<std::string> document_bytes_;
  bool document_bytes_tried_ = false;
  platform::InternetConnection connection_;
  std::string proxy_user_;
  std::string website_user_;
  std::string proxy_password_;
  std::string website_password_;
  std::string connection_key_;
  bool reconnect_ = true;
  HttpDownloaderOptions options_;
};

// The request flags of every request: reload, reuse a connection, no cache write, keep alive,
// resynchronise, hyperlink, need a file; secure as well for an "https" URL (any case).
[[nodiscard]] uint32_t RequestFlagsFor(const std::string& url_scheme);

// Whether a send failed on the server's certificate chain. Wine reports an untrusted root as a
// revocation failure (12057 or 12056) rather than 12045, so those count too.
[[nodiscard]] bool IsUntrustedCertificateError(uint32_t code);

// A fetched document's bytes as UTF-8: a UTF-16 (either order) or UTF-8 byte-order mark is
// honoured; without one the bytes are taken as UTF-8.
[[nodiscard]] std::string DocumentTextFromBytes(const std::string& bytes);

}  // namespace transport
