#pragma once

// HTTP, HTTPS and FTP: WinINet on Windows, libcurl on Linux, behind one set of operations shaped
// after the WinINet calls the downloaders make. Flags, error codes and option values are the
// WinINet numbers on every target, so the downloaders log and compare the same values.
//
// Handles are shared: a request keeps its connection alive and a connection its session, so
// the objects may be destroyed in any order.
//
// A failing operation leaves its error code for InternetLastError() and, for FTP, the server's
// reply for InternetLastResponseText(); both are per thread, as WinINet keeps them.
//
// Linux: server certificates are always verified, against the CA bundle given to the session,
// else the file named by the environment variable VELLORO_CA_BUNDLE, else the system's. Without
// a proxy of the session's own, the usual http_proxy / https_proxy / no_proxy variables apply,
// as WinINet applies the system's proxy settings.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace platform {

// Request flags (HttpOpenRequest) and connection flags (InternetConnect).
inline constexpr uint32_t kInternetFlagReload = 0x80000000u;
inline constexpr uint32_t kInternetFlagExistingConnect = 0x20000000u;
inline constexpr uint32_t kInternetFlagPassive = 0x08000000u;
inline constexpr uint32_t kInternetFlagNoCacheWrite = 0x04000000u;
inline constexpr uint32_t kInternetFlagSecure = 0x00800000u;
inline constexpr uint32_t kInternetFlagKeepConnection = 0x00400000u;
inline constexpr uint32_t kInternetFlagResynchronize = 0x00000800u;
inline constexpr uint32_t kInternetFlagHyperlink = 0x00000400u;
inline constexpr uint32_t kInternetFlagNeedFile = 0x00000010u;

inline constexpr uint16_t kInternetDefaultFtpPort = 21;
inline constexpr uint16_t kInternetDefaultHttpPort = 80;
inline constexpr uint16_t kInternetDefaultHttpsPort = 443;

// Error codes.
inline constexpr uint32_t kInternetErrorTimeout = 12002;
// The server's reply text explains the failure (InternetLastResponseText).
inline constexpr uint32_t kInternetErrorExtended = 12003;
inline constexpr uint32_t kInternetErrorInternal = 12004;
inline constexpr uint32_t kInternetErrorInvalidUrl = 12005;
inline constexpr uint32_t kInternetErrorUnrecognizedScheme = 12006;
inline constexpr uint32_t kInternetErrorNameNotResolved = 12007;
inline constexpr uint32_t kInternetErrorLoginFailure = 12015;
inline constexpr uint32_t kInternetErrorIncorrectHandleState = 12019;
inline constexpr uint32_t kInternetErrorCannotConnect = 12029;
inline constexpr uint32_t kInternetErrorConnectionAborted = 12030;
inline constexpr uint32_t kInternetErrorConnectionReset = 12031;
inline constexpr uint32_t kInternetErrorCertDateInvalid = 12037;
inline constexpr uint32_t kInternetErrorCertNameInvalid = 12038;
// The certificate chain ends in a root that is not trusted.
inline constexpr uint32_t kInternetErrorInvalidCa = 12045;
inline constexpr uint32_t kInternetErrorCertNoRevocation = 12056;
inline constexpr uint32_t kInternetErrorCertRevocationFailed = 12057;
inline constexpr uint32_t kInternetErrorSecureChannel = 12157;
inline constexpr uint32_t kInternetErrorInvalidCertificate = 12169;
inline constexpr uint32_t kHttpErrorHeaderNotFound = 12150;
inline constexpr uint32_t kHttpErrorInvalidServerResponse = 12152;
inline constexpr uint32_t kInternetErrorNoMoreFiles = 18;  // ERROR_NO_MORE_FILES

// SYSTEMTIME: UTC, day_of_week 0 = Sunday.
struct SystemTime {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day_of_week = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;

  friend bool operator==(const SystemTime&, const SystemTime&) = default;
};

