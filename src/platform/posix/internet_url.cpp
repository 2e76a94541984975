/*
 * Takes URLs apart, puts them into canonical form, reads internet times and tests for a network
 * connection. Both URL functions start from the length of the scheme prefix and give up when it is
 * 0. Cracking cuts the authority off first, then takes the user info out of it, then splits host
 * and port, so that "@" or ":" in one part is not mistaken for another part's separator. The
 * connection check cracks its URL, resolves the host and tries the addresses in turn until one
 * accepts.
 */
#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "platform/internet.h"
#include "platform/posix/internet_state.h"
#include "platform/posix/unique_fd.h"
#include "support/text.h"

namespace platform {
namespace {

using internet_detail::SetLastError;

// The limit holds per address, not per check: a host with three silent addresses can take 15
// seconds.
constexpr int kCheckTimeoutMs = 5000;

bool IsSchemeCharacter(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first)
    return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Length of "scheme://" at the start of the URL, 0 when there is none.
size_t SchemePrefixLength(const std::string& url) {
  size_t end = 0;
  while (end < url.size() && IsSchemeCharacter(url[end], end == 0))
    ++end;
  if (end == 0 || url.compare(end, 3, "://") != 0)
    return 0;
  return end + 3;
}

uint16_t DefaultPort(const std::string& scheme) {
  const std::string lower = support::ToLowerAscii(scheme);
  if (lower == "http")
    return kInternetDefaultHttpPort;
  if (lower == "https")
    return kInternetDefaultHttpsPort;
  if (lower == "ftp")
    return kInternetDefaultFtpPort;
  return 0;
}

// Applies "." and ".." segments (RFC 3986 5.2.4) to an absolute path.
std::string RemoveDotSegments(const std::string& path) {
  std::vector<std::string> segments;
  size_t begin = 1;
  bool ends_with_folder = false;
  // "<=" lets the loop run once more after a final "/", which adds an empty last segment and so
  // keeps that slash. "/a/b/../c/." leaves "a" and "c", and its final "." asks for a closing
  // slash: "/a/c/".
  while (begin <= path.size()) {
    size_t end = path.find('/', begin);
    if (end == std::string::npos)
      end = path.size();
    const std::string segment = path.substr(begin, end - begin);
    const bool last = end == path.size();
    if (segment == ".") {
      ends_with_folder = last;
    } else if (segment == "..") {
      // Above the root the segment stays, as WinINet keeps it.
      if (!segments.empty() && segments.back() != "..") {
        segments.pop_back();
      } else {
        // A ".." does not cancel an earlier one, so "/../.." keeps both and becomes "/../../".
        segments.push_back(segment);
      }
      ends_with_folder = last;
    } else {
      segments.push_back(segment);
      ends_with_folder = false;
    }
    begin = end + 1;
  }
  std::string result;
  for (const std::string& segment : segments)
    result += "/" + segment;
  if (ends_with_folder || result.empty())
    result += "/";
  return result;
}

bool ConnectWithTimeout(const addrinfo& address) {
  const UniqueHandle socket_fd(
      socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol));
  if (!socket_fd.IsValid())
    return false;
  const int fd = posix::Fd(socket_fd);
  // Non-blocking, so that connect returns at once and poll can bound the wait; a blocking connect
  // would last as long as the system's own limit.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  bool connected = connect(fd, address.ai_addr, address.ai_addrlen) == 0;
  if (!connected && errno == EINPROGRESS) {
    pollfd waiting{fd, POLLOUT, 0};
    if (poll(&waiting, 1, kCheckTimeoutMs) == 1) {
      // POLLOUT is also reported when the attempt failed, so SO_ERROR decides.
      int error = 0;
      socklen_t length = sizeof error;
      connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
  }
  return connected;
}

// "user:password@" at the start of the authority goes into `parts` and out of `authority`.
void SplitUserInfo(std::string& authority, UrlParts& parts) {
  // The last "@" ends the user info and the first ":" in it ends the name: "u:p@q:r@h" gives user
  // "u" and password "p@q:r", and leaves "h".
  const size_t at = authority.rfind('@');
  if (at == std::string::npos)
    return;
  const std::string user_info = authority.substr(0, at);
  const size_t colon = user_info.find(':');
  parts.user_name = user_info.substr(0, colon);
  if (colon != std::string::npos)
    parts.password = user_info.substr(colon + 1);
  authority.erase(0, at + 1);
}

// Decimal digits of a port from 0 to 65535.
std::optional<uint16_t> ParsePort(const std::string& digits) {
  uint32_t port = 0;
  for (const char c : digits) {
    // The range is tested before each multiplication, so port reaches at most 65535 * 10 + 9 =
    // 655359 and cannot wrap, however many digits come. The test after the loop catches a last
    // digit that goes over, as in "65536".
    if (c < '0' || c > '9' || port > 65535)
      return std::nullopt;
    port = port * 10 + static_cast<uint32_t>(c - '0');
  }
  if (port > 65535)
    return std::nullopt;
  return static_cast<uint16_t>(port);
}

// The host ("[...]" for IPv6) and the port of the authority; the scheme's port when none is
// given. False for a malformed authority or an empty host.
bool SplitHostAndPort(const std::string& authority, UrlParts& parts) {
  size_t port_colon = std::string::npos;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos)
      return false;
    // The brackets are dropped: "[::1]:8080" gives host "::1" and port 8080. The port's colon is
    // looked for right behind "]", as the address has colons of its own.
    parts.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size() && authority[close + 1] == ':')
      port_colon = close + 1;
  } else {
    port_colon = authority.rfind(':');
    parts.host = authority.substr(0, port_colon);
  }
  parts.port = DefaultPort(parts.scheme);
  // A colon with nothing after it, as in "h:", keeps the scheme's port.
  if (port_colon != std::string::npos && port_colon + 1 < authority.size()) {
    const std::optional<uint16_t> port = ParsePort(authority.substr(port_colon + 1));
    if (!port)
      return false;
    parts.port = *port;
  }
  return !parts.host.empty();
}

}  // namespace

