#pragma once

// What a failed transfer leaves in the log: the sizes, and the bytes the server last sent,
// which usually tell why (an error page, a login page in place of the file).

#include <cstdint>
#include <span>
#include <string>

namespace clientlog {
class ClientLog;
}
namespace platform {
class IMessageBoxHost;
}

namespace transport {

// At most this many UTF-16 units of the last chunk reach the log.
inline constexpr size_t kDumpTextLimit = 3000;

// Where a failure is told: the log always, the message box host only when the run is not
// silent (null when it is).
struct FailureReport {
  clientlog::ClientLog& log;
  platform::IMessageBoxHost* message_boxes;
  intptr_t owner_window;
};

// "Filename: ...\r\nExpected file size: ...\r\nActual file size: ..."
[[nodiscard]] std::string FailureSizesText(const std::string& relative_path, uint32_t expected_size,
                                           int64_t actual_size);

// The chunk as text of the ANSI code page, up to its first zero byte, cut to kDumpTextLimit
// UTF-16 units (never inside a surrogate pair).
[[nodiscard]] std::string DumpText(std::span<const uint8_t> last_chunk);

// Writes the failure with the dump of `last_chunk` to the log and, unless silent, shows the
// error text with the sizes.
void DumpFailure(const FailureReport& report, std::span<const uint8_t> last_chunk,
                 const std::string& error_text, const std::string& relative_path,
                 uint32_t expected_size, int64_t actual_size);

}  // namespace transport
