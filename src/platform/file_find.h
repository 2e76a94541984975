#pragma once

// What FindFirstFileW tells about one path, and the names in a folder. Paths follow
// file_system.h: "\" separates on Linux too.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace platform {

struct FoundFile {
  uint64_t size = 0;
  FileTime last_write = 0;  // UTC, as the file system keeps it
  bool is_directory = false;
};

// None when the path names nothing (or a dangling link on Linux).
[[nodiscard]] std::optional<FoundFile> FindFile(const std::string& path);

struct FolderEntry {
  std::string name;
  bool is_directory = false;
  // Neither a regular file nor a folder: a pipe, a device, a socket, a dangling link (Linux).
  bool is_special = false;
};

// The entries of a folder without "." and "..", in the order the system gives them; none when
// the path is not a readable folder. Linux follows links to tell folders from files.
[[nodiscard]] std::optional<std::vector<FolderEntry>> ListFolder(const std::string& path);

}  // namespace platform