std::optional<UrlParts> CrackInternetUrl(const std::string& url) {
  const size_t prefix = SchemePrefixLength(url);
  if (prefix == 0) {
    SetLastError(kInternetErrorUnrecognizedScheme);
    return std::nullopt;
  }
  UrlParts parts;
  parts.scheme = url.substr(0, prefix - 3);
  const size_t authority_end = url.find_first_of("/?#", prefix);
  std::string authority = url.substr(
      prefix, authority_end == std::string::npos ? std::string::npos : authority_end - prefix);
  SplitUserInfo(authority, parts);
  if (!SplitHostAndPort(authority, parts)) {
    SetLastError(kInternetErrorInvalidUrl);
    return std::nullopt;
  }
  if (authority_end != std::string::npos) {
    const size_t extra = url.find_first_of("?#", authority_end);
    parts.path = url.substr(authority_end,
                            extra == std::string::npos ? std::string::npos : extra - authority_end);
    if (extra != std::string::npos)
      parts.extra = url.substr(extra);
  }
  return parts;
}

std::optional<std::string> CanonicalizeInternetUrl(const std::string& url) {
  const size_t prefix = SchemePrefixLength(url);
  if (prefix == 0) {
    SetLastError(kInternetErrorInvalidUrl);
    return std::nullopt;
  }
  size_t path_begin = url.find_first_of("/\\?#", prefix);
  if (path_begin == std::string::npos)
    path_begin = url.size();
  const size_t extra_begin = std::min(url.find_first_of("?#", path_begin), url.size());
  std::string path = url.substr(path_begin, extra_begin - path_begin);
  for (char& c : path) {
    if (c == '\\')
      c = '/';
  }
  if (path.empty() || path[0] != '/')
    path.insert(0, "/");
  // Browser mode: what follows "?" or "#" is the server's business and stays as written.
  return url.substr(0, path_begin) +
         internet_detail::PercentEscape(RemoveDotSegments(path), "\"<>^`{|}") +
         url.substr(extra_begin);
}

std::optional<SystemTime> ParseInternetTime(const std::string& text) {
  const time_t seconds = curl_getdate(text.c_str(), nullptr);
  tm parts{};
  // curl_getdate returns -1 for text it cannot read. The parts are in UTC, whatever zone the text
  // names.
  if (seconds == -1 || gmtime_r(&seconds, &parts) == nullptr)
    return std::nullopt;
  SystemTime time;
  // tm counts years from 1900 and months from 0: 94 and 10 become 1994 and 11.
  time.year = static_cast<uint16_t>(parts.tm_year + 1900);
  time.month = static_cast<uint16_t>(parts.tm_mon + 1);
  time.day_of_week = static_cast<uint16_t>(parts.tm_wday);
  time.day = static_cast<uint16_t>(parts.tm_mday);
  time.hour = static_cast<uint16_t>(parts.tm_hour);
  time.minute = static_cast<uint16_t>(parts.tm_min);
  time.second = static_cast<uint16_t>(parts.tm_sec);
  return time;
}

// Looks only at the local interfaces and sends nothing: true means that one with an IP address is
// up, running and not loopback, not that a host can be reached.
bool IsInternetConnected() {
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0)
    return false;
  bool connected = false;
  for (const ifaddrs* entry = interfaces; entry != nullptr && !connected; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr)
      continue;
    const int family = entry->ifa_addr->sa_family;
    const unsigned flags = entry->ifa_flags;
    connected = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) != 0 &&
                (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0;
  }
  freeifaddrs(interfaces);
  return connected;
}

bool CheckInternetConnection(const std::string& url) {
  const std::optional<UrlParts> parts = CrackInternetUrl(url);
  if (!parts)
    return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the same address could come back once per type and be tried again.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  // A scheme without a known port, or an explicit ":0", is tried on the HTTP port.
  const std::string port =
      std::to_string(parts->port == 0 ? kInternetDefaultHttpPort : parts->port);
  if (getaddrinfo(parts->host.c_str(), port.c_str(), &hints, &addresses) != 0) {
    SetLastError(kInternetErrorNameNotResolved);
    return false;
  }
  bool connected = false;
  for (const addrinfo* address = addresses; address != nullptr && !connected;
       address = address->ai_next) {
    connected = ConnectWithTimeout(*address);
  }
  freeaddrinfo(addresses);
  if (!connected)
    SetLastError(kInternetErrorCannotConnect);
  return connected;
}

}  // namespace platform
