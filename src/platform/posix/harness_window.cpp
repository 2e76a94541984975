/*
 * There is no harness window on this platform: lookups and creation return nothing, text passed in
 * is dropped, and child text is empty, so callers must handle the empty optional and the null
 * pointer.
 */
#include "platform/harness_window.h"

namespace platform {

void HarnessControl::Append(const std::u16string&) const {}

std::optional<HarnessControl> FindHarnessControl(const std::string&, const std::string&) {
  return std::nullopt;
}

std::unique_ptr<TestHarnessWindow> TestHarnessWindow::Create(const std::string&,
                                                             const std::vector<std::string>&) {
  return nullptr;
}

TestHarnessWindow::~TestHarnessWindow() = default;

std::string TestHarnessWindow::ChildText(size_t) const {
  return {};
}

void TestHarnessWindow::SetChildText(size_t, const std::string&) {}

}  // namespace platform
