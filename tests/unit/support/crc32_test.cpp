/*
 * Checks the CRC-32 code against a slow bit-by-bit version written here and against fixed values.
 * Seeded random bytes run through Crc32Update and the kernels beneath it, whole, misaligned and
 * split in two; the text tests then compare ComputeText with the CRC of the bytes it is expected
 * to feed. Crc32Update takes and returns finished values, starting from 0, while the kernels work
 * on the raw register, so their calls here pass in all ones and invert the result.
 */
#include "support/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/crc32_kernels.h"

namespace {

using support::CCrc32Static;

// Bit at a time, straight from the definition.
uint32_t ReferenceCrc32(const uint8_t* data, size_t length) {
  // Starting with all ones and inverting at the end makes empty input give 0.
  uint32_t reg = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    reg ^= data[i];
    // Low bit first: the bit shifted out decides whether the reflected polynomial is applied.
    for (int bit = 0; bit < 8; ++bit)
      reg = (reg >> 1) ^ ((reg & 1u) ? 0xEDB88320u : 0u);
  }
  return ~reg;
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated.
std::vector<uint8_t> RandomBytes(size_t length, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(length);
  for (uint8_t& byte : bytes)
    byte = static_cast<uint8_t>(generator());
  return bytes;
}

TEST(Crc32UpdateTest, KnownValues) {
  EXPECT_EQ(support::Crc32Update(0, "", 0), 0u);
  EXPECT_EQ(support::Crc32Update(0, "123456789", 9), 0xCBF43926u);
  const std::vector<uint8_t> zeros(4096, 0);
  EXPECT_EQ(support::Crc32Update(0, zeros.data(), zeros.size()),
            ReferenceCrc32(zeros.data(), zeros.size()));
}

// Every kernel against the reference for lengths around the block sizes of the folding code
// (16, 64) and the slicing code (16), at every misalignment of a 16-byte load.
TEST(Crc32UpdateTest, KernelsMatchReferenceForAllLengthsAndAlignments) {
  // Large enough for the furthest read: offset 15 plus length 4960 ends at 4975.
  const std::vector<uint8_t> bytes = RandomBytes(5000, 1);
  std::vector<size_t> lengths;
  for (size_t length = 0; length <= 300; ++length)
    lengths.push_back(length);
  for (const size_t length : {511, 512, 513, 1023, 1024, 1025, 4095, 4096, 4097, 4960}) {
    lengths.push_back(length);
  }
  // On a processor without folding support, FoldUpdate is not called and this test says nothing
  // about it.
  const bool folding = support::crc32_internal::FoldingSupported();
  for (size_t offset = 0; offset < 16; ++offset) {
    for (const size_t length : lengths) {
      const uint8_t* data = bytes.data() + offset;
      const uint32_t expected = ReferenceCrc32(data, length);
      SCOPED_TRACE("offset " + std::to_string(offset) + " length " + std::to_string(length));
      ASSERT_EQ(support::Crc32Update(0, data, length), expected);
      ASSERT_EQ(~support::crc32_internal::SlicingUpdate(0xFFFFFFFFu, data, length), expected);
      if (folding) {
        ASSERT_EQ(~support::crc32_internal::FoldUpdate(0xFFFFFFFFu, data, length), expected);
      }
    }
  }
}

TEST(Crc32UpdateTest, ChainedCallsEqualOneCall) {
  const std::vector<uint8_t> bytes = RandomBytes(3000, 2);
  const uint32_t whole = ReferenceCrc32(bytes.data(), bytes.size());
  // 0 and 3000 leave one piece empty; the others fall on and beside block boundaries.
  for (const size_t split : {0, 1, 3, 15, 16, 17, 63, 64, 65, 1000, 2999, 3000}) {
    const uint32_t first = support::Crc32Update(0, bytes.data(), split);
    EXPECT_EQ(support::Crc32Update(first, bytes.data() + split, bytes.size() - split), whole)
        << "split at " << split;
  }
}

TEST(Crc32TextTest, WhiteSpaceIsSkippedWhereverItStands) {
  const uint8_t abc_units[] = {0x61, 0x00, 0x62, 0x00, 0x63, 0x00};
  // Ties the reference itself to a fixed value before the texts are compared with it.
  ASSERT_EQ(ReferenceCrc32(abc_units, sizeof(abc_units)), 0xAD957AB0u);
  for (const std::u16string_view text : {u"abc", u" a b\r\nc\t", u"\t\ta\n b  c\r", u"abc\n"}) {
    EXPECT_EQ(CCrc32Static::ComputeText(text), 0xAD957AB0u);
  }
  EXPECT_EQ(CCrc32Static::ComputeText(std::u16string_view(u" \t\r\n")), 0u) << "nothing fed";
}

TEST(Crc32TextTest, FeedsBothBytesLowFirst) {
  // U+20AC and a surrogate pair: high bytes count, and other white space (U+00A0) is fed.
  const std::u16string text = u"\u20AC x\U0001F600\u00A0";
  // The space is dropped, and U+1F600 becomes the units D83D DE00, fed as 3D D8 00 DE.
  const uint8_t expected_bytes[] = {0xAC, 0x20, 0x78, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0xA0, 0x00};
  const uint32_t crc = CCrc32Static::ComputeText(text);
  EXPECT_EQ(crc, ReferenceCrc32(expected_bytes, sizeof(expected_bytes)));
  EXPECT_EQ(CCrc32Static::ComputeText(std::string_view("\xE2\x82\xAC x\xF0\x9F\x98\x80\xC2\xA0")),
            crc);
}

TEST(Crc32TextTest, LongTextMatchesReference) {
  // Longer than the internal byte buffer, so it is fed in several pieces.
  std::u16string text;
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 5000; ++i) {
    // Units run from 0x41 to 0x72, with 0x400 added at each seventh, so both zero and nonzero high
    // bytes occur: i = 0 gives 0x441, fed as 41 04. None is white space, so only the added blanks
    // are dropped.
    const char16_t unit = static_cast<char16_t>(0x41 + i % 50 + (i % 7 == 0 ? 0x400 : 0));
    text += unit;
    text += u' ';
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  EXPECT_EQ(CCrc32Static::ComputeText(std::u16string_view(text)),
            ReferenceCrc32(bytes.data(), bytes.size()));
}

}  // namespace
