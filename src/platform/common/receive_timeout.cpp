// The receive time-out setting shared by both back ends.

#include <charconv>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/internet.h"

namespace platform {

uint32_t ReceiveTimeoutSeconds() {
  const std::optional<std::string> text = EnvironmentValue(kReceiveTimeoutVariable);
  uint32_t seconds = 0;
  if (text &&
      std::from_chars(text->data(), text->data() + text->size(), seconds).ptr ==
          text->data() + text->size() &&
      seconds > 0) {
    return seconds;
  }
  return kDefaultReceiveTimeoutSeconds;
}

}  // namespace platform
