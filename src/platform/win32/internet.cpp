/*
 * Opens WinINet sessions, connections and requests, and reads response bodies. Control runs from
 * InternetSession::Open through ConnectHttp or ConnectFtp to a request. Each level holds a shared
 * reference to the state of the level above, so closing a parent object does not pull that state
 * away from a request still in use. Failures are recorded in a per-thread code that
 * InternetLastError returns. Opening or reading through a closed object sets
 * kInternetErrorIncorrectHandleState without reaching WinINet.
 */
#include "platform/internet.h"

#include <algorithm>

#include "platform/win32/internet_state.h"
#include "platform/win32/wide.h"

namespace platform {
namespace internet_detail {
namespace {

// Kept apart from the Win32 last error, which cleanup or later system calls can overwrite before
// the caller asks. Success does not reset it, so it means something only after a failure.
thread_local uint32_t g_last_error = 0;

}  // namespace

void SetLastError(uint32_t code) {
  g_last_error = code;
}
// Has to run straight after the failing call, before anything else changes the thread's Win32
// error.
void KeepLastError() {
  g_last_error = GetLastError();
}
uint32_t LastError() {
  return g_last_error;
}

}  // namespace internet_detail

using internet_detail::KeepLastError;
using internet_detail::SetLastError;
using win32::FromWide;
using win32::ToWide;

uint32_t InternetLastError() {
  return internet_detail::LastError();
}

std::string InternetLastResponseText() {
  DWORD error = 0;
  DWORD length = 0;
  // Without a buffer this call only yields the text length, so its result is not checked; 0 means
  // there is no reply text.
  InternetGetLastResponseInfoW(&error, nullptr, &length);
  if (length == 0)
    return {};
  std::wstring text(length + 1, L'\0');
  DWORD capacity = length + 1;
  if (!InternetGetLastResponseInfoW(&error, text.data(), &capacity))
    return {};
  // On success capacity is the length without the terminator. Line ends are then stripped, so a
  // reply of 213 1024 followed by CR and LF comes back as 213 1024.
  text.resize(capacity);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L'\0')) {
    text.pop_back();
  }
  return FromWide(text);
}

// --- InternetSession

InternetSession::~InternetSession() = default;
InternetSession::InternetSession(InternetSession&& other) noexcept = default;
InternetSession& InternetSession::operator=(InternetSession&& other) noexcept = default;

namespace {

// A server that stops sending mid-file must not hold the client for longer than the setting.
// The options are set on every handle: not every WinINet passes a session's values down to the
// connections and requests opened from it.
void SetTransferTimeouts(HINTERNET handle) {
  // WinINet takes milliseconds: a setting of 30 seconds becomes 30000.
  DWORD timeout_ms = ReceiveTimeoutSeconds() * 1000;
  for (const DWORD option : {INTERNET_OPTION_RECEIVE_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT,
                             INTERNET_OPTION_SEND_TIMEOUT}) {
    InternetSetOptionW(handle, option, &timeout_ms, sizeof timeout_ms);
  }
}

}  // namespace

InternetSession InternetSession::Open(const std::string& agent, const ProxySetting& proxy) {
  const std::wstring wide_agent = ToWide(agent);
  const std::wstring server = ToWide(proxy.server);
  const std::wstring bypass = ToWide(proxy.bypass);
  // With no proxy server named, the system's own proxy settings apply and proxy.bypass is not
  // used. Otherwise an empty bypass list goes in as null.
  HINTERNET handle =
      proxy.server.empty()
          ? InternetOpenW(wide_agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)
          : InternetOpenW(wide_agent.c_str(), INTERNET_OPEN_TYPE_PROXY, server.c_str(),
                          bypass.empty() ? nullptr : bypass.c_str(), 0);
  InternetSession session;
  if (handle == nullptr) {
    KeepLastError();
    return session;
  }
  SetTransferTimeouts(handle);
  session.session_ = std::make_shared<internet_detail::Session>();
  session.session_->handle = std::make_unique<internet_detail::Handle>(handle);
  return session;
}

bool InternetSession::IsOpen() const {
  return session_ != nullptr;
}
void InternetSession::Close() {
  session_.reset();
}
void InternetSession::SetCaBundle(const std::string& path) {}

