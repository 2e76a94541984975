#pragma once

// The times and size of a file by its path, as a directory listing reports them.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace platform {

struct FileFacts {
  FileTime creation = 0;  // Linux: the birth time where the file system keeps one, else 0
  FileTime last_access = 0;
  FileTime last_write = 0;
  uint64_t size = 0;
};

// None when the path is missing or cannot be queried; LastErrorCode() then tells why.
[[nodiscard]] std::optional<FileFacts> QueryFileFacts(const std::string& path);

}  // namespace platform
