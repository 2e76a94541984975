/*
 * Wraps WinINet's URL and time helpers for callers that hold UTF-8 text. Each function that takes
 * a string widens it, makes the W call and converts what comes back. Where such a call fails,
 * KeepLastError runs before the return, while the thread's error code is still that of the failed
 * call, and the caller sees an empty optional or false.
 */
#include "platform/internet.h"

#include <vector>

#include "platform/win32/internet_state.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

using internet_detail::KeepLastError;

constexpr DWORD kMaxUrlLength = INTERNET_MAX_URL_LENGTH;

}  // namespace

std::optional<std::string> CanonicalizeInternetUrl(const std::string& url) {
  const std::wstring wide = win32::ToWide(url);
  // Escaping can turn one character into three, so the first guess leaves room for that and 1024
  // more: 12 characters give 12 * 3 + 1024 = 1060. Only a result longer still needs the second
  // call.
  DWORD length = static_cast<DWORD>(wide.size()) * 3 + 1024;
  std::wstring canonical(length, L'\0');
  if (!InternetCanonicalizeUrlW(wide.c_str(), canonical.data(), &length, ICU_BROWSER_MODE)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      KeepLastError();
      return std::nullopt;
    }
    canonical.assign(length + 1, L'\0');
    if (!InternetCanonicalizeUrlW(wide.c_str(), canonical.data(), &length, ICU_BROWSER_MODE)) {
      KeepLastError();
      return std::nullopt;
    }
  }
  // On success length counts the characters without the terminator, so this cuts off the unused
  // padding.
  canonical.resize(length);
  return win32::FromWide(canonical);
}

std::optional<UrlParts> CrackInternetUrl(const std::string& url) {
  const std::wstring wide = win32::ToWide(url);
  std::vector<wchar_t> scheme(kMaxUrlLength), host(kMaxUrlLength), user(kMaxUrlLength),
      password(kMaxUrlLength), path(kMaxUrlLength), extra(kMaxUrlLength);
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszScheme = scheme.data();
  parts.dwSchemeLength = kMaxUrlLength;
  parts.lpszHostName = host.data();
  parts.dwHostNameLength = kMaxUrlLength;
  parts.lpszUserName = user.data();
  parts.dwUserNameLength = kMaxUrlLength;
  parts.lpszPassword = password.data();
  parts.dwPasswordLength = kMaxUrlLength;
  parts.lpszUrlPath = path.data();
  parts.dwUrlPathLength = kMaxUrlLength;
  parts.lpszExtraInfo = extra.data();
  parts.dwExtraInfoLength = kMaxUrlLength;
  if (!InternetCrackUrlW(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
    KeepLastError();
    return std::nullopt;
  }
  UrlParts result;
  result.scheme = win32::FromWide(std::wstring_view(scheme.data(), parts.dwSchemeLength));
  result.host = win32::FromWide(std::wstring_view(host.data(), parts.dwHostNameLength));
  result.port = parts.nPort;
  result.user_name = win32::FromWide(std::wstring_view(user.data(), parts.dwUserNameLength));
  result.password = win32::FromWide(std::wstring_view(password.data(), parts.dwPasswordLength));
  result.path = win32::FromWide(std::wstring_view(path.data(), parts.dwUrlPathLength));
  result.extra = win32::FromWide(std::wstring_view(extra.data(), parts.dwExtraInfoLength));
  return result;
}

std::optional<SystemTime> ParseInternetTime(const std::string& text) {
  const std::wstring wide = win32::ToWide(text);
  SYSTEMTIME time{};
  if (!InternetTimeToSystemTimeW(wide.c_str(), &time, 0)) {
    KeepLastError();
    return std::nullopt;
  }
  return SystemTime{time.wYear, time.wMonth,  time.wDayOfWeek, time.wDay,
                    time.wHour, time.wMinute, time.wSecond,    time.wMilliseconds};
}

bool IsInternetConnected() {
  DWORD flags = 0;
  // Reads the system's own view without contacting a host; a false result does not update the kept
  // error.
  return InternetGetConnectedState(&flags, 0) != FALSE;
}

bool CheckInternetConnection(const std::string& url) {
  const std::wstring wide = win32::ToWide(url);
  // The force flag makes WinINet really try to reach the host of the URL, so this call can block.
  if (!InternetCheckConnectionW(wide.c_str(), FLAG_ICC_FORCE_CONNECTION, 0)) {
    KeepLastError();
    return false;
  }
  return true;
}

}  // namespace platform
