#include "support/crc32.h"

#include <array>
#include <memory>

#include "platform/file_system.h"
#include "support/text.h"

namespace support {
namespace {

// Pieces larger than a page read faster; the piece size is not visible in the result.
constexpr uint32_t kPieceSize = 256 * 1024;

bool IsSkippedInText(char16_t unit) {
  return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

}  // namespace

uint32_t CCrc32Static::ComputeFile(PermissionManager::IClientFileManager& file_manager,
                                   const std::string& path, uint32_t& crc) {
  crc = 0;
  if (!file_manager.OpenFile(path, platform::kGenericRead, platform::kOpenExisting,
                             platform::kFileFlagSequentialScan)) {
    return platform::LastErrorCode();
  }
  uint32_t result = 0;
  auto buffer = std::make_unique<uint8_t[]>(kPieceSize);
  try {
    for (;;) {
      const uint32_t count = file_manager.ReadFile(buffer.get(), kPieceSize);
      if (count == 0)
        break;
      crc = Crc32Update(crc, buffer.get(), count);
    }
  } catch (...) {
    // Managers report by result, but one that throws must cost the CRC only.
    result = kReadFailed;
  }
  file_manager.CloseFile();
  return result;
}

uint32_t CCrc32Static::ComputeText(std::u16string_view text, uint32_t& crc) {
  crc = 0;
  std::array<uint8_t, 4096> bytes;
  size_t used = 0;
  for (const char16_t unit : text) {
    if (IsSkippedInText(unit))
      continue;
    bytes[used++] = static_cast<uint8_t>(unit & 0xFFu);
    bytes[used++] = static_cast<uint8_t>(unit >> 8);
    if (used == bytes.size()) {
      crc = Crc32Update(crc, bytes.data(), used);
      used = 0;
    }
  }
  crc = Crc32Update(crc, bytes.data(), used);
  return 0;
}

uint32_t CCrc32Static::ComputeText(std::string_view text, uint32_t& crc) {
  return ComputeText(std::u16string_view(Utf8ToUtf16(text)), crc);
}

}  // namespace support
