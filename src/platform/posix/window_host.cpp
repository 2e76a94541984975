// Placeholder until the terminal host is in.
#include "platform/window_host.h"

namespace platform {

std::unique_ptr<IWindowHost> CreateSystemWindowHost(const Clock& clock) {
  return std::make_unique<NoWindowHost>("standard input or output is not a terminal");
}

}  // namespace platform
