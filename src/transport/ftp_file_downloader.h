#pragma once

// The downloader for "ftp://" configuration servers. It logs in to the configuration server
// and, when the update files lie on another FTP host, to that host too; both logins use port
// 21. It keeps the HTTP downloader's session, reading and closing, location building and
// network check.

#include <cstdint>
#include <optional>
#include <string>

#include "transport/http_file_downloader.h"

namespace transport {

class FTPFileDownloader : public HTTPFileDownloader {
 public:
  FTPFileDownloader(const ServerPair& servers, DownloaderServices services,
                    HttpDownloaderOptions options = {});

  // Reads the document anew on every call. It must be UTF-16LE text after a byte-order mark:
  // the first two bytes are dropped unread, so a UTF-8 or ANSI file does not load.
  std::optional<xml::Document> LoadDocument() override;
  // Read anew on every call, as the document is, over the configuration server's login.
  std::optional<std::string> LoadDocumentBytes() override;
  std::optional<std::string> LoadSignatureBytes() override;
  // Looks the file up below the file server's folder (for its times), then opens it.
  bool OpenDownloadFile(const std::string& relative_path) override;
  std::string CanonicalizeUrl(const std::string& location) override { return location; }
  // The server's last reply when there is one, else a text for the error; logged.
  std::string GetErrorText() override;
  // The times the file had when it was looked up.
  bool GetFileTimes(platform::FileTime& creation, platform::FileTime& last_access,
                    platform::FileTime& last_write) override;
  // Low 32 bits of the FTP size; -1 without an open file.
  int64_t GetFileSize() override;
  // The network check, then the logins: one when the file server is on the configuration
  // server's host, two otherwise.
  bool Connect() override;

  // A login to the host in front of the host path's first "/"; a closed connection on failure,
  // after logging GetErrorText.
  [[nodiscard]] platform::InternetConnection FtpLogin(const std::string& host_path,
                                                      const std::string& user_name,
                                                      const std::string& password,
                                                      uint32_t passive);
  // Opens a file of the connection for binary reading, closing the open one first.
  [[nodiscard]] bool FtpOpen(const std::string& path, platform::InternetConnection& connection);

 private:
  [[nodiscard]] platform::InternetConnection& FilesConnection();
  // At most `limit` bytes of a file of the configuration server; the file is closed after.
  [[nodiscard]] std::optional<std::string> ReadConfigServerFile(const std::string& path,
                                                                size_t limit);
  // The document's path on the configuration server.
  [[nodiscard]] std::string ConfigPath() const;

  bool find_data_valid_ = false;
  platform::FtpFindData find_data_;
  platform::InternetConnection config_connection_;
  // Used only when the file server is on another host.
  platform::InternetConnection files_connection_;
  bool files_on_config_connection_ = true;
};

// The user's text for a failed FTP operation: "\r\n" and the server's reply when there is one;
// else the login text for 12015, else the system's text for the code.
[[nodiscard]] std::string FtpErrorText(uint32_t code, const std::string& response);

}  // namespace transport
