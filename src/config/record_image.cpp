/*
 * Finds a fixed-size slot in the bytes of an ELF or PE executable and reads or replaces the text
 * in it. A search first settles the format, then checks that the tables and sections lie inside
 * the file, and only then looks for a marker that must occur exactly once. Reading and writing
 * rely on the location a successful search gave for the same image. Writing keeps the image's
 * size, so locations found earlier stay valid.
 */
#include "config/record_image.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/record_slot.h"

namespace config {
namespace {

constexpr size_t kPeHeaderPointerOffset = 0x3C;  // e_lfanew in the DOS header

std::optional<ImageKind> ImageKindOf(std::string_view image) {
  // The literal is split because E is a hexadecimal digit and would be taken into the \x7f escape.
  if (image.starts_with("\x7f"
                        "ELF"))
    return ImageKind::kElf;
  if (!image.starts_with("MZ") || image.size() < kPeHeaderPointerOffset + 4)
    return std::nullopt;
  uint32_t pe_offset = 0;
  std::memcpy(&pe_offset, image.data() + kPeHeaderPointerOffset, sizeof(pe_offset));
  if (pe_offset > image.size() || image.size() - pe_offset < 4)
    return std::nullopt;
  if (image.substr(pe_offset, 4) != std::string_view("PE\0\0", 4))
    return std::nullopt;
  return ImageKind::kPe;
}

// Copies rather than casts, since offsets in a file need not be aligned. There is no bounds check
// here: callers first make sure that the bytes read lie inside the image.
template <typename T>
T ReadLittleEndian(std::string_view image, size_t offset) {
  T value = 0;
  std::memcpy(&value, image.data() + offset, sizeof value);
  return value;
}

// Whether `count` records of `size` bytes from `offset` lie inside the image.
bool Fits(std::string_view image, uint64_t offset, uint64_t count, uint64_t size) {
  // The product cannot overflow here: callers pass a 16-bit count with an entry size of at most 16
  // bits, or a count of 1.
  return offset <= image.size() && count * size <= image.size() - offset;
}

// The tables the loader reads lie inside the file: a file cut short is no client to give out.
bool ElfIsComplete(std::string_view image) {
  constexpr size_t kHeaderSize = 64;
  if (image.size() < kHeaderSize || image[4] != 2)  // ELFCLASS64: our Linux clients
    return false;
  const auto program_offset = ReadLittleEndian<uint64_t>(image, 0x20);
  const auto section_offset = ReadLittleEndian<uint64_t>(image, 0x28);
  const auto program_size = ReadLittleEndian<uint16_t>(image, 0x36);
  const auto program_count = ReadLittleEndian<uint16_t>(image, 0x38);
  const auto section_size = ReadLittleEndian<uint16_t>(image, 0x3A);
  const auto section_count = ReadLittleEndian<uint16_t>(image, 0x3C);
  if (!Fits(image, program_offset, program_count, program_size) ||
      !Fits(image, section_offset, section_count, section_size)) {
    return false;
  }
  // Every section's bytes (SHT_NOBITS ones have none in the file).
  for (uint16_t i = 0; i < section_count && section_size >= 0x28; ++i) {
    // The table was bounded above, and the loop runs only for entries of 0x28 bytes or more, which
    // covers the last read, eight bytes at 0x20.
    const uint64_t header = section_offset + uint64_t{i} * section_size;
    const auto type = ReadLittleEndian<uint32_t>(image, header + 0x04);
    const auto offset = ReadLittleEndian<uint64_t>(image, header + 0x18);
    const auto size = ReadLittleEndian<uint64_t>(image, header + 0x20);
    if (type != 8 && !Fits(image, offset, 1, size))
      return false;
  }
  return true;
}

bool PeIsComplete(std::string_view image) {
  const auto pe_offset = ReadLittleEndian<uint32_t>(image, kPeHeaderPointerOffset);
  constexpr size_t kCoffHeaderSize = 24;  // "PE\0\0" and the file header
  if (!Fits(image, pe_offset, 1, kCoffHeaderSize))
    return false;
  const auto section_count = ReadLittleEndian<uint16_t>(image, pe_offset + 6);
  const auto optional_size = ReadLittleEndian<uint16_t>(image, pe_offset + 20);
  // Summed in 64 bits so that a large header offset cannot wrap. With the header at 128 and 240
  // optional bytes, the section table starts at 128 + 24 + 240 = 392.
  const uint64_t table = uint64_t{pe_offset} + kCoffHeaderSize + optional_size;
  constexpr size_t kSectionHeaderSize = 40;
  if (!Fits(image, table, section_count, kSectionHeaderSize))
    return false;
  for (uint16_t i = 0; i < section_count; ++i) {
    const uint64_t header = table + uint64_t{i} * kSectionHeaderSize;
    const auto raw_size = ReadLittleEndian<uint32_t>(image, header + 16);
    const auto raw_offset = ReadLittleEndian<uint32_t>(image, header + 20);
    // A section without bytes in the file, such as uninitialised data, passes whatever its offset.
    if (raw_size != 0 && !Fits(image, raw_offset, 1, raw_size))
      return false;
  }
  return true;
}

// One slot of `size` bytes ending in `marker`, in a complete image; `what` names it for the user.
SlotSearch FindSlot(std::string_view image, std::string_view marker, size_t size,
                    const std::string& what, const std::string& missing_hint) {
  SlotSearch search;
  const std::optional<ImageKind> kind = ImageKindOf(image);
  if (!kind) {
    search.error = "not a client executable (neither ELF nor PE)";
    return search;
  }
  if (!(*kind == ImageKind::kElf ? ElfIsComplete(image) : PeIsComplete(image))) {
    search.error = "not a complete client executable (the file is cut short or damaged)";
    return search;
  }
  const size_t at = image.find(marker);
  if (at == std::string_view::npos) {
    search.error = "no " + what + " slot found (" + missing_hint + ")";
    return search;
  }
  if (image.find(marker, at + 1) != std::string_view::npos) {
    search.error = "more than one " + what + " slot found; cannot tell which is used";
    return search;
  }
  // The marker ends the slot, so the text area is what comes before it: with a size of 100, a
  // 20-byte marker found at 500 gives 80 bytes from 420.
  const size_t text_area = size - marker.size();
  if (at < text_area) {
    search.error = "the " + what + " slot is cut short";
    return search;
  }
  search.found = true;
  search.location = {*kind, at - text_area, text_area};
  return search;
}

}  // namespace

SlotSearch FindRecordSlot(std::string_view image) {
  return FindSlot(image, platform::kRecordSlotMarker, platform::kRecordSlotSize,
                  "configuration record", "is this a client executable?");
}

SlotSearch FindKeySlot(std::string_view image) {
  return FindSlot(image, platform::kKeySlotMarker, platform::kKeySlotSize, "release key",
                  "the client was built before signed releases");
}

std::string ReadSlotText(std::string_view image, const SlotLocation& slot) {
  const std::string_view area = image.substr(slot.offset, slot.text_area);
  // Without a zero byte, find gives npos and the whole area is the text.
  return std::string(area.substr(0, area.find('\0')));
}

bool WriteSlotText(std::string& image, const SlotLocation& slot, std::string_view text) {
  // The zero byte after the text always fits.
  if (text.size() >= slot.text_area)
    return false;
  char* area = image.data() + slot.offset;
  // Clearing the whole area first leaves no tail of a longer old text. An 80-byte area takes at
  // most 79 bytes of text.
  std::memset(area, 0, slot.text_area);
  std::memcpy(area, text.data(), text.size());
  return true;
}

}  // namespace config
