#include "platform/error_text.h"

#include <string.h>

#include <climits>

namespace platform {

std::optional<std::string> SystemErrorMessage(uint32_t code) {
  if (code >= kFirstInternetErrorCode && code <= kLastInternetErrorCode)
    return InternetErrorMessage(code);
  if (code > static_cast<uint32_t>(INT_MAX))
    return std::nullopt;
  // strerrordesc_np gives null for values glibc has no text for, where strerror would make up
  // an "Unknown error N" of its own.
  const char* text = strerrordesc_np(static_cast<int>(code));
  if (text == nullptr)
    return std::nullopt;
  return std::string(text);
}

}  // namespace platform
