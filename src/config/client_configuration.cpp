/*
 * Copies Base64-decoded bytes over a zeroed record and reads its UTF-16 slots as UTF-8. Both Load
 * overloads share one flag, so whichever runs first settles the record.
 */
#include "config/client_configuration.h"

#include <algorithm>
#include <cstring>

#include "platform/embedded_record.h"
#include "support/base64.h"
#include "support/text.h"

namespace config {

std::string SlotText(const char16_t* slot, size_t units) {
  const char16_t* end = std::find(slot, slot + units, u'\0');
  return support::Utf16ToUtf8(std::u16string_view(slot, static_cast<size_t>(end - slot)));
}

ClientConfiguration DecodeClientConfiguration(std::optional<std::string_view> text) {
  ClientConfiguration record{};
  if (!text)
    return record;
  const std::string bytes = support::DecodeBase64(*text);
  // The smaller size bounds both sides of the copy: of 4000 decoded bytes the last 34 are dropped,
  // and 100 bytes leave 3866 zero.
  std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof(record)));
  return record;
}

ClientConfiguration LoadClientConfiguration() {
  const std::optional<std::string> text = platform::ReadEmbeddedRecordText();
  if (!text)
    return ClientConfiguration{};
  return DecodeClientConfiguration(*text);
}

void ConfigurationLoader::Load(ClientConfiguration& record) {
  if (loaded_)
    return;
  record = LoadClientConfiguration();
  // Set even when no record was found, so an all-zero result is final too.
  loaded_ = true;
}

void ConfigurationLoader::Load(ClientConfiguration& record, std::optional<std::string_view> text) {
  if (loaded_)
    return;
  record = DecodeClientConfiguration(text);
  loaded_ = true;
}

}  // namespace config
