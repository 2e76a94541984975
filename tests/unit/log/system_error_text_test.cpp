#include "log/system_error_text.h"

#include <gtest/gtest.h>

#include "platform/paths.h"

namespace clientlog {
namespace {

bool OnWindows() {
  return platform::PreferredSeparator() == '\\';
}

TEST(SystemErrorTextTest, AccessDeniedWithoutLineBreak) {
  const std::string text = SystemErrorText(5);
  if (OnWindows()) {
    // Windows says "Access is denied.", Wine "Access denied.".
    EXPECT_TRUE(text == "Access is denied." || text == "Access denied.") << text;
  } else {
    EXPECT_EQ(text, "Input/output error");  // errno 5, EIO
  }
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.back(), '\r');
}

TEST(SystemErrorTextTest, CodesWithoutSystemText) {
  struct Case {
    uint32_t code;
    const char* expected;
  };
  for (const Case& entry : {
           Case{0xDEADBEEFu, "Unknown system error code deadbeef (48879)"},
           Case{0xE0FF8001u, "Unknown system error code e0ff8001 (32769)"},
           Case{0xE000FFFFu, "Unknown system error code e000ffff (65535)"},
           Case{0xE0FE0000u, "Unknown system error code e0fe0000 (0)"},
       }) {
    EXPECT_EQ(SystemErrorText(entry.code), entry.expected);
  }
}

}  // namespace
}  // namespace clientlog
