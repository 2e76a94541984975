/*
 * Sends HTTP requests through libcurl and answers questions about the reply. Headers and
 * credentials are gathered in the request state first; Send turns that state into libcurl options,
 * starts the transfer and waits for the reply's headers, not for the whole body. The status and
 * header getters rest on the sent flag, which Send clears at its start and sets again on success.
 * A proxy that refuses the tunnel with 407 counts as a sent request with that status and no
 * headers.
 */
#include <curl/curl.h>

#include <cstdio>

#include "platform/internet.h"
#include "platform/posix/internet_state.h"

namespace platform {
namespace {

using internet_detail::SetLastError;

std::optional<std::string> FindHeader(const internet_detail::Request& request,
                                      const std::string& name) {
  if (!request.sent || request.tunnel_status != 0)
    return std::nullopt;
  // Names are compared exactly, so callers pass them in lower case; the first match wins.
  for (const auto& [header, value] : request.transfer.headers()) {
    if (header == name)
      return value;
  }
  return std::nullopt;
}

void ApplyProxy(CURL* easy, const internet_detail::Session& session,
                const internet_detail::Request& request) {
  if (!session.proxy.server.empty()) {
    const std::string& server = session.proxy.server;
    const std::string proxy = server.find("://") == std::string::npos ? "http://" + server : server;
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    std::string bypass = session.proxy.bypass;
    // libcurl separates the hosts with commas: "a.example;b.example" becomes
    // "a.example,b.example".
    for (char& c : bypass) {
      if (c == ';')
        c = ',';
    }
    curl_easy_setopt(easy, CURLOPT_NOPROXY, bypass.empty() ? nullptr : bypass.c_str());
  }
  if (!request.proxy_user_name.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, request.proxy_user_name.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, request.proxy_password.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  }
  // The tunnel's own reply is not the server's; a refused tunnel is read from the connect code.
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
}

void ApplyRequest(CURL* easy, const internet_detail::Request& request) {
  const internet_detail::Connection& connection = *request.connection;
  const bool secure = (request.flags & kInternetFlagSecure) != 0;
  // The path follows the port directly, so it must begin with "/". Escaping leaves "%", "?" and
  // "#" alone: "/a b?x=%41" becomes "/a%20b?x=%41".
  const std::string url = std::string(secure ? "https://" : "http://") +
                          internet_detail::UrlHost(connection.host) + ":" +
                          std::to_string(connection.port) +
                          internet_detail::PercentEscape(request.path, "\"<>\\^`{|}");
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // WinINet follows redirects of a GET unless told not to; credentials stay with the host.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  if (request.verb == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (request.verb == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.verb.c_str());
  }
  // libcurl keeps this pointer and does not copy the list, so the list must outlive the transfer.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request.headers);
  if (!request.user_name.empty()) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, request.user_name.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, request.password.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
  }
  ApplyProxy(easy, *connection.session, request);
  internet_detail::ApplyCommonOptions(easy, *connection.session);
}

}  // namespace

// Splits the text at "\n" or "\r\n" and appends each line that is not blank: "A: 1\r\nB: 2" adds
// two headers. An empty text succeeds and adds nothing; lines appended before a failure stay.
bool InternetRequest::AddHeaders(const std::string& headers) {
  if (!request_ || request_->connection->ftp) {
    SetLastError(kInternetErrorIncorrectHandleState);
    return false;
  }
  size_t begin = 0;
  while (begin < headers.size()) {
    size_t end = headers.find('\n', begin);
    if (end == std::string::npos)
      end = headers.size();
    std::string line = headers.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (!line.empty()) {
      // curl_slist_append returns null on failure and leaves the old list as it was, so the member
      // is assigned only on success and the request keeps owning that list.
      curl_slist* extended = curl_slist_append(request_->headers, line.c_str());
      if (extended == nullptr)
        return false;
      request_->headers = extended;
    }
    begin = end + 1;
  }
  return true;
}

