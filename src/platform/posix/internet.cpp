/*
 * Offers WinINet-style sessions, connections and requests on top of libcurl. A session holds the
 * agent, proxy and certificate settings, a connection adds host and port, and a request owns one
 * transfer, which must be sent before it can be read. Failures are translated into WinINet error
 * codes and kept per thread for the caller to fetch.
 */
#include "platform/internet.h"

#include <curl/curl.h>

#include <cstdlib>
#include <mutex>

#include "platform/posix/curl_transfer.h"
#include "platform/posix/internet_state.h"

namespace platform {
namespace internet_detail {

namespace {

// Each thread has its own error and reply text, so they must be fetched on the thread whose call
// failed. The successful paths in this file do not reset them, so they mean something only right
// after a failure.
thread_local uint32_t g_last_error = 0;
thread_local std::string g_last_response;

constexpr long kConnectTimeoutSeconds = 30;

// libcurl's global setup has to come before its other use. If several threads open their first
// session together, one runs it and the others wait until it is done.
void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Certificate problems in WinINet's terms, from OpenSSL's verification result.
uint32_t CertificateError(CURL* easy) {
  long verify_result = 0;
  curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verify_result);
  switch (verify_result) {
    case 0:   // the chain was good; libcurl's own host name check failed
    case 1:   // X509_V_ERR_UNSPECIFIED: what that check leaves with OpenSSL 3
    case 62:  // X509_V_ERR_HOSTNAME_MISMATCH
    case 64:  // X509_V_ERR_IP_ADDRESS_MISMATCH
      return kInternetErrorCertNameInvalid;
    case 9:   // X509_V_ERR_CERT_NOT_YET_VALID
    case 10:  // X509_V_ERR_CERT_HAS_EXPIRED
      return kInternetErrorCertDateInvalid;
    case 2:   // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT
    case 18:  // X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT
    case 19:  // X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN
    case 20:  // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY
    case 21:  // X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE
      return kInternetErrorInvalidCa;
    default:
      // Other verification results, such as a revoked certificate, are still reported as a
      // certificate problem.
      return kInternetErrorInvalidCertificate;
  }
}

}  // namespace

void SetLastError(uint32_t code) {
  g_last_error = code;
}
void SetLastResponse(std::string text) {
  g_last_response = std::move(text);
}
uint32_t LastError() {
  return g_last_error;
}
const std::string& LastResponse() {
  return g_last_response;
}

// The easy handle is consulted only for a failed peer verification, and must then still hold that
// transfer's result. The ftp flag matters only for odd server replies and unlisted codes:
// CURLE_REMOTE_FILE_NOT_FOUND becomes the extended error for FTP and the internal error for HTTP.
uint32_t ErrorFromCurl(CURLcode code, CURL* easy, bool ftp) {
  switch (code) {
    case CURLE_OK:
      return 0;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kInternetErrorUnrecognizedScheme;
    case CURLE_URL_MALFORMAT:
      return kInternetErrorInvalidUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kInternetErrorNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return kInternetErrorCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return kInternetErrorTimeout;
    case CURLE_LOGIN_DENIED:
      return kInternetErrorLoginFailure;
    case CURLE_PEER_FAILED_VERIFICATION:
      return CertificateError(easy);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return kInternetErrorSecureChannel;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
      return kInternetErrorConnectionAborted;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return kInternetErrorConnectionReset;
    case CURLE_WEIRD_SERVER_REPLY:
      return ftp ? kInternetErrorExtended : kHttpErrorInvalidServerResponse;
    default:
      // FTP failures carry the server's reply.
      return ftp ? kInternetErrorExtended : kInternetErrorInternal;
  }
}

void ApplyCommonOptions(CURL* easy, const Session& session) {
  curl_easy_setopt(easy, CURLOPT_USERAGENT, session.agent.c_str());
  // This bounds only the connection phase. No limit is set here on the whole transfer, so a large
  // download may take as long as it needs while data keeps moving.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // A transfer that moves less than a byte a second for this long has stalled.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(ReceiveTimeoutSeconds()));
  // The first option checks the certificate chain, the second that the certificate names the host.
  // Both are needed: a valid chain alone would also accept another host's certificate.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  const char* from_environment = std::getenv("VELLORO_CA_BUNDLE");
  // The session's bundle wins over the environment variable, and an empty value counts as unset in
  // both. With neither, libcurl keeps its own default.
  if (!session.ca_bundle.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, session.ca_bundle.c_str());
  } else if (from_environment != nullptr && *from_environment != '\0') {
    curl_easy_setopt(easy, CURLOPT_CAINFO, from_environment);
  }
}

}  // namespace internet_detail

using internet_detail::SetLastError;

uint32_t InternetLastError() {
  return internet_detail::LastError();
}
// Returns a copy, so a later failure on this thread does not change text the caller already holds.
std::string InternetLastResponseText() {
  return internet_detail::LastResponse();
}

