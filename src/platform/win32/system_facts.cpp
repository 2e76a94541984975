#include "platform/system_facts.h"

// Winsock 2 before <windows.h>, which would otherwise bring in the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include "platform/code_page.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

// Starts the sockets library for one look-up and shuts it down again.
class WinsockSession {
 public:
  WinsockSession() {
    WSADATA data = {};
    started_ = WSAStartup(MAKEWORD(2, 0), &data) == 0;
  }
  ~WinsockSession() {
    if (started_)
      WSACleanup();
  }
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;
  [[nodiscard]] bool started() const { return started_; }

 private:
  bool started_ = false;
};

}  // namespace

OsVersion QueryOsVersion() {
  OsVersion version;
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(&info))
    return version;
  if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
    version.platform = OsPlatform::kWindows9x;
  } else if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    version.platform = OsPlatform::kWindowsNt;
  }
  version.major = info.dwMajorVersion;
  version.minor = info.dwMinorVersion;
  return version;
}

std::optional<std::string> QueryUserName() {
  wchar_t buffer[260] = {};
  DWORD length = 260;
  if (!GetUserNameW(buffer, &length) || buffer[0] == L'\0')
    return std::nullopt;
  return win32::FromWide(buffer);
}

std::optional<HostFacts> QueryHostFacts() {
  WinsockSession sockets;
  if (!sockets.started())
    return std::nullopt;
  char name[255] = {};
  if (gethostname(name, sizeof(name)) != 0)
    return std::nullopt;
  name[sizeof(name) - 1] = '\0';
  ADDRINFOA hints = {};
  hints.ai_family = AF_INET;
  ADDRINFOA* results = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &results) != 0 || results == nullptr) {
    return std::nullopt;
  }
  HostFacts facts;
  facts.host_name = AnsiToUtf8(name);
  char dotted[INET_ADDRSTRLEN] = {};
  auto* address = reinterpret_cast<sockaddr_in*>(results->ai_addr);
  if (inet_ntop(AF_INET, &address->sin_addr, dotted, sizeof(dotted)) != nullptr) {
    facts.ipv4_address = dotted;
  }
  freeaddrinfo(results);
  return facts;
}

uint32_t ProfileLanguage() {
  return GetProfileIntW(L"General", L"Language", 0);
}

std::vector<uint32_t> UserUiLanguages() {
  return {GetUserDefaultUILanguage()};
}

uint32_t ThreadLocaleId() {
  return GetThreadLocale();
}

}  // namespace platform