bool InternetRequest::Send() {
  if (!request_ || request_->connection->ftp) {
    SetLastError(kInternetErrorIncorrectHandleState);
    return false;
  }
  internet_detail::Request& request = *request_;
  // The old transfer stops before its options change, and the old outcome is cleared so that a
  // failed resend does not answer with the previous reply.
  request.transfer.Stop();
  request.sent = false;
  request.tunnel_status = 0;
  request.transfer.ResetOptions();
  CURL* easy = request.transfer.easy();
  ApplyRequest(easy, request);
  if (!request.transfer.Start()) {
    SetLastError(kInternetErrorInternal);
    return false;
  }
  if (request.transfer.WaitForHeaders()) {
    request.sent = true;
    return true;
  }
  long tunnel_status = 0;
  curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &tunnel_status);
  if (tunnel_status == 407) {
    // The proxy refused the tunnel: a reply like any other 407, without a body.
    request.tunnel_status = tunnel_status;
    request.sent = true;
    return true;
  }
  const CURLcode result = request.transfer.result();
  // CURLE_OK here means that the transfer reported no error yet no headers came, so there is no
  // curl code to translate.
  SetLastError(result == CURLE_OK ? kHttpErrorInvalidServerResponse
                                  : internet_detail::ErrorFromCurl(result, easy, false));
  return false;
}

// Only stores the value, which takes effect at the next Send. A password counts only beside a user
// name, as ApplyRequest and ApplyProxy skip the pair when the name is empty.
bool InternetRequest::SetCredential(RequestCredential which, const std::string& value) {
  if (!request_ || request_->connection->ftp) {
    SetLastError(kInternetErrorIncorrectHandleState);
    return false;
  }
  switch (which) {
    case RequestCredential::kUserName:
      request_->user_name = value;
      return true;
    case RequestCredential::kPassword:
      request_->password = value;
      return true;
    case RequestCredential::kProxyUserName:
      request_->proxy_user_name = value;
      return true;
    case RequestCredential::kProxyPassword:
      request_->proxy_password = value;
      return true;
  }
  return false;
}

std::optional<uint32_t> InternetRequest::StatusCode() const {
  if (!request_ || !request_->sent || request_->connection->ftp) {
    SetLastError(kInternetErrorIncorrectHandleState);
    return std::nullopt;
  }
  if (request_->tunnel_status != 0)
    return static_cast<uint32_t>(request_->tunnel_status);
  return static_cast<uint32_t>(request_->transfer.status());
}

std::optional<uint64_t> InternetRequest::ContentLength() const {
  const std::optional<std::string> text =
      request_ ? FindHeader(*request_, "content-length") : std::nullopt;
  uint64_t length = 0;
  // The largest number of 19 digits, 9999999999999999999, still fits in 64 bits, so an accepted
  // length has not wrapped. "120" runs through 1, 12 and 120, while "12 " or "+12" is refused.
  bool valid = text.has_value() && !text->empty() && text->size() <= 19;
  for (const char c : text.value_or("")) {
    if (c < '0' || c > '9') {
      valid = false;
      break;
    }
    length = length * 10 + static_cast<uint64_t>(c - '0');
  }
  if (!valid) {
    SetLastError(kHttpErrorHeaderNotFound);
    return std::nullopt;
  }
  return length;
}

std::optional<std::string> InternetRequest::LastModifiedText() const {
  std::optional<std::string> text =
      request_ ? FindHeader(*request_, "last-modified") : std::nullopt;
  if (!text)
    SetLastError(kHttpErrorHeaderNotFound);
  return text;
}

std::optional<SystemTime> InternetRequest::LastModifiedTime() const {
  const std::optional<std::string> text = LastModifiedText();
  if (!text)
    return std::nullopt;
  // LastModifiedText has already set the error for a missing header; a text that does not parse
  // gets a different one.
  std::optional<SystemTime> time = ParseInternetTime(*text);
  if (!time)
    SetLastError(kHttpErrorInvalidServerResponse);
  return time;
}

}  // namespace platform
