// Numbers, flags and MS-DOS times as update descriptions write them.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "items/dos_date_time.h"
#include "items/item_text.h"

namespace items {
namespace {

TEST(ItemText, ConversionsTakeTheLongestValidPrefix) {
  struct Case {
    std::string text;
    int32_t decimal;
    uint32_t hex;
  };
  const std::vector<Case> cases = {
      {"", 0, 0},
      {"abc", 0, 0xABC},
      {"24", 24, 0x24},
      {" 12x", 12, 0x12},
      {"-5", -5, 0},
      {"0x1F", 0, 0x1F},
      {"0X", 0, 0},
      {"99999999999", 2147483647, 0xFFFFFFFF},
      {"-99999999999", -2147483647 - 1, 0},
      {"FFFFFFFF", 0, 0xFFFFFFFF},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    EXPECT_EQ(ParseDecimalPrefix(test.text), test.decimal);
    EXPECT_EQ(ParseHexPrefix(test.text), test.hex);
  }
  EXPECT_TRUE(IsTrueFlag("tRuE"));
  EXPECT_FALSE(IsTrueFlag("1"));
  EXPECT_FALSE(IsTrueFlag("True "));
}

TEST(DosDateTime, ConvertsBothWaysWithoutTimeZone) {
  // 2006-03-07 09:05:02 UTC.
  EXPECT_EQ(DosDateTimeToFileTime(0x346748A1), 127861959020000000ull);
  EXPECT_EQ(FileTimeToDosDateTime(127861959020000000ull), 0x346748A1u);
  // Odd seconds and fractions round down to the even second.
  EXPECT_EQ(FileTimeToDosDateTime(127861959055000000ull), 0x346748A2u);
  // 1980-01-01 00:00:00, the format's first moment, and the second before it.
  EXPECT_EQ(DosDateTimeToFileTime(0x00210000), 119600064000000000ull);
  EXPECT_EQ(FileTimeToDosDateTime(119600064000000000ull), 0x00210000u);
  EXPECT_EQ(FileTimeToDosDateTime(119600063990000000ull), std::nullopt);
  // 2000-02-29, a leap day.
  EXPECT_EQ(FileTimeToDosDateTime(DosDateTimeToFileTime(0x285D0000)), 0x285D0000u);
  // Month 13 of 2005 is January 2006.
  EXPECT_EQ(DosDateTimeToFileTime((25u << 25) | (13u << 21) | (1u << 16)),
            DosDateTimeToFileTime((26u << 25) | (1u << 21) | (1u << 16)));
}

}  // namespace
}  // namespace items
