/*
 * Records a failed transfer: the sizes and a dump of the last chunk go to the log, and the error
 * text with the same sizes goes to a message box when a host is given. The dump passes from ANSI
 * bytes through UTF-8 to UTF-16, where its length limit is counted, and back to UTF-8 for the log.
 */
#include "transport/failure_dump.h"

#include <algorithm>

#include "log/client_log.h"
#include "platform/code_page.h"
#include "platform/message_box.h"
#include "support/text.h"

namespace transport {
namespace {

constexpr char kDashes[] = "-----------------------------------------------";

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

}  // namespace

std::string FailureSizesText(const std::string& relative_path, uint32_t expected_size,
                             int64_t actual_size) {
  return "Filename: " + relative_path + "\r\nExpected file size: " + std::to_string(expected_size) +
         "\r\nActual file size: " + std::to_string(actual_size);
}

std::string DumpText(std::span<const uint8_t> last_chunk) {
  // Without a zero byte the search gives the end, and the whole chunk is taken.
  const auto zero = std::find(last_chunk.begin(), last_chunk.end(), uint8_t{0});
  const std::string_view bytes(reinterpret_cast<const char*>(last_chunk.data()),
                               static_cast<size_t>(zero - last_chunk.begin()));
  std::u16string units = support::Utf8ToUtf16(platform::AnsiToUtf8(bytes));
  if (units.size() > kDumpTextLimit) {
    size_t cut = kDumpTextLimit;
    // The unit at cut - 1 is the last one kept. If it is a high surrogate, its other half lies
    // past the cut and the conversion back would make it U+FFFD, so 2999 units are kept instead of
    // 3000.
    if (IsHighSurrogate(units[cut - 1]))
      --cut;
    units.resize(cut);
  }
  return support::Utf16ToUtf8(units);
}

void DumpFailure(const FailureReport& report, std::span<const uint8_t> last_chunk,
                 const std::string& error_text, const std::string& relative_path,
                 uint32_t expected_size, int64_t actual_size) {
  clientlog::ClientLog& log = report.log;
  const std::string sizes = FailureSizesText(relative_path, expected_size, actual_size);
  log.LogSection("File download errors");
  log.LogLine(sizes);
  log.LogSection(
      "\r\nDiagnosis of failure may be possible from this dump of the last buffer transfer:");
  log.LogSection("Result of file download: " + relative_path);
  log.LogSection(kDashes);
  log.LogRaw(DumpText(last_chunk));
  log.LogSection(std::string("\r\n") + kDashes);
  log.LogLine("\r\n");
  // The log calls come first, so the failure is already recorded while the box waits for the user.
  if (report.message_boxes != nullptr) {
    report.message_boxes->ShowMessageBox(report.owner_window, error_text + "\r\n\r\n" + sizes,
                                         "File download error",
                                         platform::kMessageBoxOk | platform::kMessageBoxIconError);
  }
}

}  // namespace transport
