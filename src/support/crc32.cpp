/*
 * Checksums text as UTF-16 bytes without whitespace, filtering it piece by piece and chaining each
 * piece's CRC into the next; UTF-8 input is converted first and takes the same path.
 */
#include "support/crc32.h"

#include <string>

#include "support/text.h"

namespace support {
namespace {

bool IsSkippedInText(char16_t unit) {
  return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r';
}

}  // namespace

uint32_t CCrc32Static::ComputeText(std::u16string_view text) {
  // In pieces, so that a large document is not copied whole once more.
  constexpr size_t kPieceUnits = 2048;
  uint32_t crc = 0;
  std::u16string fed;
  fed.reserve(kPieceUnits);
  // substr shortens the last piece to what remains; empty text skips the loop and gives 0.
  for (size_t at = 0; at < text.size(); at += kPieceUnits) {
    fed.clear();
    for (const char16_t unit : text.substr(at, kPieceUnits)) {
      if (!IsSkippedInText(unit))
        fed += unit;
    }
    const std::string bytes = Utf16Bytes(std::u16string_view(fed));
    crc = Crc32Update(crc, bytes.data(), bytes.size());
  }
  return crc;
}

uint32_t CCrc32Static::ComputeText(std::string_view text) {
  return ComputeText(std::u16string_view(Utf8ToUtf16(text)));
}

}  // namespace support
