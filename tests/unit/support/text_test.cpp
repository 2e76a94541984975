#include "support/text.h"

#include <gtest/gtest.h>

#include <string>

namespace support {
namespace {

TEST(TextTest, Utf8AndUtf16RoundTripWithReplacementsForMalformedInput) {
  // "é", a character beyond U+FFFF (a surrogate pair) and a lone continuation byte.
  const std::u16string units = Utf8ToUtf16("\xC3\xA9\xF0\x9F\x98\x80\x80");
  EXPECT_EQ(units, std::u16string(u"\u00E9\U0001F600\uFFFD"));
  EXPECT_EQ(Utf16ToUtf8(u"\u00E9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD") << "unpaired surrogate";
  EXPECT_EQ(Utf16Length("a\xF0\x9F\x98\x80"), 3u);
}

TEST(TextTest, Utf16BytesInEitherOrder) {
  const std::string text = "A\xE2\x82\xAC";  // "A€": 0x0041 0x20AC
  EXPECT_EQ(Utf16Bytes(text), std::string("A\0\xAC\x20", 4));
  EXPECT_EQ(Utf16Bytes(text, ByteOrder::kBigEndian), std::string("\0A\x20\xAC", 4));
  EXPECT_EQ(TextOfUtf16Bytes(Utf16Bytes(text)), text);
  EXPECT_EQ(TextOfUtf16Bytes(Utf16Bytes(text, ByteOrder::kBigEndian), ByteOrder::kBigEndian), text);
  // An odd last byte is no code unit.
  EXPECT_EQ(TextOfUtf16Bytes(std::string("A\0B", 3)), "A");
  EXPECT_EQ(Utf16Units(""), u"");
}

}  // namespace
}  // namespace support
