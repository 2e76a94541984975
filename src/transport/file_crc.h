#pragma once

// The CRC-32 of a file's bytes, read through a client file manager so that the permission
// manager reads the file when it is active: what the transfer checks a download against and
// what the file rules compare a client file with. The SHA-256 of a signed release's files is
// computed on the same read when asked for.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/crypto.h"

namespace PermissionManager {
class IClientFileManager;
}

namespace transport {

struct FileCrc {
  // 0 when the file was read; the system error code of the failed open otherwise.
  uint32_t error = 0;
  // The CRC of every byte read; 0 when the file could not be opened.
  uint32_t crc = 0;
  // The SHA-256 of the same bytes, when it was asked for and the file was read.
  std::optional<platform::Sha256Digest> sha256;
};

enum class FileSha256 { kSkip, kCompute };

// Opens `path` for sequential reading through `file_manager`, feeds every byte until a read
// gives none, and leaves the manager with its file closed. `open_flags` are added to the open's
// flags (platform::kFileFlagOpenReparsePoint for a file that must not be a link).
[[nodiscard]] FileCrc ComputeFileCrc(PermissionManager::IClientFileManager& file_manager,
                                     const std::string& path, FileSha256 sha256 = FileSha256::kSkip,
                                     uint32_t open_flags = 0);

}  // namespace transport
