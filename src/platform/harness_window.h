#pragma once

// The edit control of the vendor tool's test harness window, which shows the log live. Only
// Windows has it; on Linux it is never found.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class HarnessControl {
 public:
  explicit HarnessControl(intptr_t window) : window_(window) {}
  // Appends at the end of the control's text (EM_SETSEL to the end, EM_REPLACESEL, no undo).
  // Nothing happens when the control has gone.
  void Append(const std::u16string& text) const;

 private:
  intptr_t window_;
};

// The first child of the top-level window titled `window_title` whose text (read up to 1024
// characters) is not empty, holds `marker` and is shorter than 100 characters.
[[nodiscard]] std::optional<HarnessControl> FindHarnessControl(const std::string& window_title,
                                                               const std::string& marker);

// A window shaped like the vendor tool's, for tests: a top-level window with one multi-line
// edit child per text, in that order, without a length limit. Lives on the creating thread.
class TestHarnessWindow {
 public:
  // None where the platform has no windows or no display.
  [[nodiscard]] static std::unique_ptr<TestHarnessWindow> Create(
      const std::string& title, const std::vector<std::string>& child_texts);
  ~TestHarnessWindow();
  TestHarnessWindow(const TestHarnessWindow&) = delete;
  TestHarnessWindow& operator=(const TestHarnessWindow&) = delete;

  [[nodiscard]] std::string ChildText(size_t index) const;
  void SetChildText(size_t index, const std::string& text);

 private:
  TestHarnessWindow(intptr_t window, std::vector<intptr_t> children)
      : window_(window), children_(std::move(children)) {}

  intptr_t window_;
  std::vector<intptr_t> children_;
};

}  // namespace platform
