#pragma once

// The system's window host: property sheets and dialogs on Windows, the terminal on Linux (both
// drawing the window model of view/).

#include <memory>

#include "support/clock.h"
#include "view/window_host.h"

namespace platform {

[[nodiscard]] std::unique_ptr<window_model::IWindowHost> CreateSystemWindowHost(
    const support::Clock& clock);

}  // namespace platform
