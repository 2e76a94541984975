#include "platform/platform_session.h"

#include <clocale>

namespace platform {

// The user's locale decides the character set of the local XML files and the language.
PlatformSession::PlatformSession() {
  setlocale(LC_ALL, "");
}

PlatformSession::~PlatformSession() = default;

bool PrepareThisThread() {
  return true;
}

}  // namespace platform
