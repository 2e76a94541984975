#include "platform/embedded_record.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/record_slot.h"

namespace {

template <size_t kSize>
using Slot = std::array<uint8_t, kSize>;

// Built at compile time so that a marker's characters exist in the executable only inside its
// slot: the vendor tool finds a slot by its marker and wants exactly one occurrence.
template <size_t kSize>
constexpr Slot<kSize> MakeEmptySlot(std::string_view marker) {
  Slot<kSize> slot{};
  const size_t marker_start = kSize - marker.size();
  for (size_t i = 0; i < marker.size(); ++i)
    slot[marker_start + i] = static_cast<uint8_t>(marker[i]);
  return slot;
}

// The marker after the text area is never part of the text, even if no zero byte came first.
template <size_t kSize>
std::string SlotText(const Slot<kSize>& slot, size_t marker_length) {
  std::string text;
  for (size_t i = 0; i < kSize - marker_length && slot[i] != 0; ++i)
    text += static_cast<char>(slot[i]);
  return text;
}

}  // namespace

// Writable and external so that the compiler cannot fold reads of them into the empty slots
// they start as: the vendor tool rewrites these bytes in the built file. The names are
// unmangled so that the build can keep the slots in the client even before anything reads them.
extern "C" {
__attribute__((used)) constinit Slot<platform::kRecordSlotSize> velloro_record_slot =
    MakeEmptySlot<platform::kRecordSlotSize>(platform::kRecordSlotMarker);
__attribute__((used)) constinit Slot<platform::kKeySlotSize> velloro_key_slot =
    MakeEmptySlot<platform::kKeySlotSize>(platform::kKeySlotMarker);
}

namespace platform {

std::optional<std::string> ReadEmbeddedRecordText() {
  return SlotText(velloro_record_slot, kRecordSlotMarkerLength);
}

std::optional<std::string> ReadEmbeddedKeyText() {
  return SlotText(velloro_key_slot, kKeySlotMarkerLength);
}

}  // namespace platform
