#pragma once

// The record slot and the release key slot inside the bytes of a built client executable (ELF or
// PE), as the vendor tool reads and rewrites them. See platform/record_slot.h for their layout.

#include <cstddef>
#include <string>
#include <string_view>

namespace config {

enum class ImageKind { kElf, kPe };

struct SlotLocation {
  ImageKind kind;
  size_t offset;     // where the slot starts in the file
  size_t text_area;  // the bytes before its marker: the text, its zero byte and zero fill
};

struct SlotSearch {
  bool found = false;
  SlotLocation location{};
  std::string error;  // why not found, for the user
};

// Checks the executable's magic ("\x7fELF" of a 64-bit file, or "MZ" whose header points to
// "PE\0\0"), that its header and section tables and its sections' bytes lie inside the file, and
// finds the one slot by its marker. More than one marker is an error: the tool could not know which
// slot the client reads.
[[nodiscard]] SlotSearch FindRecordSlot(std::string_view image);

// The same checks, then the release key slot. Clients built before signed releases have none.
[[nodiscard]] SlotSearch FindKeySlot(std::string_view image);

// The stored text: from the slot start up to the first zero byte, never into the marker.
[[nodiscard]] std::string ReadSlotText(std::string_view image, const SlotLocation& slot);

// Writes `text`, its zero byte and zero fill up to the marker. False when the text does not fit.
[[nodiscard]] bool WriteSlotText(std::string& image, const SlotLocation& slot,
                                 std::string_view text);

}  // namespace config
