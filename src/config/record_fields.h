#pragma once

// The record's fields by the names the vendor tool uses ("primary.config.host",
// "check_frequency", ...), with reading and checked writing of each.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/client_configuration.h"

namespace config {

enum class FieldKind {
  kText,    // a UTF-16 slot
  kNumber,  // a 32-bit unsigned integer (flags too)
};

struct RecordField {
  std::string name;
  FieldKind kind;
  size_t offset;  // bytes from the start of the record
  size_t width;   // bytes
  bool secret;    // a password: never shown

  // The longest text the slot holds, in UTF-16 units (one unit stays for the zero).
  [[nodiscard]] size_t TextCapacity() const { return width / 2 - 1; }
};

// Every field a vendor sets, in the order the tool lists them. Reserved bytes have no field.
[[nodiscard]] std::span<const RecordField> RecordFields();

// Null for an unknown name.
[[nodiscard]] const RecordField* FindRecordField(std::string_view name);

// Why a field was not set, for the user: none when it was.
using FieldError = std::optional<std::string>;

// Sets a field from its text form: UTF-8 for texts, decimal for numbers. Nothing is cut: a text
// too long for its slot or holding a zero character, a number outside 0..4294967295, anything
// but decimal digits, invalid UTF-8, a security code base that is not 1 to 8 hexadecimal digits
// (or is zero), a port that is not 0 to 65535, or an unknown name leave the record unchanged and
// give a message naming the field. An empty text is always taken.
[[nodiscard]] FieldError SetRecordField(ClientConfiguration& record, std::string_view name,
                                        std::string_view value);

// The field's value in the text form SetRecordField takes.
[[nodiscard]] std::string RecordFieldValue(const ClientConfiguration& record,
                                           const RecordField& field);

// Applies the FIELD=VALUE lines of a settings file in order. Blank lines and lines starting with
// "#" are skipped; the field name may be padded with blanks, the value is taken as it stands
// (up to a CR before the line end). Stops at the first bad line; the message names `source`,
// the line number and the field.
[[nodiscard]] FieldError ApplyFieldLines(ClientConfiguration& record, std::string_view content,
                                         std::string_view source);

}  // namespace config
