#pragma once

// One file of the file list that the update fetches and installs.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/crypto.h"

namespace items {

struct FileEntry {
  std::string local_path;      // normalised full path on this machine
  std::string remote_path;     // Src followed by Name, relative to the update files source
  std::string temporary_name;  // "UpdateFile<n>", the file's name in the download folder
  int32_t size = 0;
  uint32_t crc = 0;  // checked after the download whether or not the CRC rule was asked for
  // The SHA256 attribute; checked after the download when the description was signed.
  std::optional<platform::Sha256Digest> sha256;
  bool already_downloaded = false;  // the download folder holds the whole file already
  bool register_server = false;
  bool download_needed = false;
  bool unzip = false;
  bool hidden = false;
  bool read_only = false;
};

}  // namespace items
