#include "support/executable_version.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace support {
namespace {

// VS_VERSIONINFO, as a version resource and our ELF section hold it:
//   0  wLength        whole block, bytes
//   2  wValueLength   bytes of the value
//   4  wType
//   6  szKey          L"VS_VERSION_INFO" with its terminator, 32 bytes
//  38  padding        to a 4-byte boundary
//  40  VS_FIXEDFILEINFO (52 bytes): dwSignature, dwStrucVersion, dwFileVersionMS at +8,
//      dwFileVersionLS at +12, ...
constexpr size_t kKeyOffset = 6;
constexpr char16_t kVersionInfoKeyUnits[] = u"VS_VERSION_INFO";
// With its terminator, as the block stores it.
constexpr std::u16string_view kVersionInfoKey{kVersionInfoKeyUnits,
                                              std::size(kVersionInfoKeyUnits)};
constexpr size_t kValueOffset = 40;
constexpr size_t kFixedFileInfoSize = 52;
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
// wLength is 16 bits wide: no version block is larger.
constexpr uint64_t kMaxBlockSize = 0xFFFF;

uint64_t LittleEndian(std::span<const uint8_t> bytes) {
  uint64_t value = 0;
  for (size_t i = bytes.size(); i > 0; --i)
    value = (value << 8) | bytes[i - 1];
  return value;
}

uint16_t Le16(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint16_t>(LittleEndian(bytes.subspan(offset, 2)));
}
uint32_t Le32(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint32_t>(LittleEndian(bytes.subspan(offset, 4)));
}
uint64_t Le64(std::span<const uint8_t> bytes, size_t offset) {
  return LittleEndian(bytes.subspan(offset, 8));
}

// Reads `size` bytes at `offset`; empty optional when they are not all in the source.
std::optional<std::vector<uint8_t>> ReadBytes(const ByteSource& source, uint64_t offset,
                                              uint64_t size) {
  if (offset > source.Size() || size > source.Size() - offset)
    return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!source.Read(offset, bytes))
    return std::nullopt;
  return bytes;
}

std::optional<FixedFileVersion> ReadVersionBlock(const ByteSource& source, uint64_t offset,
                                                 uint64_t size) {
  const auto block = ReadBytes(source, offset, std::min(size, kMaxBlockSize));
  if (!block)
    return std::nullopt;
  return ParseVersionInfoBlock(*block);
}

// ---- PE ----------------------------------------------------------------------------------

// DOS header "MZ" with e_lfanew at 0x3C; at e_lfanew "PE\0\0", the 20-byte file header
// (NumberOfSections at +2, SizeOfOptionalHeader at +16), then the optional header: Magic 0x10B
// (PE32) with NumberOfRvaAndSizes at +92 and the data directories at +96, or 0x20B (PE32+) with
// them at +108 and +112. The 40-byte section headers follow the optional header.
constexpr size_t kFileHeaderSize = 20;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kResourceDirectoryIndex = 2;
constexpr uint16_t kVersionResourceType = 16;
constexpr uint32_t kSubdirectoryFlag = 0x80000000;

struct PeSection {
  uint32_t virtual_address = 0;
  uint32_t mapped_size = 0;  // the bytes of the section that the file holds
  uint32_t raw_offset = 0;
};

class PeImage {
 public:
  static std::optional<PeImage> Open(const ByteSource& source);

  // File offset of `size` bytes at `rva`, when they all lie in the file data of one section.
  [[nodiscard]] std::optional<uint64_t> MapRva(uint64_t rva, uint64_t size) const;

  [[nodiscard]] uint32_t resource_rva() const { return resource_rva_; }

 private:
  bool ReadSections(const ByteSource& source, uint64_t table_offset, uint16_t count);

  uint32_t resource_rva_ = 0;
  std::vector<PeSection> sections_;
};

