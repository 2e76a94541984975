#pragma once

// The edit control of the vendor tool's test harness window, which shows the log live. Only
// Windows has it; on Linux it is never found.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

class HarnessControl {
 public:
  explicit HarnessControl(intptr_t window) : window_(window) {}
  // Appends at the end of the control's text (EM_SETSEL to the end, EM_REPLACESEL, no undo).
  void Append(const std::u16string& text) const;

 private:
  intptr_t window_;
};

// The first child of the top-level window titled `window_title` whose text (read up to 1024
// characters) is not empty, holds `marker` and is shorter than 100 characters.
[[nodiscard]] std::optional<HarnessControl> FindHarnessControl(const std::string& window_title,
                                                               const std::string& marker);

}  // namespace platform
