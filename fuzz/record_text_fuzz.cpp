// Reads arbitrary bytes twice: as the record text a client carries, and as a vendor's settings
// file applied to that record. The record decodes to at most its own size and survives our own
// encoding unchanged; every setting the file sets reads back as it was written, and a bad line
// changes nothing of the record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/client_configuration.h"
#include "config/record_fields.h"
#include "config/record_text.h"
#include "support/base64.h"

namespace {

constexpr std::string_view kSource = "fuzz";

void Check(bool holds) {
  if (!holds)
    std::abort();
}

bool SameRecord(const config::ClientConfiguration& a, const config::ClientConfiguration& b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

void CheckDecoding(std::string_view text, const config::ClientConfiguration& record) {
  // The first bytes of the decoded text, zero past its end, and nothing beyond the record.
  const std::string bytes = support::DecodeBase64(text);
  const size_t taken = std::min(bytes.size(), sizeof(record));
  const auto* raw = reinterpret_cast<const unsigned char*>(&record);
  Check(std::memcmp(raw, bytes.data(), taken) == 0);
  for (size_t i = taken; i < sizeof(record); ++i)
    Check(raw[i] == 0);

  const config::ClientConfiguration again =
      config::DecodeClientConfiguration(config::EncodeRecordText(record));
  Check(SameRecord(again, record));
}

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The file's FIELD=VALUE lines as the settings format defines them, with their line numbers.
struct Setting {
  size_t line_number;
  std::string name;
  std::string value;
};

std::vector<Setting> Settings(std::string_view content) {
  if (content.starts_with("\xEF\xBB\xBF"))
    content.remove_prefix(3);
  std::vector<Setting> settings;
  size_t line_number = 0;
  while (!content.empty()) {
    const size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    ++line_number;
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    const std::string_view trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed.front() == '#')
      continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      settings.push_back({line_number, {}, {}});
      continue;
    }
    settings.push_back({line_number, std::string(Trimmed(line.substr(0, equals))),
                        std::string(line.substr(equals + 1))});
  }
  return settings;
}

// Numbers read back in their plain decimal form.
std::string Expected(const config::RecordField& field, const std::string& value) {
  if (field.kind == config::FieldKind::kText)
    return value;
  const size_t digit = value.find_first_not_of('0');
  return digit == std::string::npos ? "0" : value.substr(digit);
}

void CheckSettings(std::string_view content, const config::ClientConfiguration& start) {
  config::ClientConfiguration record = start;
  const std::string error = config::ApplyFieldLines(record, content, kSource).value_or("");
  const std::vector<Setting> settings = Settings(content);

  // A failure names the line it stopped at; the lines before it were applied, and nothing of
  // the bad line was.
  size_t stop_line = 0;
  if (!error.empty()) {
    Check(error.starts_with(std::string(kSource) + ":"));
    stop_line = std::strtoull(error.c_str() + kSource.size() + 1, nullptr, 10);
    Check(stop_line > 0);
  }
  config::ClientConfiguration expected = start;
  std::map<std::string, std::pair<const config::RecordField*, std::string>> last;
  for (const Setting& setting : settings) {
    if (stop_line != 0 && setting.line_number >= stop_line) {
      Check(setting.line_number == stop_line);
      break;
    }
    const config::RecordField* field = config::FindRecordField(setting.name);
    Check(field != nullptr);
    Check(!config::SetRecordField(expected, setting.name, setting.value));
    last[setting.name] = {field, setting.value};
  }
  Check(SameRecord(record, expected));
  for (const auto& [name, written] : last) {
    const auto& [field, value] = written;
    Check(config::RecordFieldValue(record, *field) == Expected(*field, value));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const config::ClientConfiguration record = config::DecodeClientConfiguration(text);
  CheckDecoding(text, record);
  CheckSettings(text, record);
  return 0;
}
