#include "config/record_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/record_slot.h"

namespace {

using ::testing::HasSubstr;

constexpr size_t kTextArea = platform::kRecordSlotSize - platform::kRecordSlotMarkerLength;

std::string EmptySlot() {
  return std::string(kTextArea, '\0') + std::string(platform::kRecordSlotMarker);
}

std::string FakeElf(const std::string& body) {
  return std::string(
             "\x7f"
             "ELF",
             4) +
         body;
}

// A DOS header whose e_lfanew points at "PE\0\0" right after it.
std::string FakePe(const std::string& body, bool valid_header = true) {
  std::string image(0x40, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  const uint32_t pe_offset = 0x40;
  std::memcpy(image.data() + 0x3C, &pe_offset, 4);
  image += valid_header ? std::string("PE\0\0", 4) : std::string("NE\0\0", 4);
  return image + body;
}

TEST(FindRecordSlot, FindsTheOneSlotInElfAndPe) {
  for (const std::string& image :
       {FakeElf("abc" + EmptySlot() + "xyz"), FakePe("abc" + EmptySlot() + "xyz")}) {
    const config::SlotSearch search = config::FindRecordSlot(image);
    ASSERT_TRUE(search.found) << search.error;
    EXPECT_EQ(image.substr(search.location.offset, platform::kRecordSlotSize), EmptySlot());
  }
  EXPECT_EQ(config::FindRecordSlot(FakePe(EmptySlot())).location.kind, config::ImageKind::kPe);
  EXPECT_EQ(config::FindRecordSlot(FakeElf(EmptySlot())).location.kind, config::ImageKind::kElf);
}

TEST(FindRecordSlot, RefusesWhatItCannotEmbedInto) {
  const struct {
    const char* what;
    std::string image;
    const char* error;
  } cases[] = {
      {"text file", "hello" + EmptySlot(), "neither ELF nor PE"},
      {"MZ without PE header", FakePe(EmptySlot(), false), "neither ELF nor PE"},
      {"MZ cut short", "MZ" + std::string(10, '\0'), "neither ELF nor PE"},
      {"no slot", FakeElf(std::string(9000, 'a')), "no configuration record slot"},
      {"two slots", FakeElf(EmptySlot() + EmptySlot()), "more than one"},
      {"slot cut short", FakeElf(std::string(platform::kRecordSlotMarker)), "cut short"},
  };
  for (const auto& c : cases) {
    const config::SlotSearch search = config::FindRecordSlot(c.image);
    EXPECT_FALSE(search.found) << c.what;
    EXPECT_THAT(search.error, HasSubstr(c.error)) << c.what;
  }
}

TEST(SlotText, WritesTextZeroAndFillAndKeepsTheMarker) {
  std::string image = FakeElf("head" + EmptySlot() + "tail");
  const config::SlotSearch search = config::FindRecordSlot(image);
  ASSERT_TRUE(search.found);
  ASSERT_TRUE(config::WriteSlotText(image, search.location, std::string(100, 'L')));
  ASSERT_TRUE(config::WriteSlotText(image, search.location, "short"));
  EXPECT_EQ(config::ReadSlotText(image, search.location), "short");
  EXPECT_EQ(image, FakeElf("head" + std::string("short") + std::string(kTextArea - 5, '\0') +
                           std::string(platform::kRecordSlotMarker) + "tail"));

  const std::string largest(platform::kRecordSlotTextCapacity, 'A');
  ASSERT_TRUE(config::WriteSlotText(image, search.location, largest));
  EXPECT_EQ(config::ReadSlotText(image, search.location), largest);
  EXPECT_FALSE(config::WriteSlotText(image, search.location, largest + "A"));
  EXPECT_EQ(config::ReadSlotText(image, search.location), largest);
}

}  // namespace