std::optional<PeImage> PeImage::Open(const ByteSource& source) {
  const auto dos = ReadBytes(source, 0, 0x40);
  if (!dos || (*dos)[0] != 'M' || (*dos)[1] != 'Z')
    return std::nullopt;
  const uint64_t pe_offset = Le32(*dos, 0x3C);
  const auto headers = ReadBytes(source, pe_offset, 4 + kFileHeaderSize);
  if (!headers || std::memcmp(headers->data(), "PE\0\0", 4) != 0)
    return std::nullopt;
  const uint16_t section_count = Le16(*headers, 4 + 2);
  const uint16_t optional_size = Le16(*headers, 4 + 16);
  const uint64_t optional_offset = pe_offset + 4 + kFileHeaderSize;
  const auto optional = ReadBytes(source, optional_offset, optional_size);
  if (!optional || optional_size < 2)
    return std::nullopt;

  size_t count_at = 0;
  switch (Le16(*optional, 0)) {
    case 0x10B:
      count_at = 92;
      break;
    case 0x20B:
      count_at = 108;
      break;
    default:
      return std::nullopt;
  }
  const size_t directory_at = count_at + 4 + kResourceDirectoryIndex * 8;
  if (optional_size < directory_at + 8)
    return std::nullopt;
  if (Le32(*optional, count_at) <= kResourceDirectoryIndex)
    return std::nullopt;

  PeImage image;
  image.resource_rva_ = Le32(*optional, directory_at);
  if (image.resource_rva_ == 0 || Le32(*optional, directory_at + 4) == 0)
    return std::nullopt;
  if (!image.ReadSections(source, optional_offset + optional_size, section_count)) {
    return std::nullopt;
  }
  return image;
}

bool PeImage::ReadSections(const ByteSource& source, uint64_t table_offset, uint16_t count) {
  const auto table = ReadBytes(source, table_offset, uint64_t{count} * kSectionHeaderSize);
  if (!table)
    return false;
  for (size_t i = 0; i < count; ++i) {
    const auto header = std::span<const uint8_t>(*table).subspan(i * kSectionHeaderSize);
    const uint32_t virtual_size = Le32(header, 8);
    const uint32_t raw_size = Le32(header, 16);
    // Past VirtualSize the loader maps nothing of the file; an unset VirtualSize means all of it.
    const uint32_t mapped = virtual_size == 0 ? raw_size : std::min(virtual_size, raw_size);
    sections_.push_back({Le32(header, 12), mapped, Le32(header, 20)});
  }
  return true;
}

std::optional<uint64_t> PeImage::MapRva(uint64_t rva, uint64_t size) const {
  for (const PeSection& section : sections_) {
    if (rva < section.virtual_address)
      continue;
    const uint64_t at = rva - section.virtual_address;
    if (at < section.mapped_size && size <= section.mapped_size - at) {
      return section.raw_offset + at;
    }
  }
  return std::nullopt;
}

// The resource directory tree: offsets inside it count from the start of the resource data.
// Each directory is a 16-byte header (NumberOfNamedEntries at +12, NumberOfIdEntries at +14)
// followed by 8-byte entries (name or id, then the offset with kSubdirectoryFlag for a
// subdirectory), named ones first.
class ResourceTree {
 public:
  ResourceTree(const ByteSource& source, const PeImage& image) : source_(source), image_(image) {}

  // The offset field of the directory's entry with the id, or of its first entry.
  [[nodiscard]] std::optional<uint32_t> Entry(uint32_t directory, std::optional<uint16_t> id) const;
  [[nodiscard]] std::optional<std::vector<uint8_t>> Read(uint64_t offset, uint64_t size) const;

 private:
  const ByteSource& source_;
  const PeImage& image_;
};

std::optional<std::vector<uint8_t>> ResourceTree::Read(uint64_t offset, uint64_t size) const {
  const auto at = image_.MapRva(uint64_t{image_.resource_rva()} + offset, size);
  if (!at)
    return std::nullopt;
  return ReadBytes(source_, *at, size);
}

