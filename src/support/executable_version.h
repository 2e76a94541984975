#pragma once

// The file version of an executable read from its bytes, without the operating system: the
// VS_VERSIONINFO block of a PE image's version resource (type 16), or the same block in the
// ELF64 section ".velloro.version" that our Linux programs carry. The bytes are outside input:
// every offset and size is checked, and a malformed file gives no version.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace support {

// dwFileVersionMS and dwFileVersionLS of VS_FIXEDFILEINFO.
struct FixedFileVersion {
  uint32_t ms = 0;
  uint32_t ls = 0;
};

// Random access to the bytes of a file or a buffer.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  [[nodiscard]] virtual uint64_t Size() const = 0;
  // Fills all of `out` from `offset`; false when any byte lies past the end or cannot be read.
  [[nodiscard]] virtual bool Read(uint64_t offset, std::span<uint8_t> out) const = 0;
};

// A ByteSource over bytes that stay alive while it is used.
class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  explicit MemoryByteSource(std::string_view bytes)
      : bytes_(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}

  [[nodiscard]] uint64_t Size() const override { return bytes_.size(); }
  [[nodiscard]] bool Read(uint64_t offset, std::span<uint8_t> out) const override;

 private:
  std::span<const uint8_t> bytes_;
};

// The name of the ELF section that holds the version block.
inline constexpr std::string_view kElfVersionSectionName = ".velloro.version";

// Takes the file version from a PE image (PE32 or PE32+: the first name and first language of
// the version resource) or from an ELF64 little-endian file's version section. Anything else,
// or a file whose structures do not fit inside it, gives none.
[[nodiscard]] std::optional<FixedFileVersion> ReadFileVersion(const ByteSource& source);

// Decodes a VS_VERSIONINFO block: its key must be "VS_VERSION_INFO" and its value a
// VS_FIXEDFILEINFO with the signature 0xFEEF04BD.
[[nodiscard]] std::optional<FixedFileVersion> ParseVersionInfoBlock(std::span<const uint8_t> block);

}  // namespace support
