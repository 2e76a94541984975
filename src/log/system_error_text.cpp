#include "log/system_error_text.h"

#include <cstdio>
#include <optional>

#include "platform/error_text.h"

namespace clientlog {

std::string SystemErrorText(uint32_t code) {
  if (std::optional<std::string> message = platform::SystemErrorMessage(code))
    return *message;
  char text[64];
  // Unsigned low word: a signed short would print codes like 0x8007FFFF as negative.
  std::snprintf(text, sizeof(text), "Unknown system error code %08x (%u)", code,
                static_cast<unsigned>(code & 0xFFFFu));
  return text;
}

}  // namespace clientlog