// Days before 1601 and after 30827 have no FILETIME: none.
[[nodiscard]] std::optional<FileTime> FileTimeFromSystemTime(const SystemTime& time);

// An explicit proxy, as InternetOpen takes it ("host:port"); empty means the system's settings.
struct ProxySetting {
  std::string server;
  std::string bypass;  // hosts reached directly, separated by ";" or ","
};

// What FtpFindFirstFile reports of one file.
struct FtpFindData {
  uint32_t attributes = 0;
  FileTime creation = 0;
  FileTime last_access = 0;
  FileTime last_write = 0;
  uint64_t size = 0;
  std::string name;
};

enum class FtpMode : int32_t { kActive = 0, kPassive = 1 };

// The credentials InternetSetOption puts on a request.
enum class RequestCredential : int32_t {
  kUserName = 0,       // INTERNET_OPTION_USERNAME
  kPassword = 1,       // INTERNET_OPTION_PASSWORD
  kProxyUserName = 2,  // INTERNET_OPTION_PROXY_USERNAME
  kProxyPassword = 3,  // INTERNET_OPTION_PROXY_PASSWORD
};

// The parts InternetCrackUrl gives. `path` stops before "?" or "#"; `extra` holds the rest.
struct UrlParts {
  std::string scheme;  // as written, e.g. "https"
  std::string host;
  uint16_t port = 0;  // the scheme's default when the URL has none
  std::string user_name;
  std::string password;
  std::string path;
  std::string extra;
};

namespace internet_detail {
struct Session;
struct Connection;
struct Request;
}  // namespace internet_detail

// One HTTP request or one FTP file open for reading; what InternetReadFile reads from.
class InternetRequest {
 public:
  InternetRequest();
  ~InternetRequest();
  InternetRequest(InternetRequest&& other) noexcept;
  InternetRequest& operator=(InternetRequest&& other) noexcept;
  InternetRequest(const InternetRequest&) = delete;
  InternetRequest& operator=(const InternetRequest&) = delete;

  [[nodiscard]] bool IsOpen() const;
  // Aborts a transfer still running; the object is then closed.
  void Close();

  // HTTP only. Headers in "Name: value\r\n" form, added to those sent.
  bool AddHeaders(const std::string& headers);
  // Sends the request and waits for the reply's status line and headers; false when no reply
  // came (connection, TLS or certificate failure). Sending again repeats the request, with the
  // credentials set since.
  [[nodiscard]] bool Send();
  // Credentials for the next Send; they answer a 401 (website) or 407 (proxy) Basic challenge.
  [[nodiscard]] bool SetCredential(RequestCredential which, const std::string& value);
  [[nodiscard]] std::optional<uint32_t> StatusCode() const;
  // None when the reply has no Content-Length (e.g. a chunked reply).
  [[nodiscard]] std::optional<uint64_t> ContentLength() const;
  [[nodiscard]] std::optional<std::string> LastModifiedText() const;
  [[nodiscard]] std::optional<SystemTime> LastModifiedTime() const;

  // FTP only: the size of the open file (FtpGetFileSize).
  [[nodiscard]] std::optional<uint64_t> FtpFileSize() const;

  // Reads what is next of the body, up to `count` bytes; `bytes_read` is 0 at the end. Memory
  // stays constant however large the body: data is fetched as the caller asks for it.
  [[nodiscard]] bool Read(void* buffer, uint32_t count, uint32_t& bytes_read);

 private:
  friend class InternetConnection;
  explicit InternetRequest(std::unique_ptr<internet_detail::Request> request);
  std::unique_ptr<internet_detail::Request> request_;
};

// A connection to one host and port (InternetConnect). HTTP connections are made lazily, by
// the first request; FTP connections log in at once.
class InternetConnection {
 public:
  InternetConnection() = default;
  ~InternetConnection();
  InternetConnection(InternetConnection&& other) noexcept;
  InternetConnection& operator=(InternetConnection&& other) noexcept;
  InternetConnection(const InternetConnection&) = delete;
  InternetConnection& operator=(const InternetConnection&) = delete;

