/*
 * Reads a UTF-16LE log back as UTF-8 by loading the whole file on each call and cutting the text
 * at remembered offsets. Those offsets count bytes of the converted text, not of the file.
 * CapturedLog starts following only after its opening block is written, which keeps that block out
 * of the entries.
 */
#include "support/captured_log.h"

#include "support/text.h"

namespace test_support {

std::string LogFileText(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE')
    return {};
  return support::TextOfUtf16Bytes(std::string_view(bytes).substr(2));
}

void LogFileReader::Follow(std::string path) {
  path_ = std::move(path);
  start_ = seen_ = LogFileText(path_).size();
}

std::string LogFileReader::Entries() const {
  const std::string text = LogFileText(path_);
  return text.size() > start_ ? text.substr(start_) : std::string();
}

std::string LogFileReader::Fresh() {
  const std::string text = LogFileText(path_);
  std::string fresh = text.size() > seen_ ? text.substr(seen_) : std::string();
  // A file that shrank yields nothing, and the mark moves back to its new end.
  seen_ = text.size();
  return fresh;
}

CapturedLog::CapturedLog()
    : file_managers_(kUnusedPermissionManagerNumber,
                     [](const std::string&, uint32_t) { return false; }),
      log_(file_managers_) {
  const std::string path = folder_.File("client.log");
  log_.Open(path, false);
  log_.LogSection("Entries");
  reader_.Follow(path);
}

}  // namespace test_support
