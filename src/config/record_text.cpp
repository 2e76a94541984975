/*
 * Turns the raw bytes of a record into Base64 lines. The object is encoded as it lies in memory,
 * so its layout is part of the text format.
 */
#include "config/record_text.h"

#include <algorithm>

#include "support/base64.h"

namespace config {

std::string EncodeRecordText(const ClientConfiguration& record) {
  const std::string base64 = support::EncodeBase64(
      std::string_view(reinterpret_cast<const char*>(&record), sizeof(record)));
  std::string text;
  // 100 characters make two lines with 4 break bytes: 100 / 76 * 2 + 2.
  text.reserve(base64.size() + base64.size() / kRecordTextLineLength * 2 + 2);
  for (size_t at = 0; at < base64.size(); at += kRecordTextLineLength) {
    text.append(base64, at, std::min(kRecordTextLineLength, base64.size() - at));
    text += "\r\n";
  }
  return text;
}

}  // namespace config
