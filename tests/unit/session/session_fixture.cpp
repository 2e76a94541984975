/*
 * Builds the state the session tests share in the order the header declares it, then opens the log
 * in the scratch folder, where LogText reads it back.
 */
#include "session_fixture.h"

#include <cstring>

#include "platform/platform_session.h"
#include "platform/xml_dom.h"
#include "support/captured_log.h"
#include "support/text.h"

namespace session_test {

void SetSlot(char16_t* slot, size_t units, const std::string& text) {
  const std::u16string wide = support::Utf8ToUtf16(text);
  std::memset(slot, 0, units * sizeof(char16_t));
  // copy() adds no terminator, so one unit of the zero fill is kept for it. `units` must not be 0,
  // or the subtraction wraps.
  wide.copy(slot, std::min(wide.size(), units - 1));
}

SessionFixture::SessionFixture()
    : key_file("VELLORO_KEY_FILE",
               folder.File("keys") + (test_support::IsWindows() ? "\\" : "/") + "secret.key"),
      file_managers(48217, [](const std::string&, uint32_t) { return false; }),
      log(file_managers),
      run_context(record, log),
      log_path_(folder.File("client.log")) {
  platform::PrepareThisThread();
  log.Open(log_path_, false);
}

SessionFixture::~SessionFixture() = default;

std::string SessionFixture::LogText() const {
  return test_support::LogFileText(log_path_);
}

}  // namespace session_test
