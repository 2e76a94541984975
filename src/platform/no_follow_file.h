#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include "platform/unique_handle.h"
namespace platform {
class NoFollowFile;
struct NoFollowFileOpening;
class NoFollowFile {
 public:
  static NoFollowFileOpening OpenForReading(const std::string& path);
  static NoFollowFileOpening CreateNew(const std::string& path);
  std::optional<size_t> Read(void* buffer, size_t count);
  bool Write(const void* data, size_t count);
  UniqueHandle handle_;
};
struct NoFollowFileOpening {
  std::optional<NoFollowFile> file;
  uint32_t error = 0;
  std::string reason;
};
bool PathHasLink(const std::string& path);
}
