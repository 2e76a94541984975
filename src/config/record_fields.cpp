/*
 * Maps field names to byte ranges of the configuration record, so that settings can be read and
 * written as text. One table, built on first use, gives each name its offset, width and kind, and
 * reads and writes reach the record's raw bytes through it. A settings file goes line by line
 * through ApplyFieldLines to SetRecordField, which looks up the name, checks the value and only
 * then touches the record. Errors travel back as text, and ApplyFieldLines puts the source and
 * line in front.
 */
#include "config/record_fields.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/text.h"

namespace config {
namespace {

constexpr size_t kNumberWidth = sizeof(uint32_t);

// Adds one server's six fields, with offsets counted from the start of the record: for
// backup.files. the block starts at 2272 and port lies 544 into it, so backup.files.port is at
// 2816.
void AddServerBlock(std::vector<RecordField>& fields, const std::string& prefix, size_t block) {
  const auto text = [&](const char* name, size_t offset, size_t width, bool secret = false) {
    fields.push_back({prefix + name, FieldKind::kText, block + offset, width, secret});
  };
  text("scheme", offsetof(ServerBlock, scheme), sizeof(ServerBlock::scheme));
  text("host", offsetof(ServerBlock, host_path), sizeof(ServerBlock::host_path));
  text("port", offsetof(ServerBlock, port), sizeof(ServerBlock::port));
  text("user", offsetof(ServerBlock, user), sizeof(ServerBlock::user));
  text("password", offsetof(ServerBlock, password), sizeof(ServerBlock::password), true);
  fields.push_back({prefix + "passive", FieldKind::kNumber, block + offsetof(ServerBlock, passive),
                    kNumberWidth, false});
}

// Offsets and widths come from the struct itself, so a moved or resized slot is followed here, but
// a new member stays unreachable by name until it gets a line. Text widths are in bytes:
// main_executable has 50 units and so a width of 100.
std::vector<RecordField> BuildFields() {
  using R = ClientConfiguration;
  std::vector<RecordField> fields;
  const auto text = [&](const char* name, size_t offset, size_t width) {
    fields.push_back({name, FieldKind::kText, offset, width, false});
  };
  const auto number = [&](const char* name, size_t offset) {
    fields.push_back({name, FieldKind::kNumber, offset, kNumberWidth, false});
  };
  AddServerBlock(fields, "primary.config.", offsetof(R, primary_config));
  AddServerBlock(fields, "primary.files.", offsetof(R, primary_files));
  number("primary.separate_files", offsetof(R, primary_separate_files));
  AddServerBlock(fields, "backup.config.", offsetof(R, backup_config));
  AddServerBlock(fields, "backup.files.", offsetof(R, backup_files));
  number("backup.separate_files", offsetof(R, backup_separate_files));
  number("backup.listed", offsetof(R, backup_listed));
  text("main_executable", offsetof(R, main_executable), sizeof(R::main_executable));
  text("application_name", offsetof(R, application_name), sizeof(R::application_name));
  text("company_url", offsetof(R, company_url), sizeof(R::company_url));
  text("company_name", offsetof(R, company_name), sizeof(R::company_name));
  text("company_email", offsetof(R, company_email), sizeof(R::company_email));
  text("check_now_switch", offsetof(R, check_now_switch), sizeof(R::check_now_switch));
  text("check_background_switch", offsetof(R, check_background_switch),
       sizeof(R::check_background_switch));
  text("security_code_base", offsetof(R, security_code_base), sizeof(R::security_code_base));
  text("inbuilt_version", offsetof(R, inbuilt_version), sizeof(R::inbuilt_version));
  text("log_file", offsetof(R, log_file), sizeof(R::log_file));
  text("status_file", offsetof(R, status_file), sizeof(R::status_file));
  number("logging_enabled", offsetof(R, logging_enabled));
  number("ask_before_cancel", offsetof(R, ask_before_cancel));
  number("check_frequency", offsetof(R, check_frequency));
  number("record_offered_version", offsetof(R, record_offered_version));
  number("check_before_launch", offsetof(R, check_before_launch));
  number("always_on_top", offsetof(R, always_on_top));
  number("permission_manager_number", offsetof(R, permission_manager_number));
  return fields;
}

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted += text;
  quoted += '"';
  return quoted;
}

// Digits only, so signs, blanks and an empty value give none. Leading zeros pass (0080 is 80), and
// 4294967296 is refused because from_chars reports it out of range.
std::optional<uint32_t> ParseDecimal(std::string_view value) {
  if (value.empty())
    return std::nullopt;
  for (const char c : value) {
    if (c < '0' || c > '9')
      return std::nullopt;
  }
  uint32_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size())
    return std::nullopt;
  return number;
}

