#pragma once

// The block a built client reserves for its configuration record, so that the vendor tool can
// write a record into it without rebuilding the client. On Windows it is the content of the
// resource "BINARY" 99; on Linux a data block linked into the executable. Layout:
//
//   0                                   kRecordSlotSize - kRecordSlotMarkerLength   kRecordSlotSize
//   +-------------------------------------------+-----------------------------------+
//   | record text (Base64, CR LF lines), zero   |  kRecordSlotMarker (no zero)      |
//   | byte, zero padding                        |                                   |
//   +-------------------------------------------+-----------------------------------+
//
// The record text is read up to its zero byte, so the marker at the end is never decoded; it
// only lets the tool find the block. An unconfigured client starts with a zero byte: an empty
// record. CMake reads the two values from this file (cmake/record_slot.cmake).
//
// Beside it a client reserves a second, smaller block of the same layout for the vendor's
// release key (Windows: the resource "BINARY" 100): the text of a public key file
// (config/signing_files.h), or a zero byte first for a client without a key. The record's block
// stays exactly as it was, so records made by any tool read unchanged.

#include <cstddef>
#include <string_view>

namespace platform {

inline constexpr size_t kRecordSlotSize = 8192;
inline constexpr std::string_view kRecordSlotMarker = "VelloroConfigurationRecordSlot01";
inline constexpr size_t kRecordSlotMarkerLength = kRecordSlotMarker.size();
// The longest record text that fits, without its zero byte.
inline constexpr size_t kRecordSlotTextCapacity = kRecordSlotSize - kRecordSlotMarkerLength - 1;

static_assert(kRecordSlotMarkerLength == 32);

inline constexpr size_t kKeySlotSize = 512;
inline constexpr std::string_view kKeySlotMarker = "VelloroReleasePublicKeySlot00001";
inline constexpr size_t kKeySlotMarkerLength = kKeySlotMarker.size();
inline constexpr size_t kKeySlotTextCapacity = kKeySlotSize - kKeySlotMarkerLength - 1;

static_assert(kKeySlotMarkerLength == 32);

}  // namespace platform
