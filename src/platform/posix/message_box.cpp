/*
 * Writes caption and text to stderr; a modal box is answered at once with its style's default, so
 * the caller waits for no user.
 */
#include "platform/message_box.h"

#include <cstdio>

namespace platform {

int32_t ShowModalMessageBox(intptr_t owner, const std::string& text, const std::string& caption,
                            uint32_t style) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  return DefaultMessageBoxAnswer(style);
}

void WriteUnseenMessage(const std::string& text, const std::string& caption) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

}  // namespace platform
