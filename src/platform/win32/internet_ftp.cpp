/*
 * Adds the FTP half of the connection and request classes: looking up a file, opening it for
 * download and telling its size. These calls check the ftp flag first and record an error on a
 * closed or HTTP object. OpenFtpFile asks the server for the size before it opens the file, since
 * the connection is busy afterwards, and stores the answer in the request for FtpFileSize to fall
 * back on.
 */
#include "platform/internet.h"

#include "platform/win32/internet_state.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

using internet_detail::KeepLastError;
using internet_detail::SetLastError;

FileTime FromFiletime(const FILETIME& time) {
  return (static_cast<FileTime>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The server's "213 <size>" answer to SIZE; none when it has none.
std::optional<uint64_t> AskSize(HINTERNET connection, const std::string& path) {
  const std::wstring command = win32::ToWide("SIZE " + path);
  // FALSE because SIZE answers on the control connection and starts no data transfer. A refusal is
  // not recorded as an error, as the size is optional.
  if (!FtpCommandW(connection, FALSE, FTP_TRANSFER_TYPE_BINARY, command.c_str(), 0, nullptr)) {
    return std::nullopt;
  }
  // WinINet keeps the reply of the last command only, so it is read before another one runs.
  const std::string reply = InternetLastResponseText();
  if (reply.rfind("213 ", 0) != 0)
    return std::nullopt;
  uint64_t size = 0;
  // Digits start at index 4, after 213 and the space. Nineteen of them at most cannot overflow 64
  // bits, and counting them tells a size of 0 from no number at all.
  size_t digits = 0;
  for (size_t i = 4; i < reply.size() && reply[i] >= '0' && reply[i] <= '9' && digits < 19;
       ++i, ++digits) {
    size = size * 10 + static_cast<uint64_t>(reply[i] - '0');
  }
  return digits == 0 ? std::nullopt : std::optional<uint64_t>(size);
}

}  // namespace

std::optional<FtpFindData> InternetConnection::FindFtpFile(const std::string& path) {
  if (!connection_ || !connection_->ftp) {
    SetLastError(kInternetErrorIncorrectHandleState);
    return std::nullopt;
  }
  const std::wstring wide_path = win32::ToWide(path);
  WIN32_FIND_DATAW found{};
  // INTERNET_FLAG_RELOAD asks the server rather than the cache.
  HINTERNET find = FtpFindFirstFileW(connection_->handle->get(), wide_path.c_str(), &found,
                                     INTERNET_FLAG_NEED_FILE | INTERNET_FLAG_RELOAD, 0);
  if (find == nullptr) {
    KeepLastError();
    return std::nullopt;
  }
  // The connection serves one find or one open file at a time.
  InternetCloseHandle(find);
  FtpFindData data;
  data.attributes = found.dwFileAttributes;
  data.creation = FromFiletime(found.ftCreationTime);
  data.last_access = FromFiletime(found.ftLastAccessTime);
  data.last_write = FromFiletime(found.ftLastWriteTime);
  data.size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
  data.name = win32::FromWide(found.cFileName);
  return data;
}

InternetRequest InternetConnection::OpenFtpFile(const std::string& path) {
  if (!connection_ || !connection_->ftp) {
    SetLastError(kInternetErrorIncorrectHandleState);
    return {};
  }
  const std::optional<uint64_t> announced_size = AskSize(connection_->handle->get(), path);
  const std::wstring wide_path = win32::ToWide(path);
  HINTERNET handle = FtpOpenFileW(connection_->handle->get(), wide_path.c_str(), GENERIC_READ,
                                  FTP_TRANSFER_TYPE_BINARY, 0);
  if (handle == nullptr) {
    KeepLastError();
    return {};
  }
  auto request = std::make_unique<internet_detail::Request>();
  request->connection = connection_;
  request->handle = std::make_unique<internet_detail::Handle>(handle);
  request->ftp = true;
  request->announced_size = announced_size;
  return InternetRequest(std::move(request));
}

std::optional<uint64_t> InternetRequest::FtpFileSize() const {
  if (!request_ || !request_->ftp) {
    SetLastError(kInternetErrorIncorrectHandleState);
    return std::nullopt;
  }
  DWORD high = 0;
  ::SetLastError(ERROR_SUCCESS);
  const DWORD low = FtpGetFileSize(request_->handle->get(), &high);
  // INVALID_FILE_SIZE is also a valid low half, as in a size of 0x1FFFFFFFF, so only the Win32
  // error, cleared just before the call, tells failure from success.
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
    KeepLastError();
    return std::nullopt;
  }
  const uint64_t size = (static_cast<uint64_t>(high) << 32) | low;
  // Wine's FtpGetFileSize always answers 0; the SIZE reply then knows better.
  if (size == 0 && request_->announced_size)
    return *request_->announced_size;
  return size;
}

}  // namespace platform
