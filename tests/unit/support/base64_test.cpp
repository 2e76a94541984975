#include "support/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Base64, EncodesAndDecodesEveryPaddingLength) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
               {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\x00\xfe", 3), "/wD+"}};
  for (const auto& c : cases) {
    EXPECT_EQ(support::EncodeBase64(c.bytes), c.text);
    EXPECT_EQ(support::DecodeBase64(c.text), c.bytes) << c.text;
  }
}

TEST(Base64, DecodingSkipsForeignCharactersAndPaddingEndsAGroup) {
  EXPECT_EQ(support::DecodeBase64("Zm\r\n9v *Y\tg=="), "foob");
  // Two padded groups one after the other: the second starts afresh.
  EXPECT_EQ(support::DecodeBase64("Zg==Zm8="), "ffo");
  // An unpadded tail still gives its whole bytes.
  EXPECT_EQ(support::DecodeBase64("Zm8"), "fo");
}

}  // namespace
