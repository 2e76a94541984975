/*
 * Checks the text that a numeric error code gets: the known text where there is one, otherwise a
 * fixed form built from the number.
 */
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
  // FormatMessage on Windows ends its texts with a line break, which would put an empty line into
  // a log entry.
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.back(), '\r');
}

// WinINet's own codes, which the transport reports on both targets: Windows takes WinINet's
// texts, Linux our table of the same meanings.
TEST(SystemErrorTextTest, InternetCodesHaveTexts) {
  for (const uint32_t code :
       {12002u, 12007u, 12029u, 12030u, 12031u, 12037u, 12038u, 12045u, 12152u, 12157u, 12169u}) {
    SCOPED_TRACE(code);
    const std::string text = SystemErrorText(code);
    // The text for a code without a known meaning begins with this word, so finding it means the
    // code is not covered.
    EXPECT_EQ(text.find("Unknown"), std::string::npos) << text;
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\n');
    EXPECT_NE(text.back(), '\r');
  }
  if (!OnWindows()) {
    EXPECT_EQ(SystemErrorText(12038),
              "The host name in the certificate is invalid or does not match");
    EXPECT_EQ(SystemErrorText(12029), "A connection with the server could not be established");
  }
}

// The whole code is shown in hexadecimal, then its low 16 bits in decimal: 0xDEADBEEF gives
// deadbeef and 0xBEEF = 48879.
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
