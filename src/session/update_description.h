#pragma once

// What an update description announces about the update as a whole, read once from its root
// and handed as a value to whoever needs it: the check, the download run, the finishing step,
// the entry point and the texts the user sees.

#include <cstdint>
#include <optional>
#include <string>

#include "session/run_types.h"

namespace xml {
class Node;
}

namespace session {

// The six screen texts as the description gives them; empty where a child is missing.
struct DescriptionTexts {
  std::string welcome;
  std::string license;
  std::string reason;
  std::string update_not_needed;
  std::string install_complete;
  std::string silent_finished;
};

struct UpdateDescription {
  // UpdateVersion; none when the description has no such element.
  std::optional<std::string> version;
  UpdateType update_type = UpdateType::kNormal;
  RestartType restart_type = RestartType::kAsk;
  // "Do not terminate EXE": the main application is left running while the update installs.
  int32_t keep_running = 0;
  DescriptionTexts texts;
};

// Reads the root's children. UpdateType: "Silent" anywhere in it wins over "Critical" (exact
// case), but a CheckNow run, whose user asked to watch the check, is never made silent. Restart
// (any letter case): "Automatic", "No restart", or "Do not terminate EXE", which also keeps the
// application running. Other texts leave the defaults.
[[nodiscard]] UpdateDescription ReadUpdateDescription(const xml::Node& root, RunMode run_mode);

}  // namespace session