namespace {

// Common part of ConnectHttp and ConnectFtp. It returns null once the error is recorded, and both
// callers turn that into a closed InternetConnection.
std::shared_ptr<internet_detail::Connection> Connect(
    const std::shared_ptr<internet_detail::Session>& session, const std::string& host,
    uint16_t port, const std::string* user_name, const std::string* password, DWORD service,
    DWORD flags) {
  if (!session) {
    SetLastError(kInternetErrorIncorrectHandleState);
    return nullptr;
  }
  const std::wstring wide_host = ToWide(host);
  const std::wstring wide_user = user_name ? ToWide(*user_name) : std::wstring();
  const std::wstring wide_password = password ? ToWide(*password) : std::wstring();
  // Without a user name the password is dropped too, and for FTP WinINet then uses its default
  // anonymous login.
  HINTERNET handle = InternetConnectW(
      session->handle->get(), wide_host.c_str(), port,
      user_name && !user_name->empty() ? wide_user.c_str() : nullptr,
      user_name && !user_name->empty() ? wide_password.c_str() : nullptr, service, flags, 0);
  if (handle == nullptr) {
    KeepLastError();
    return nullptr;
  }
  SetTransferTimeouts(handle);
  auto connection = std::make_shared<internet_detail::Connection>();
  connection->session = session;
  connection->handle = std::make_unique<internet_detail::Handle>(handle);
  // This flag decides later which calls are allowed: OpenRequest refuses FTP connections, and the
  // FTP calls refuse HTTP ones.
  connection->ftp = service == INTERNET_SERVICE_FTP;
  return connection;
}

}  // namespace

InternetConnection InternetSession::ConnectHttp(const std::string& host, uint16_t port) {
  auto connection = Connect(session_, host, port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0);
  return connection ? InternetConnection(std::move(connection)) : InternetConnection();
}

InternetConnection InternetSession::ConnectFtp(const std::string& host, uint16_t port,
                                               const std::string& user_name,
                                               const std::string& password, FtpMode mode) {
  auto connection = Connect(session_, host, port, &user_name, &password, INTERNET_SERVICE_FTP,
                            mode == FtpMode::kPassive ? INTERNET_FLAG_PASSIVE : 0);
  return connection ? InternetConnection(std::move(connection)) : InternetConnection();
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
  if (!connection_ || connection_->ftp) {
    SetLastError(kInternetErrorIncorrectHandleState);
    return {};
  }
  const std::wstring wide_verb = ToWide(verb);
  const std::wstring wide_path = ToWide(path);
  // Only prepares the request; nothing is sent until InternetRequest::Send.
  HINTERNET handle = HttpOpenRequestW(connection_->handle->get(), wide_verb.c_str(),
                                      wide_path.c_str(), nullptr, nullptr, nullptr, flags, 0);
  if (handle == nullptr) {
    KeepLastError();
    return {};
  }
  SetTransferTimeouts(handle);
  auto request = std::make_unique<internet_detail::Request>();
  request->connection = connection_;
  request->handle = std::make_unique<internet_detail::Handle>(handle);
  return InternetRequest(std::move(request));
}

// --- InternetRequest

InternetRequest::InternetRequest(std::unique_ptr<internet_detail::Request> request)
    : request_(std::move(request)) {}
InternetRequest::InternetRequest() = default;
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
  bytes_read = 0;
  if (!request_) {
    SetLastError(kInternetErrorIncorrectHandleState);
    return false;
  }
  internet_detail::Request& request = *request_;
  // Looked up once per Send, on the first read. A missing or malformed length does not fail the
  // read: none is remembered, and the body is read until WinINet reports its end.
  if (!request.ftp && !request.body_length_known) {
    request.body_length = ContentLength();
    request.body_length_known = true;
  }
  // A server sending past its Content-Length is cut there, as on every target.
  if (request.body_length) {
    // With a length of 1000 and 900 bytes already read, a count of 4096 shrinks to 100. The inner
    // min keeps the subtraction from going below zero.
    const uint64_t left = *request.body_length - std::min(request.body_read, *request.body_length);
    count = static_cast<uint32_t>(std::min<uint64_t>(count, left));
    // Nothing left: success with 0 bytes, the same answer as at a normal end of the body.
    if (count == 0)
      return true;
  }
  DWORD read = 0;
  if (!InternetReadFile(request.handle->get(), buffer, count, &read)) {
    KeepLastError();
    return false;
  }
  request.body_read += read;
  bytes_read = read;
  return true;
}

}  // namespace platform
