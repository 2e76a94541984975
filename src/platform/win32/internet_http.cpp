/*
 * Adds the HTTP half of InternetRequest: setting headers and credentials, sending, and reading the
 * status, length and date of the response. Headers go in before Send, and the response queries
 * have answers only after it. Each call first checks that the request is open and not FTP, and
 * failures go into the per-thread error code. ContentLength also supplies the limit that
 * InternetRequest::Read applies to the body.
 */
#include "platform/internet.h"

#include "platform/win32/internet_state.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

using internet_detail::KeepLastError;
using internet_detail::SetLastError;

bool IsHttp(const std::unique_ptr<internet_detail::Request>& request) {
  if (request && !request->ftp)
    return true;
  SetLastError(kInternetErrorIncorrectHandleState);
  return false;
}

std::optional<std::string> QueryText(const std::unique_ptr<internet_detail::Request>& request,
                                     DWORD info) {
  if (!IsHttp(request))
    return std::nullopt;
  // A value that does not fit in 512 characters with its terminator makes the query fail, and the
  // result is none.
  wchar_t text[512];
  DWORD size = sizeof text;
  if (!HttpQueryInfoW(request->handle->get(), info, text, &size, nullptr)) {
    KeepLastError();
    return std::nullopt;
  }
  // size counts bytes without the terminator: a 29-character date gives 58, and 58 / 2 is 29.
  return win32::FromWide(std::wstring_view(text, size / sizeof(wchar_t)));
}

DWORD CredentialOption(RequestCredential which) {
  switch (which) {
    case RequestCredential::kUserName:
      return INTERNET_OPTION_USERNAME;
    case RequestCredential::kPassword:
      return INTERNET_OPTION_PASSWORD;
    case RequestCredential::kProxyUserName:
      return INTERNET_OPTION_PROXY_USERNAME;
    case RequestCredential::kProxyPassword:
      return INTERNET_OPTION_PROXY_PASSWORD;
  }
  return 0;
}

}  // namespace

bool InternetRequest::AddHeaders(const std::string& headers) {
  if (!IsHttp(request_))
    return false;
  const std::wstring wide = win32::ToWide(headers);
  // The length is in characters here, not in bytes as for HttpQueryInfoW.
  if (!HttpAddRequestHeadersW(request_->handle->get(), wide.c_str(),
                              static_cast<DWORD>(wide.size()), HTTP_ADDREQ_FLAG_ADD)) {
    KeepLastError();
    return false;
  }
  return true;
}

bool InternetRequest::Send() {
  if (!IsHttp(request_))
    return false;
  // A request can be sent again, for instance after SetCredential. The byte count and cached
  // length of the earlier response must go first, or Read would cut the new body by them.
  request_->body_read = 0;
  request_->body_length_known = false;
  if (!HttpSendRequestW(request_->handle->get(), nullptr, 0, nullptr, 0)) {
    KeepLastError();
    return false;
  }
  // True means that a response arrived, whatever its status: a 404 is a success here, and
  // StatusCode reports it.
  return true;
}

bool InternetRequest::SetCredential(RequestCredential which, const std::string& value) {
  if (!IsHttp(request_))
    return false;
  std::wstring wide = win32::ToWide(value);
  if (!InternetSetOptionW(request_->handle->get(), CredentialOption(which), wide.data(),
                          static_cast<DWORD>(wide.size()))) {
    KeepLastError();
    return false;
  }
  return true;
}

std::optional<uint32_t> InternetRequest::StatusCode() const {
  if (!IsHttp(request_))
    return std::nullopt;
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!HttpQueryInfoW(request_->handle->get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                      &status, &size, nullptr)) {
    KeepLastError();
    return std::nullopt;
  }
  return status;
}

std::optional<uint64_t> InternetRequest::ContentLength() const {
  // As text: the numeric form of the query is 32 bits wide.
  const std::optional<std::string> text = QueryText(request_, HTTP_QUERY_CONTENT_LENGTH);
  if (!text)
    return std::nullopt;
  uint64_t length = 0;
  // Nineteen digits cannot overflow 64 bits. One bad character clears valid for good, so 12a4 is
  // refused rather than read as 12.
  bool valid = !text->empty() && text->size() <= 19;
  for (const char c : *text) {
    valid = valid && c >= '0' && c <= '9';
    if (valid)
      length = length * 10 + static_cast<uint64_t>(c - '0');
  }
  if (!valid) {
    SetLastError(kHttpErrorHeaderNotFound);
    return std::nullopt;
  }
  return length;
}

std::optional<std::string> InternetRequest::LastModifiedText() const {
  return QueryText(request_, HTTP_QUERY_LAST_MODIFIED);
}

std::optional<SystemTime> InternetRequest::LastModifiedTime() const {
  if (!IsHttp(request_))
    return std::nullopt;
  SYSTEMTIME time{};
  DWORD size = sizeof time;
  if (!HttpQueryInfoW(request_->handle->get(),
                      HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME, &time, &size,
                      nullptr)) {
    KeepLastError();
    return std::nullopt;
  }
  // Filled by position, with the day of the week before the day of the month, as in SYSTEMTIME.
  return SystemTime{time.wYear, time.wMonth,  time.wDayOfWeek, time.wDay,
                    time.wHour, time.wMinute, time.wSecond,    time.wMilliseconds};
}

}  // namespace platform
