// The Windows window host. The wizard's property sheets and dialogs (from the templates of
// resources/) come with their own host; until then this client shows no windows and says so,
// and the entry point goes on as a background check does.

#include "platform/window_host.h"

namespace platform {

std::unique_ptr<IWindowHost> CreateSystemWindowHost(const Clock& clock) {
  return std::make_unique<NoWindowHost>(
      "the wizard's Windows windows are not built into this client yet");
}

}  // namespace platform
