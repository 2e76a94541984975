#pragma once

// What the libcurl realisation of the internet handles holds. Shared by the HTTP and FTP parts.

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/internet.h"
#include "platform/posix/curl_transfer.h"

namespace platform::internet_detail {

using posix::CurlMulti;
using posix::CurlTransfer;

struct Session {
  std::string agent;
  ProxySetting proxy;
  std::string ca_bundle;
};

struct Connection {
  std::shared_ptr<Session> session;
  bool ftp = false;
  std::string host;
  uint16_t port = 0;
  std::string user_name;
  std::string password;
  FtpMode mode = FtpMode::kPassive;
  std::shared_ptr<CurlMulti> multi;
};

struct Request {
  Request(std::shared_ptr<Connection> owner, CurlTransfer::Kind kind)
      : connection(std::move(owner)), transfer(connection->multi, kind) {}
  ~Request() {
    // The transfer leaves the multi handle before the header list it points to goes.
    transfer.Stop();
    if (headers != nullptr)
      curl_slist_free_all(headers);
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  std::shared_ptr<Connection> connection;
  CurlTransfer transfer;
  std::string verb;
  std::string path;
  uint32_t flags = 0;
  curl_slist* headers = nullptr;
  std::string user_name;
  std::string password;
  std::string proxy_user_name;
  std::string proxy_password;
  bool sent = false;
  // 407 when the proxy refused the CONNECT tunnel, which leaves no server reply.
  long tunnel_status = 0;
};

void SetLastError(uint32_t code);
void SetLastResponse(std::string text);
uint32_t LastError();
const std::string& LastResponse();

// libcurl's result in WinINet's terms.
uint32_t ErrorFromCurl(CURLcode code, CURL* easy, bool ftp);
// Agent, time-outs and certificate checking.
void ApplyCommonOptions(CURL* easy, const Session& session);
// "host" or "[v6::host]" for a URL.
inline std::string UrlHost(const std::string& host) {
  return host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
}

// Percent-encodes control and non-ASCII bytes, spaces and the characters in `unsafe`; "%"
// itself is left alone, since what arrives is often encoded already.
inline std::string PercentEscape(std::string_view text, std::string_view unsafe) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || unsafe.find(c) != std::string_view::npos) {
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0xF];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace platform::internet_detail
