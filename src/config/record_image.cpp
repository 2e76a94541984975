#include "config/record_image.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/record_slot.h"

namespace config {
namespace {

constexpr size_t kPeHeaderPointerOffset = 0x3C;  // e_lfanew in the DOS header

std::optional<ImageKind> ImageKindOf(std::string_view image) {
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

constexpr size_t kTextArea = platform::kRecordSlotSize - platform::kRecordSlotMarkerLength;

}  // namespace

SlotSearch FindRecordSlot(std::string_view image) {
  SlotSearch search;
  const std::optional<ImageKind> kind = ImageKindOf(image);
  if (!kind) {
    search.error = "not a client executable (neither ELF nor PE)";
    return search;
  }
  const size_t marker = image.find(platform::kRecordSlotMarker);
  if (marker == std::string_view::npos) {
    search.error = "no configuration record slot found (is this a client executable?)";
    return search;
  }
  if (image.find(platform::kRecordSlotMarker, marker + 1) != std::string_view::npos) {
    search.error = "more than one configuration record slot found; cannot tell which is used";
    return search;
  }
  if (marker < kTextArea) {
    search.error = "the configuration record slot is cut short";
    return search;
  }
  search.found = true;
  search.location = {*kind, marker - kTextArea};
  return search;
}

std::string ReadSlotText(std::string_view image, const SlotLocation& slot) {
  const std::string_view area = image.substr(slot.offset, kTextArea);
  return std::string(area.substr(0, area.find('\0')));
}

bool WriteSlotText(std::string& image, const SlotLocation& slot, std::string_view text) {
  if (text.size() > platform::kRecordSlotTextCapacity)
    return false;
  char* area = image.data() + slot.offset;
  std::memset(area, 0, kTextArea);
  std::memcpy(area, text.data(), text.size());
  return true;
}

}  // namespace config
