#pragma once

// What the WinINet realisation of the internet handles holds. Shared by the HTTP, FTP and URL
// parts. Children keep their parents alive, so InternetCloseHandle always runs child first.

#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform::internet_detail {

class Handle {
 public:
  explicit Handle(HINTERNET handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != nullptr)
      InternetCloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  [[nodiscard]] HINTERNET get() const { return handle_; }

 private:
  HINTERNET handle_;
};

struct Session {
  std::unique_ptr<Handle> handle;
};

struct Connection {
  std::shared_ptr<Session> session;
  std::unique_ptr<Handle> handle;
  bool ftp = false;
};

struct Request {
  // Declared first so the request handle closes before its connection may.
  std::shared_ptr<Connection> connection;
  std::unique_ptr<Handle> handle;
  bool ftp = false;
  // HTTP: body bytes read so far, and the announced length once known.
  uint64_t body_read = 0;
  std::optional<uint64_t> body_length;
  bool body_length_known = false;
  // FTP: the server's answer to SIZE, for FtpFileSize where FtpGetFileSize gives nothing.
  std::optional<uint64_t> announced_size;
};

// Keeps GetLastError of the failed call for InternetLastError.
void SetLastError(uint32_t code);
void KeepLastError();

}  // namespace platform::internet_detail