std::optional<uint32_t> ResourceTree::Entry(uint32_t directory, std::optional<uint16_t> id) const {
  const auto header = Read(directory, 16);
  if (!header)
    return std::nullopt;
  const size_t named = Le16(*header, 12);
  const size_t count = named + Le16(*header, 14);
  const auto entries = Read(uint64_t{directory} + 16, uint64_t{count} * 8);
  if (!entries || count == 0)
    return std::nullopt;
  if (!id)
    return Le32(*entries, 4);
  for (size_t i = named; i < count; ++i) {
    if (Le32(*entries, i * 8) == *id)
      return Le32(*entries, i * 8 + 4);
  }
  return std::nullopt;
}

std::optional<FixedFileVersion> ReadPeFileVersion(const ByteSource& source) {
  const auto image = PeImage::Open(source);
  if (!image)
    return std::nullopt;
  const ResourceTree tree(source, *image);

  // Type 16, then its first name, then that name's first language, which must be data.
  const auto names = tree.Entry(0, kVersionResourceType);
  if (!names || (*names & kSubdirectoryFlag) == 0)
    return std::nullopt;
  const auto languages = tree.Entry(*names & ~kSubdirectoryFlag, std::nullopt);
  if (!languages || (*languages & kSubdirectoryFlag) == 0)
    return std::nullopt;
  const auto data = tree.Entry(*languages & ~kSubdirectoryFlag, std::nullopt);
  if (!data || (*data & kSubdirectoryFlag) != 0)
    return std::nullopt;

  // IMAGE_RESOURCE_DATA_ENTRY: the data's RVA (not an offset in the tree) and its size.
  const auto data_entry = tree.Read(*data, 16);
  if (!data_entry)
    return std::nullopt;
  const uint64_t size = std::min<uint64_t>(Le32(*data_entry, 4), kMaxBlockSize);
  const auto at = image->MapRva(Le32(*data_entry, 0), size);
  if (!at)
    return std::nullopt;
  return ReadVersionBlock(source, *at, size);
}

// ---- ELF ---------------------------------------------------------------------------------

// ELF64 little-endian: e_shoff at 0x28, e_shentsize at 0x3A, e_shnum at 0x3C, e_shstrndx at
// 0x3E. Section headers: sh_name +0, sh_type +4, sh_offset +24, sh_size +32, sh_link +40.
constexpr size_t kElfHeaderSize = 64;
constexpr size_t kElfSectionHeaderSize = 64;
constexpr uint32_t kSectionNoBits = 8;
constexpr uint16_t kSectionIndexEscape = 0xFFFF;  // SHN_XINDEX

struct ElfSection {
  uint32_t name = 0;
  uint32_t type = 0;
  uint64_t offset = 0;
  uint64_t size = 0;
  uint32_t link = 0;
};

class ElfSections {
 public:
  static std::optional<ElfSections> Open(const ByteSource& source);
  [[nodiscard]] std::optional<ElfSection> Section(uint64_t index) const;
  [[nodiscard]] uint64_t count() const { return count_; }
  // The index of the section that holds the section names.
  [[nodiscard]] uint64_t names_index() const { return names_index_; }

 private:
  const ByteSource* source_ = nullptr;
  uint64_t table_offset_ = 0;
  uint64_t entry_size_ = 0;
  uint64_t count_ = 0;
  uint64_t names_index_ = 0;
};

