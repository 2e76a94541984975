#pragma once

// What the windows of the user interface work with: the view they drive and the process-wide
// objects they read and change. All of it outlives every window.

#include <atomic>
#include <cstdint>

namespace config {
struct ClientConfiguration;
}
namespace clientlog {
class ClientLog;
}
namespace items {
class DownloadItems;
}
namespace support {
class Clock;
}
namespace window_model {
class IWindowHost;
}
namespace session {
class ClientStatus;
class RunContext;
class ScreenTexts;
}  // namespace session
namespace transport {
class TransferRateMeter;
}

namespace ui {

// What the windows of one process share besides the run context.
struct WindowsShared {
  // The minimise balloon is shown once per process.
  std::atomic<int32_t> minimize_balloon_shown{0};
  // The wizard's window once it has shown a page, until it goes: the owner of the credentials
  // dialog; 0 when there is none.
  std::atomic<intptr_t> main_window{0};
};

struct WizardParts {
  window_model::IWindowHost& view;
  const config::ClientConfiguration& configuration;
  clientlog::ClientLog& log;
  session::RunContext& run_context;
  const session::ScreenTexts& screen_texts;
  session::ClientStatus& status;
  // The phases of the pages.
  items::DownloadItems& items;
  // Written by the download run, read by the download page's timer.
  transport::TransferRateMeter& rate_meter;
  // The check's least time on screen.
  const support::Clock& clock;
  WindowsShared& shared;
};

}  // namespace ui
