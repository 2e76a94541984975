/*
 * Checks how a configuration slot is found inside an executable image and how its text is
 * rewritten in place. The helpers build the smallest ELF and PE images that the search accepts,
 * plus damaged variants. FindRecordSlot yields a location, which WriteSlotText and ReadSlotText
 * then use on the same image; writing must leave the surrounding bytes and the marker alone, so
 * the image stays searchable.
 */
#include "config/record_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/record_slot.h"

namespace {

using ::testing::HasSubstr;

// The marker closes the slot; the bytes ahead of it hold the text.
constexpr size_t kTextArea = platform::kRecordSlotSize - platform::kRecordSlotMarkerLength;

std::string EmptySlot() {
  return std::string(kTextArea, '\0') + std::string(platform::kRecordSlotMarker);
}

// A 64-bit ELF header without program or section tables, then the body.
std::string FakeElf(const std::string& body) {
  // Zeros leave the table offsets and counts at none. The fifth byte, 2, is the ELF class for
  // 64-bit; the literal is split because the E would otherwise be read as part of the hex escape.
  std::string header(64, '\0');
  header.replace(0, 5,
                 "\x7f"
                 "ELF\x02");
  return header + body;
}

// The same with a section table of one section whose bytes run `past_end` beyond the file.
std::string ElfWithSectionPastItsEnd(const std::string& body, uint64_t past_end) {
  std::string image = FakeElf(body);
  const uint64_t table = image.size();
  std::string section(64, '\0');
  const uint64_t offset = 0;
  // The section starts at 0 and covers the body, this table entry and past_end more bytes: 0 ends
  // exactly at the end of the file, 1 lies one byte beyond it.
  const uint64_t size = table + section.size() + past_end;
  std::memcpy(section.data() + 0x18, &offset, 8);
  std::memcpy(section.data() + 0x20, &size, 8);
  const uint16_t entry_size = 64;
  const uint16_t count = 1;
  // Header fields e_shoff, e_shentsize and e_shnum. The table is appended after the body, so its
  // offset is the image size before appending.
  std::memcpy(image.data() + 0x28, &table, 8);
  std::memcpy(image.data() + 0x3A, &entry_size, 2);
  std::memcpy(image.data() + 0x3C, &count, 2);
  return image + section;
}

// A DOS header whose e_lfanew points at "PE\0\0" right after it, and a file header without
// sections.
std::string FakePe(const std::string& body, bool valid_header = true) {
  std::string image(0x40, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  const uint32_t pe_offset = 0x40;
  std::memcpy(image.data() + 0x3C, &pe_offset, 4);
  // The explicit length keeps the two zero bytes, which a plain literal would lose.
  image += valid_header ? std::string("PE\0\0", 4) : std::string("NE\0\0", 4);
  return image + std::string(20, '\0') + body;
}

TEST(FindRecordSlot, FindsTheOneSlotInElfAndPe) {
  for (const std::string& image :
       {FakeElf("abc" + EmptySlot() + "xyz"), FakePe("abc" + EmptySlot() + "xyz"),
        ElfWithSectionPastItsEnd(EmptySlot(), 0)}) {
    const config::SlotSearch search = config::FindRecordSlot(image);
    ASSERT_TRUE(search.found) << search.error;
    // The offset is that of the slot's first text byte, not of the marker: 64 + 3 = 67 for the
    // first image.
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
      {"32-bit ELF",
       "\x7f"
       "ELF\x01" +
           std::string(60, '\0') + EmptySlot(),
       "not a complete"},
      {"ELF header cut short",
       "\x7f"
       "ELF\x02" +
           std::string(20, '\0'),
       "not a complete"},
      {"ELF section past the end", ElfWithSectionPastItsEnd(EmptySlot(), 1), "not a complete"},
      {"PE file header cut short", FakePe("").substr(0, 0x50), "not a complete"},
  };
  // The slot cut short has only the 64 header bytes ahead of its marker, fewer than a text area.
  // The cut PE keeps 0x50 of 0x58 bytes, so its signature is whole and its file header is not.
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
  // The long text goes first so that the short one has something to clear.
  ASSERT_TRUE(config::WriteSlotText(image, search.location, std::string(100, 'L')));
  ASSERT_TRUE(config::WriteSlotText(image, search.location, "short"));
  EXPECT_EQ(config::ReadSlotText(image, search.location), "short");
  // Comparing the full image also proves that its size, the marker and the neighbouring bytes did
  // not change.
  EXPECT_EQ(image, FakeElf("head" + std::string("short") + std::string(kTextArea - 5, '\0') +
                           std::string(platform::kRecordSlotMarker) + "tail"));

  const std::string largest(platform::kRecordSlotTextCapacity, 'A');
  ASSERT_TRUE(config::WriteSlotText(image, search.location, largest));
  EXPECT_EQ(config::ReadSlotText(image, search.location), largest);
  // One byte over capacity is refused, and the next line shows that the earlier text is still
  // there.
  EXPECT_FALSE(config::WriteSlotText(image, search.location, largest + "A"));
  EXPECT_EQ(config::ReadSlotText(image, search.location), largest);
}

}  // namespace