std::optional<ElfSections> ElfSections::Open(const ByteSource& source) {
  const auto header = ReadBytes(source, 0, kElfHeaderSize);
  if (!header || std::memcmp(header->data(),
                             "\x7F"
                             "ELF",
                             4) != 0)
    return std::nullopt;
  if ((*header)[4] != 2 || (*header)[5] != 1)
    return std::nullopt;  // 64-bit, little-endian
  ElfSections sections;
  sections.source_ = &source;
  sections.table_offset_ = Le64(*header, 0x28);
  sections.entry_size_ = Le16(*header, 0x3A);
  sections.count_ = 1;  // enough to read the first header for an escaped count
  if (sections.table_offset_ == 0 || sections.entry_size_ < kElfSectionHeaderSize) {
    return std::nullopt;
  }
  // Counts that do not fit the header are kept in the first section header.
  uint64_t count = Le16(*header, 0x3C);
  sections.names_index_ = Le16(*header, 0x3E);
  if (count == 0 || sections.names_index_ == kSectionIndexEscape) {
    const auto first = sections.Section(0);
    if (!first)
      return std::nullopt;
    if (count == 0)
      count = first->size;
    if (sections.names_index_ == kSectionIndexEscape)
      sections.names_index_ = first->link;
  }
  if (sections.table_offset_ > source.Size() ||
      count > (source.Size() - sections.table_offset_) / sections.entry_size_) {
    return std::nullopt;
  }
  sections.count_ = count;
  return sections;
}

std::optional<ElfSection> ElfSections::Section(uint64_t index) const {
  if (index >= count_)
    return std::nullopt;
  const auto header =
      ReadBytes(*source_, table_offset_ + index * entry_size_, kElfSectionHeaderSize);
  if (!header)
    return std::nullopt;
  return ElfSection{Le32(*header, 0), Le32(*header, 4), Le64(*header, 24), Le64(*header, 32),
                    Le32(*header, 40)};
}

std::optional<FixedFileVersion> ReadElfFileVersion(const ByteSource& source) {
  const auto sections = ElfSections::Open(source);
  if (!sections)
    return std::nullopt;
  const auto names = sections->Section(sections->names_index());
  if (!names || names->type == kSectionNoBits)
    return std::nullopt;

  // The wanted name with its terminator, compared in one read.
  const uint64_t name_size = kElfVersionSectionName.size() + 1;
  for (uint64_t i = 0; i < sections->count(); ++i) {
    const auto section = sections->Section(i);
    if (!section || section->name >= names->size || names->size - section->name < name_size) {
      continue;
    }
    if (names->offset > std::numeric_limits<uint64_t>::max() - section->name)
      continue;
    const auto name = ReadBytes(source, names->offset + section->name, name_size);
    if (!name || std::memcmp(name->data(), kElfVersionSectionName.data(), name_size - 1) != 0 ||
        name->back() != 0) {
      continue;
    }
    if (section->type == kSectionNoBits)
      return std::nullopt;
    return ReadVersionBlock(source, section->offset, section->size);
  }
  return std::nullopt;
}

}  // namespace

bool MemoryByteSource::Read(uint64_t offset, std::span<uint8_t> out) const {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset)
    return false;
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
  return true;
}

std::optional<FixedFileVersion> ReadFileVersion(const ByteSource& source) {
  std::array<uint8_t, 4> magic{};
  if (!source.Read(0, magic))
    return std::nullopt;
  if (magic[0] == 'M' && magic[1] == 'Z')
    return ReadPeFileVersion(source);
  if (std::memcmp(magic.data(),
                  "\x7F"
                  "ELF",
                  4) == 0)
    return ReadElfFileVersion(source);
  return std::nullopt;
}

std::optional<FixedFileVersion> ParseVersionInfoBlock(std::span<const uint8_t> block) {
  if (block.size() < kKeyOffset)
    return std::nullopt;
  const uint16_t length = Le16(block, 0);
  const uint16_t value_length = Le16(block, 2);
  if (length > block.size() || length < kValueOffset + kFixedFileInfoSize ||
      value_length < kFixedFileInfoSize) {
    return std::nullopt;
  }
  for (size_t i = 0; i < kVersionInfoKey.size(); ++i) {
    if (Le16(block, kKeyOffset + 2 * i) != kVersionInfoKey[i])
      return std::nullopt;
  }
  const auto value = block.subspan(kValueOffset, kFixedFileInfoSize);
  if (Le32(value, 0) != kFixedFileInfoSignature)
    return std::nullopt;
  return FixedFileVersion{Le32(value, 8), Le32(value, 12)};
}

}  // namespace support