FieldError SetText(uint8_t* slot, const RecordField& field, std::string_view value) {
  // A zero unit ends the slot's text: the rest would be lost on reading.
  if (value.find('\0') != std::string_view::npos) {
    return "field " + Quoted(field.name) + ": the value holds a zero character";
  }
  const std::u16string units = support::Utf8ToUtf16(value);
  // Converting back and comparing finds malformed input without a separate validator: bytes that
  // the conversion replaced or dropped no longer match.
  if (support::Utf16ToUtf8(units) != value) {
    return "field " + Quoted(field.name) + ": the value is not valid UTF-8";
  }
  // Counted in UTF-16 units, so a character above U+FFFF takes two. A port slot is 16 bytes wide
  // and holds 16 / 2 - 1 = 7 units.
  if (units.size() > field.TextCapacity()) {
    return "field " + Quoted(field.name) + ": the text is " + std::to_string(units.size()) +
           " UTF-16 units long, the slot holds at most " + std::to_string(field.TextCapacity());
  }
  // With its terminator, which the capacity leaves room for; zero fill after it.
  std::memset(slot, 0, field.width);
  std::memcpy(slot, units.c_str(), (units.size() + 1) * sizeof(char16_t));
  return std::nullopt;
}

bool IsHexDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// What a field takes beyond fitting its slot: a security code base that clients can use, a port.
FieldError CheckValue(const RecordField& field, std::string_view value) {
  if (value.empty())
    return std::nullopt;
  if (field.name == "security_code_base") {
    // A base the clients read as zero (or not at all) would leave descriptions unchecked.
    if (value.size() > 8 || !IsHexDigits(value) ||
        value.find_first_not_of('0') == std::string_view::npos) {
      return "field " + Quoted(field.name) + ": " + Quoted(value) +
             " is not 1 to 8 hexadecimal digits with a value other than 0 (leave it empty for "
             "no security code)";
    }
  } else if (field.name.ends_with(".port")) {
    // The suffix covers the port of all four server blocks. 00000080 passes here as 80, yet
    // SetText refuses it, since its eight units exceed the slot's seven.
    const std::optional<uint32_t> port = ParseDecimal(value);
    if (!port || *port > 65535) {
      return "field " + Quoted(field.name) + ": " + Quoted(value) +
             " is not a port from 0 to 65535";
    }
  }
  return std::nullopt;
}

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

// The table is built once and not changed afterwards, so the span and the pointers FindRecordField
// takes from it stay valid between calls.
std::span<const RecordField> RecordFields() {
  static const std::vector<RecordField> fields = BuildFields();
  return fields;
}

const RecordField* FindRecordField(std::string_view name) {
  for (const RecordField& field : RecordFields()) {
    if (field.name == name)
      return &field;
  }
  return nullptr;
}

// All checks come before the first write, so a refused value leaves the record as it was.
// CheckValue looks only at the field's meaning; encoding and length are left to SetText.
FieldError SetRecordField(ClientConfiguration& record, std::string_view name,
                          std::string_view value) {
  const RecordField* field = FindRecordField(name);
  if (field == nullptr)
    return "unknown field " + Quoted(name);
  auto* slot = reinterpret_cast<uint8_t*>(&record) + field->offset;
  if (field->kind == FieldKind::kText) {
    if (FieldError error = CheckValue(*field, value))
      return error;
    return SetText(slot, *field, value);
  }
  const std::optional<uint32_t> number = ParseDecimal(value);
  if (!number) {
    return "field " + Quoted(field->name) + ": " + Quoted(value) +
           " is not a decimal number from 0 to 4294967295";
  }
  // Copied in the host's byte order, which is the record's own because the record header asserts a
  // little-endian build.
  std::memcpy(slot, &*number, kNumberWidth);
  return std::nullopt;
}

std::string RecordFieldValue(const ClientConfiguration& record, const RecordField& field) {
  const auto* slot = reinterpret_cast<const uint8_t*>(&record) + field.offset;
  if (field.kind == FieldKind::kNumber) {
    uint32_t number = 0;
    std::memcpy(&number, slot, kNumberWidth);
    return std::to_string(number);
  }
  // Copied out first so that SlotText gets char16_t units rather than raw record bytes.
  std::u16string units(field.width / sizeof(char16_t), u'\0');
  std::memcpy(units.data(), slot, field.width);
  return SlotText(units.data(), units.size());
}

// Lines before a bad one stay applied, so a caller that wants all or nothing has to work on a
// copy. When a field appears twice, the later line wins.
FieldError ApplyFieldLines(ClientConfiguration& record, std::string_view content,
                           std::string_view source) {
  // A UTF-8 byte order mark would otherwise become part of the first field name.
  if (content.starts_with("\xEF\xBB\xBF"))
    content.remove_prefix(3);
  size_t line_number = 0;
  while (!content.empty()) {
    const size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    ++line_number;
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == '#')
      continue;
    const std::string where = std::string(source) + ":" + std::to_string(line_number) + ": ";
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      return where + "expected FIELD=VALUE, found " + Quoted(trimmed);
    }
    // Only the name is trimmed, and the first equals sign divides the line, so a value may hold
    // more of them. In "check_frequency = 5" the value is a blank and a 5, which ParseDecimal
    // refuses.
    if (const FieldError error =
            SetRecordField(record, TrimBlanks(line.substr(0, equals)), line.substr(equals + 1))) {
      return where + *error;
    }
  }
  return std::nullopt;
}

}  // namespace config