// --- InternetSession

InternetSession::~InternetSession() = default;
// Moving empties the source, so its IsOpen turns false and its later calls fail as on a closed
// session.
InternetSession::InternetSession(InternetSession&& other) noexcept = default;
InternetSession& InternetSession::operator=(InternetSession&& other) noexcept = default;

InternetSession InternetSession::Open(const std::string& agent, const ProxySetting& proxy) {
  internet_detail::InitialiseCurlOnce();
  InternetSession session;
  session.session_ = std::make_shared<internet_detail::Session>();
  session.session_->agent = agent;
  session.session_->proxy = proxy;
  return session;
}

bool InternetSession::IsOpen() const {
  return session_ != nullptr;
}
// Drops only this object's reference. The Session itself goes when its last owner lets go.
void InternetSession::Close() {
  session_.reset();
}

// Connections opened earlier were given the same Session, so the new path is not limited to later
// ones. On a closed session the call does nothing.
void InternetSession::SetCaBundle(const std::string& path) {
  if (session_)
    session_->ca_bundle = path;
}

// The host is checked only for being empty and then stored with the port. An unknown host is
// therefore not reported by this call.
InternetConnection InternetSession::ConnectHttp(const std::string& host, uint16_t port) {
  if (!session_ || host.empty()) {
    // A closed session is reported first, even if the host is empty too.
    SetLastError(session_ ? kInternetErrorInvalidUrl : kInternetErrorIncorrectHandleState);
    return {};
  }
  auto connection = std::make_shared<internet_detail::Connection>();
  connection->session = session_;
  connection->ftp = false;
  connection->host = host;
  connection->port = port;
  connection->multi = std::make_shared<internet_detail::CurlMulti>();
  return InternetConnection(std::move(connection));
}

// --- InternetConnection

InternetConnection::InternetConnection(std::shared_ptr<internet_detail::Connection> connection)
    : connection_(std::move(connection)) {}
InternetConnection::~InternetConnection() = default;
InternetConnection::InternetConnection(InternetConnection&& other) noexcept = default;
InternetConnection& InternetConnection::operator=(InternetConnection&& other) noexcept = default;

bool InternetConnection::IsOpen() const {
  return connection_ != nullptr;
}
void InternetConnection::Close() {
  connection_.reset();
}

InternetRequest InternetConnection::OpenRequest(const std::string& verb, const std::string& path,
                                                uint32_t flags) {
  // An FTP connection is refused with the same error as a closed one, because the request built
  // below is an HTTP transfer.
  if (!connection_ || connection_->ftp) {
    SetLastError(kInternetErrorIncorrectHandleState);
    return {};
  }
  auto request = std::make_unique<internet_detail::Request>(
      connection_, internet_detail::CurlTransfer::Kind::kHttp);
  // Without an easy handle nothing could be sent, so this fails now and does not hand out a
  // request that looks open.
  if (request->transfer.easy() == nullptr) {
    SetLastError(kInternetErrorInternal);
    return {};
  }
  request->verb = verb.empty() ? std::string("GET") : verb;
  // An HTTP path starts with a slash: "" becomes "/", "a/b" becomes "/a/b" and "/a" stays. The
  // test for empty comes first because path[0] would otherwise be no real character.
  request->path = path.empty() || path[0] != '/' ? "/" + path : path;
  request->flags = flags;
  return InternetRequest(std::move(request));
}

// --- InternetRequest

InternetRequest::InternetRequest(std::unique_ptr<internet_detail::Request> request)
    : request_(std::move(request)) {}
InternetRequest::InternetRequest() = default;
// Defaulted here, where Request is a complete type, because unique_ptr needs the full type to
// delete it.
InternetRequest::~InternetRequest() = default;
InternetRequest::InternetRequest(InternetRequest&& other) noexcept = default;
InternetRequest& InternetRequest::operator=(InternetRequest&& other) noexcept = default;

bool InternetRequest::IsOpen() const {
  return request_ != nullptr;
}
void InternetRequest::Close() {
  request_.reset();
}

bool InternetRequest::Read(void* buffer, uint32_t count, uint32_t& bytes_read) {
  // Cleared before the checks, so a request that is closed or not yet sent never leaves an old
  // count with the caller.
  bytes_read = 0;
  if (!request_ || !request_->sent) {
    SetLastError(kInternetErrorIncorrectHandleState);
    return false;
  }
  if (request_->transfer.Read(buffer, count, bytes_read))
    return true;
  const bool ftp = request_->connection->ftp;
  SetLastError(
      internet_detail::ErrorFromCurl(request_->transfer.result(), request_->transfer.easy(), ftp));
  // Only FTP failures store a reply; an HTTP failure leaves the thread's reply text as it was.
  if (ftp)
    internet_detail::SetLastResponse(request_->transfer.last_reply());
  return false;
}

}  // namespace platform
