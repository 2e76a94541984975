/*
 * Builds small PE and ELF files in memory, each carrying a given version block, and reports the
 * offsets of their parts. The Put functions write little-endian numbers at fixed offsets and grow
 * the string as needed, so fields can be written in any order and gaps read as zero. For PE, the
 * resource section is built first because the headers need its size, and its offsets become file
 * offsets at the end. For ELF, the section headers come last, once the places of the data are
 * known.
 */
#include "unit/items/version_images.h"

namespace items_test {
namespace {

// Grows the string with zeros when the field reaches past its end and leaves other bytes alone.
// The value 0x20B with width 2 is stored as 0B 02.
void PutLittleEndian(std::string& bytes, size_t offset, uint64_t value, size_t width) {
  if (bytes.size() < offset + width)
    bytes.resize(offset + width, '\0');
  for (size_t i = 0; i < width; ++i)
    bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

size_t AlignUp(size_t value, size_t alignment) {
  // Integer division drops the remainder: 180 with alignment 512 gives 691 / 512 = 1, so 512. A
  // multiple stays as it is, and zero stays zero.
  return (value + alignment - 1) / alignment * alignment;
}

constexpr uint32_t kResourceRva = 0x1000;
constexpr size_t kFileAlignment = 0x200;
constexpr size_t kSectionAlignment = 0x1000;
// Set in a directory entry's target, this bit says that another directory follows; clear, it says
// a data entry does.
constexpr uint32_t kSubdirectory = 0x80000000;

// Type 16 -> name 1 -> language 0x409 -> data entry -> block; offsets from the section start.
std::string ResourceSection(const std::string& block, PeLayout& at) {
  std::string section;
  // A directory is a 16-byte header and one 8-byte entry, 0x18 bytes together, which puts the
  // three at 0x00, 0x18 and 0x30 and the data entry at 0x48.
  const auto directory = [&section](size_t offset, uint32_t id, uint32_t target) {
    Put16(section, offset + 14, 1);  // one id entry, no named ones
    Put32(section, offset + 16, id);
    Put32(section, offset + 20, target);
  };
  directory(0x00, 16, kSubdirectory | 0x18);
  directory(0x18, 1, kSubdirectory | 0x30);
  directory(0x30, 0x409, 0x48);
  // The data entry holds an address in the loaded image, unlike the directory targets, which count
  // from the section start: 0x1000 + 0x58 = 0x1058.
  Put32(section, 0x48, kResourceRva + 0x58);
  Put32(section, 0x4C, static_cast<uint32_t>(block.size()));
  section.resize(0x58, '\0');
  section += block;
  // Relative to the section here; BuildPeImage adds the section's place in the file.
  at.name_directory = 0x18;
  at.language_directory = 0x30;
  at.data_entry = 0x48;
  at.block = 0x58;
  return section;
}

void PutOptionalHeader(std::string& bytes, size_t at, PeKind kind, size_t resource_size) {
  const bool plus = kind == PeKind::kPe32Plus;
  Put16(bytes, at, plus ? 0x20B : 0x10B);
  Put32(bytes, at + 8, static_cast<uint32_t>(AlignUp(resource_size, kFileAlignment)));
  // The 64-bit form has no base-of-data field, so its wider image base starts four bytes earlier
  // and both forms meet again at offset 32.
  if (plus) {
    Put64(bytes, at + 24, 0x180000000);
  } else {
    Put32(bytes, at + 28, 0x10000000);
  }
  Put32(bytes, at + 32, kSectionAlignment);
  Put32(bytes, at + 36, kFileAlignment);
  Put16(bytes, at + 40, 6);  // operating system version
  Put16(bytes, at + 48, 6);  // subsystem version
  Put32(bytes, at + 56,
        static_cast<uint32_t>(kResourceRva + AlignUp(resource_size, kSectionAlignment)));
  Put32(bytes, at + 60, kFileAlignment);  // size of headers
  Put16(bytes, at + 68, 2);               // GUI subsystem
  const size_t sizes_at = at + 72;        // stack and heap reserve and commit
  const size_t width = plus ? 8 : 4;
  for (size_t i = 0; i < 4; ++i) {
    PutLittleEndian(bytes, sizes_at + i * width, i % 2 == 0 ? 0x100000 : 0x1000, width);
  }
  // The four sizes take 16 or 32 bytes from offset 72 and the loader flags 4 more, giving 92 or
  // 108.
  const size_t count_at = plus ? at + 108 : at + 92;
  Put32(bytes, count_at, 16);
  // Entries are 8 bytes each and follow the count; the resource directory has index 2.
  Put32(bytes, count_at + 4 + 2 * 8, kResourceRva);
  Put32(bytes, count_at + 4 + 2 * 8 + 4, static_cast<uint32_t>(resource_size));
}

}  // namespace

void Put16(std::string& bytes, size_t offset, uint16_t value) {
  PutLittleEndian(bytes, offset, value, 2);
}
void Put32(std::string& bytes, size_t offset, uint32_t value) {
  PutLittleEndian(bytes, offset, value, 4);
}
void Put64(std::string& bytes, size_t offset, uint64_t value) {
  PutLittleEndian(bytes, offset, value, 8);
}

std::string VersionInfoBlock(uint32_t file_version_ms, uint32_t file_version_ls) {
  std::string block;
  Put16(block, 0, 92);
  Put16(block, 2, 52);
  const std::u16string_view key = u"VS_VERSION_INFO";
  // The 15 characters fill bytes 6 to 35. The terminator and padding up to the fixed part at 40
  // stay zero.
  for (size_t i = 0; i < key.size(); ++i)
    Put16(block, 6 + 2 * i, key[i]);
  Put32(block, 40, 0xFEEF04BD);
  Put32(block, 44, 0x00010000);
  // The high half of each number is the 16-bit part that comes first: 0x00060001 here reads as
  // 6.1. The product version below repeats the file version.
  Put32(block, 48, file_version_ms);
  Put32(block, 52, file_version_ls);
  Put32(block, 56, file_version_ms);
  Put32(block, 60, file_version_ls);
  Put32(block, 64, 0x3F);
  Put32(block, 72, 0x40004);  // VOS_NT_WINDOWS32
  Put32(block, 76, 2);        // VFT_DLL
  block.resize(92, '\0');
  return block;
}

PeImage BuildPeImage(PeKind kind, const std::string& block) {
  PeImage image;
  std::string& bytes = image.bytes;
  PeLayout& at = image.at;
  const std::string resources = ResourceSection(block, at);

  bytes = "MZ";
  at.nt_headers = 0x40;
  Put32(bytes, 0x3C, static_cast<uint32_t>(at.nt_headers));
  bytes.resize(at.nt_headers, '\0');
  // The explicit length keeps the two zero bytes, at which a plain literal would end.
  bytes += std::string("PE\0\0", 4);
  const size_t file_header = at.nt_headers + 4;
  // Sixteen 8-byte directory entries after the count: 108 + 4 + 128 = 240, or 92 + 4 + 128 = 224.
  const uint16_t optional_size = kind == PeKind::kPe32Plus ? 240 : 224;
  Put16(bytes, file_header, kind == PeKind::kPe32Plus ? 0x8664 : 0x14C);
  Put16(bytes, file_header + 2, 1);
  Put16(bytes, file_header + 16, optional_size);
  // Executable image, DLL; large-address-aware or 32-bit machine.
  Put16(bytes, file_header + 18, kind == PeKind::kPe32Plus ? 0x2022 : 0x2102);
  at.optional_header = file_header + 20;
  PutOptionalHeader(bytes, at.optional_header, kind, resources.size());

  at.section_table = at.optional_header + optional_size;
  bytes.resize(at.section_table, '\0');
  bytes += std::string(".rsrc\0\0\0", 8);
  // The size in memory is exact, while the size in the file is rounded up; the padding at the end
  // of the file must match the latter.
  Put32(bytes, at.section_table + 8, static_cast<uint32_t>(resources.size()));
  Put32(bytes, at.section_table + 12, kResourceRva);
  Put32(bytes, at.section_table + 16,
        static_cast<uint32_t>(AlignUp(resources.size(), kFileAlignment)));
  Put32(bytes, at.section_table + 20, kFileAlignment);
  Put32(bytes, at.section_table + 36, 0x40000040);  // initialised data, readable

  // The 64-bit headers end at 328 + 40 = 368, so they fit in the first 512 bytes and this only
  // pads.
  bytes.resize(kFileAlignment, '\0');
  at.resources = bytes.size();
  bytes += resources;
  bytes.resize(AlignUp(bytes.size(), kFileAlignment), '\0');
  // With the section at 0x200, the name directory at 0x18 becomes file offset 0x218.
  at.name_directory += at.resources;
  at.language_directory += at.resources;
  at.data_entry += at.resources;
  at.block += at.resources;
  return image;
}

ElfImage BuildElfImage(const std::string& block, std::string_view section_name) {
  ElfImage image;
  std::string& bytes = image.bytes;
  // The literal is split because the E of "ELF" is a hexadecimal digit and would be read into the
  // escape.
  bytes = std::string(
      "\x7F"
      "ELF\x02\x01\x01",
      7);
  Put16(bytes, 0x10, 2);   // executable
  Put16(bytes, 0x12, 62);  // x86-64
  Put32(bytes, 0x14, 1);
  Put16(bytes, 0x34, 64);
  Put16(bytes, 0x3A, 64);
  // Three section headers: the empty first one, the block's and the name table's, whose index 2 is
  // stored next.
  Put16(bytes, 0x3C, 3);
  Put16(bytes, 0x3E, 2);
  bytes.resize(64, '\0');

  image.at.block = bytes.size();
  bytes += block;
  bytes.resize(AlignUp(bytes.size(), 8), '\0');
  const size_t names = bytes.size();
  // The leading zero byte makes name offset 0 the empty name, so the block's section name starts
  // at 1.
  std::string name_table(1, '\0');
  name_table.append(section_name).append(1, '\0').append(".shstrtab").append(1, '\0');
  bytes += name_table;
  bytes.resize(AlignUp(bytes.size(), 8), '\0');

  const size_t headers = image.at.section_headers = bytes.size();
  // Written now because the place of the headers depends on the lengths of the block and the
  // names.
  Put64(bytes, 0x28, headers);
  bytes.resize(headers + 3 * 64, '\0');
  Put32(bytes, headers + 64, 1);      // name
  Put32(bytes, headers + 64 + 4, 1);  // PROGBITS
  Put64(bytes, headers + 64 + 24, image.at.block);
  Put64(bytes, headers + 64 + 32, block.size());
  // Skips the leading zero, the section name and its terminator: a five-letter name puts
  // ".shstrtab" at 7.
  Put32(bytes, headers + 128, static_cast<uint32_t>(2 + section_name.size()));
  Put32(bytes, headers + 128 + 4, 3);  // STRTAB
  Put64(bytes, headers + 128 + 24, names);
  Put64(bytes, headers + 128 + 32, name_table.size());
  return image;
}

}  // namespace items_test
