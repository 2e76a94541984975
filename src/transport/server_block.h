#pragma once

// A server's settings as the downloaders use them: texts copied out of the record's slots, so
// that they can be completed and have their variables replaced without touching the record.

#include <cstdint>
#include <string>

namespace config {
struct ServerBlock;
}

namespace transport {

struct ServerBlock {
  std::string scheme;  // "http://", "https://", "ftp://" or "file:"
  // Host and path of the document or folder; a folder path for "file:". May hold variables.
  std::string host_path;
  std::string port;  // decimal; empty for the scheme's default
  std::string user_name;
  std::string password;
  uint32_t passive = 0;  // FTP passive mode
};

// A configuration server and the file server below which the update files lie. Without a
// separate file server the downloader derives `files` from `config`.
struct ServerPair {
  ServerBlock config;
  ServerBlock files;
  uint32_t separate_files = 0;
};

[[nodiscard]] ServerBlock CopyServerBlock(const config::ServerBlock& block);

}  // namespace transport
