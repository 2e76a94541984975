#include "platform/embedded_record.h"

#include <array>
#include <cstdint>

#include "platform/record_slot.h"

namespace {

using RecordSlot = std::array<uint8_t, platform::kRecordSlotSize>;

// Built at compile time so that the marker's characters exist in the executable only inside the
// slot: the vendor tool finds the slot by the marker and wants exactly one occurrence.
constexpr RecordSlot MakeEmptySlot() {
  RecordSlot slot{};
  const size_t marker_start = platform::kRecordSlotSize - platform::kRecordSlotMarkerLength;
  for (size_t i = 0; i < platform::kRecordSlotMarkerLength; ++i) {
    slot[marker_start + i] = static_cast<uint8_t>(platform::kRecordSlotMarker[i]);
  }
  return slot;
}

}  // namespace

// Writable and external so that the compiler cannot fold reads of it into the empty record it
// starts as: the vendor tool rewrites these bytes in the built file. The name is unmangled so
// that the build can keep the slot in the client even before anything reads it.
extern "C" {
__attribute__((used)) constinit RecordSlot velloro_record_slot = MakeEmptySlot();
}

namespace platform {

std::optional<std::string> ReadEmbeddedRecordText() {
  // The marker after the text area is never part of the text, even if no zero byte came first.
  const size_t text_area = platform::kRecordSlotSize - platform::kRecordSlotMarkerLength;
  const uint8_t* bytes = velloro_record_slot.data();
  std::string text;
  for (size_t i = 0; i < text_area && bytes[i] != 0; ++i)
    text += static_cast<char>(bytes[i]);
  return text;
}

}  // namespace platform
