/*
 * Reads a file once, piece by piece, and feeds each piece to the CRC and, when asked, to the
 * SHA-256, so both describe the same bytes. The file is opened and closed here through the
 * caller's manager.
 */
#include "transport/file_crc.h"

#include <memory>

#include "permission_manager/client_file_manager.h"
#include "platform/file_system.h"
#include "support/crc32.h"

namespace transport {
namespace {

// Pieces larger than a page read faster; the piece size is not visible in the result.
constexpr uint32_t kPieceSize = 256 * 1024;

}  // namespace

FileCrc ComputeFileCrc(PermissionManager::IClientFileManager& file_manager, const std::string& path,
                       FileSha256 sha256, uint32_t open_flags) {
  if (!file_manager.OpenFile(path, platform::kGenericRead, platform::kOpenExisting,
                             platform::kFileFlagSequentialScan | open_flags)) {
    // The code is read before another system call can replace it. Callers test it before the CRC,
    // because an empty file that was read also has a CRC of 0.
    return {platform::LastErrorCode(), 0, std::nullopt};
  }
  FileCrc result;
  std::optional<platform::Sha256> hash;
  if (sha256 == FileSha256::kCompute)
    hash.emplace();
  const auto buffer = std::make_unique<uint8_t[]>(kPieceSize);
  while (const uint32_t count = file_manager.ReadFile(buffer.get(), kPieceSize)) {
    // The running CRC goes in and comes out again, so the pieces chain into one value.
    result.crc = support::Crc32Update(result.crc, buffer.get(), count);
    if (hash)
      hash->Update(buffer.get(), count);
  }
  file_manager.CloseFile();
  if (hash)
    result.sha256 = hash->Finish();
  return result;
}

}  // namespace transport
