#include "support/captured_log.h"

#include "support/text.h"

namespace test_support {

std::string LogFileText(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE')
    return {};
  std::u16string units((bytes.size() - 2) / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 + 2 * i]) |
                                     (static_cast<uint8_t>(bytes[3 + 2 * i]) << 8));
  }
  return support::Utf16ToUtf8(units);
}

CapturedLog::CapturedLog()
    : path_(folder_.File("client.log")),
      file_managers_(kUnusedPermissionManagerNumber,
                     [](const std::string&, uint32_t) { return false; }),
      log_(file_managers_) {
  log_.Open(path_, false);
  log_.LogSection("Entries");
  start_ = seen_ = LogFileText(path_).size();
}

std::string CapturedLog::Entries() const {
  const std::string text = LogFileText(path_);
  return text.size() > start_ ? text.substr(start_) : std::string();
}

std::string CapturedLog::Fresh() {
  const std::string text = LogFileText(path_);
  std::string fresh = text.size() > seen_ ? text.substr(seen_) : std::string();
  seen_ = text.size();
  return fresh;
}

}  // namespace test_support
