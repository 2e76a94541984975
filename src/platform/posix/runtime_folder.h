#pragma once

#include <string>

namespace platform::posix {

// The folder for lock files and sockets, ending with "/": $VELLORO_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/velloro, else /tmp/velloro-UID. Made with mode 0700 when missing.
[[nodiscard]] std::string RuntimeFolder();

}  // namespace platform::posix