  [[nodiscard]] bool IsOpen() const;
  void Close();

  // HTTP: a request for `path` with the request flags (kInternetFlagSecure for HTTPS). Nothing
  // is sent before InternetRequest::Send.
  [[nodiscard]] InternetRequest OpenRequest(const std::string& verb, const std::string& path,
                                            uint32_t flags);

  // FTP: looks one file up. None when it is not there or the listing fails.
  [[nodiscard]] std::optional<FtpFindData> FindFtpFile(const std::string& path);
  // FTP: opens a file for binary reading. One open file per connection at a time.
  [[nodiscard]] InternetRequest OpenFtpFile(const std::string& path);

 private:
  friend class InternetSession;
  explicit InternetConnection(std::shared_ptr<internet_detail::Connection> connection);
  std::shared_ptr<internet_detail::Connection> connection_;
};

// An internet session (InternetOpen) with its agent name and proxy.
class InternetSession {
 public:
  InternetSession() = default;
  ~InternetSession();
  InternetSession(InternetSession&& other) noexcept;
  InternetSession& operator=(InternetSession&& other) noexcept;
  InternetSession(const InternetSession&) = delete;
  InternetSession& operator=(const InternetSession&) = delete;

  [[nodiscard]] static InternetSession Open(const std::string& agent,
                                            const ProxySetting& proxy = {});
  [[nodiscard]] bool IsOpen() const;
  void Close();

  // Linux: the PEM file of trusted CAs for later connections. Windows verifies against the
  // system's store and ignores this.
  void SetCaBundle(const std::string& path);

  [[nodiscard]] InternetConnection ConnectHttp(const std::string& host, uint16_t port);
  // Logs in; a closed connection when the server cannot be reached or refuses the login.
  [[nodiscard]] InternetConnection ConnectFtp(const std::string& host, uint16_t port,
                                              const std::string& user_name,
                                              const std::string& password, FtpMode mode);

 private:
  std::shared_ptr<internet_detail::Session> session_;
};

// How long a transfer may receive nothing before it gives up: 60 seconds, or the whole number
// of seconds (at least 1) in the environment variable kReceiveTimeoutVariable. Both targets
// wait this long, for a reply and for each piece of a body.
inline constexpr char kReceiveTimeoutVariable[] = "VELLORO_RECEIVE_TIMEOUT";
inline constexpr uint32_t kDefaultReceiveTimeoutSeconds = 60;
[[nodiscard]] uint32_t ReceiveTimeoutSeconds();

// The calling thread's error code of its last failed internet operation.
[[nodiscard]] uint32_t InternetLastError();
// The calling thread's last FTP server reply (InternetGetLastResponseInfo), lines separated by
// CR LF; empty when there is none.
[[nodiscard]] std::string InternetLastResponseText();

// Whether the machine has a network connection other than loopback (InternetGetConnectedState).
[[nodiscard]] bool IsInternetConnected();
// Whether a TCP connection to the URL's host and port can be made. Always a real connection
// attempt: the ping that WinINet makes without FLAG_ICC_FORCE_CONNECTION is unreliable.
[[nodiscard]] bool CheckInternetConnection(const std::string& url);

// InternetCanonicalizeUrl in browser mode: "." and ".." segments resolved, unsafe characters
// of the path percent-encoded, "?" and "#" parts left as they are. None for a malformed URL.
[[nodiscard]] std::optional<std::string> CanonicalizeInternetUrl(const std::string& url);
[[nodiscard]] std::optional<UrlParts> CrackInternetUrl(const std::string& url);
// HTTP dates (RFC 1123, RFC 850, asctime) to UTC.
[[nodiscard]] std::optional<SystemTime> ParseInternetTime(const std::string& text);

}  // namespace platform
