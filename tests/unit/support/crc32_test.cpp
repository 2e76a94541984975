#include "support/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "permission_manager/client_file_manager.h"
#include "permission_manager/file_manager_factory.h"
#include "platform/file_system.h"
#include "support/crc32_kernels.h"
#include "support/test_files.h"

namespace {

using support::CCrc32Static;

// Bit at a time, straight from the definition.
uint32_t ReferenceCrc32(const uint8_t* data, size_t length) {
  uint32_t reg = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    reg ^= data[i];
    for (int bit = 0; bit < 8; ++bit)
      reg = (reg >> 1) ^ ((reg & 1u) ? 0xEDB88320u : 0u);
  }
  return ~reg;
}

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
  const std::vector<uint8_t> bytes = RandomBytes(5000, 1);
  std::vector<size_t> lengths;
  for (size_t length = 0; length <= 300; ++length)
    lengths.push_back(length);
  for (const size_t length : {511, 512, 513, 1023, 1024, 1025, 4095, 4096, 4097, 4960}) {
    lengths.push_back(length);
  }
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
  for (const size_t split : {0, 1, 3, 15, 16, 17, 63, 64, 65, 1000, 2999, 3000}) {
    const uint32_t first = support::Crc32Update(0, bytes.data(), split);
    EXPECT_EQ(support::Crc32Update(first, bytes.data() + split, bytes.size() - split), whole)
        << "split at " << split;
  }
}

TEST(Crc32TextTest, WhiteSpaceIsSkippedWhereverItStands) {
  const uint8_t abc_units[] = {0x61, 0x00, 0x62, 0x00, 0x63, 0x00};
  ASSERT_EQ(ReferenceCrc32(abc_units, sizeof(abc_units)), 0xAD957AB0u);
  for (const std::u16string_view text : {u"abc", u" a b\r\nc\t", u"\t\ta\n b  c\r", u"abc\n"}) {
    uint32_t crc = 1;
    EXPECT_EQ(CCrc32Static::ComputeText(text, crc), 0u);
    EXPECT_EQ(crc, 0xAD957AB0u);
  }
  uint32_t crc = 1;
  EXPECT_EQ(CCrc32Static::ComputeText(std::u16string_view(u" \t\r\n"), crc), 0u);
  EXPECT_EQ(crc, 0u) << "nothing fed";
}

TEST(Crc32TextTest, FeedsBothBytesLowFirst) {
  // U+20AC and a surrogate pair: high bytes count, and other white space (U+00A0) is fed.
  const std::u16string text = u"\u20AC x\U0001F600\u00A0";
  const uint8_t expected_bytes[] = {0xAC, 0x20, 0x78, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0xA0, 0x00};
  uint32_t crc = 0;
  EXPECT_EQ(CCrc32Static::ComputeText(text, crc), 0u);
  EXPECT_EQ(crc, ReferenceCrc32(expected_bytes, sizeof(expected_bytes)));

  uint32_t from_utf8 = 0;
  EXPECT_EQ(CCrc32Static::ComputeText(std::string_view("\xE2\x82\xAC x\xF0\x9F\x98\x80\xC2\xA0"),
                                      from_utf8),
            0u);
  EXPECT_EQ(from_utf8, crc);
}

TEST(Crc32TextTest, LongTextMatchesReference) {
  // Longer than the internal byte buffer, so it is fed in several pieces.
  std::u16string text;
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 5000; ++i) {
    const char16_t unit = static_cast<char16_t>(0x41 + i % 50 + (i % 7 == 0 ? 0x400 : 0));
    text += unit;
    text += u' ';
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  uint32_t crc = 0;
  EXPECT_EQ(CCrc32Static::ComputeText(std::u16string_view(text), crc), 0u);
  EXPECT_EQ(crc, ReferenceCrc32(bytes.data(), bytes.size()));
}

// A manager serving bytes from memory, in pieces of at most `piece` bytes, that can throw.
class MemoryFileManager : public PermissionManager::IClientFileManager {
 public:
  std::vector<uint8_t> content;
  size_t piece = 4096;
  size_t throw_after_bytes = SIZE_MAX;
  bool open = false;
  uint32_t access = 0, disposition = 0, flags = 0;
  int close_calls = 0;

  bool OpenFile(const std::string&, uint32_t desired_access, uint32_t creation_disposition,
                uint32_t flags_and_attributes) override {
    access = desired_access, disposition = creation_disposition, flags = flags_and_attributes;
    open = true;
    position_ = 0;
    return true;
  }
  uint32_t ReadFile(void* buffer, uint32_t count) override {
    if (position_ >= throw_after_bytes)
      throw std::runtime_error("connection lost");
    const size_t n = std::min({static_cast<size_t>(count), piece, content.size() - position_});
    std::memcpy(buffer, content.data() + position_, n);
    position_ += n;
    return static_cast<uint32_t>(n);
  }
  bool CloseFile() override {
    ++close_calls;
    return std::exchange(open, false);
  }
  bool WriteFile(const void*, uint32_t) override { return false; }
  bool CreateDirectoryPath(const std::string&) override { return false; }
  bool CopyFile(const std::string&, const std::string&) override { return false; }
  bool MoveFile(const std::string&, const std::string&) override { return false; }
  bool DeleteFile(const std::string&) override { return false; }
  bool DeleteDirectoryTree(const std::string&) override { return true; }
  uint32_t GetFileAttributes(const std::string&) override { return 0; }
  bool SetFileAttributes(const std::string&, uint32_t) override { return false; }
  void SetFileTime(platform::FileTime, platform::FileTime, platform::FileTime) override {}
  bool WriteRegistryValue(const std::string&, const std::string&, const std::string&) override {
    return false;
  }
  std::string ReadRegistryValue(const std::string&, const std::string&) override { return {}; }
  bool RegisterServer(const std::string&) override { return false; }
  int32_t Unzip(const std::string&, const std::string&) override {
    return PermissionManager::kUnzipCannotOpen;
  }

 private:
  size_t position_ = 0;
};

TEST(Crc32FileTest, ReadsSequentiallyUntilAReadGivesNothing) {
  MemoryFileManager manager;
  manager.content = RandomBytes(10007, 3);
  manager.piece = 1000;  // Short reads must not end the file early.
  uint32_t crc = 0;
  EXPECT_EQ(CCrc32Static::ComputeFile(manager, "file.bin", crc), 0u);
  EXPECT_EQ(crc, ReferenceCrc32(manager.content.data(), manager.content.size()));
  EXPECT_EQ(manager.access, platform::kGenericRead);
  EXPECT_EQ(manager.disposition, platform::kOpenExisting);
  EXPECT_EQ(manager.flags, platform::kFileFlagSequentialScan);
  EXPECT_FALSE(manager.open);
}

TEST(Crc32FileTest, ThrowingReadGivesReadFailed) {
  MemoryFileManager manager;
  manager.content = RandomBytes(20000, 4);
  manager.throw_after_bytes = 8192;
  uint32_t crc = 0;
  EXPECT_EQ(CCrc32Static::ComputeFile(manager, "file.bin", crc), CCrc32Static::kReadFailed);
  EXPECT_EQ(manager.close_calls, 1);
}

// Real files through the standard manager.
class Crc32RealFileTest : public testing::Test {
 protected:
  Crc32RealFileTest() { file_managers_.SetPipeReachable(false); }

  test_support::ScopedTempFolder folder_;
  PermissionManager::FileManagerFactory file_managers_{0};
};

TEST_F(Crc32RealFileTest, EmptyFileGivesZero) {
  const std::string path = folder_.File("empty.bin");
  test_support::WriteWholeFile(path, "");
  uint32_t crc = 1;
  EXPECT_EQ(CCrc32Static::ComputeFile(file_managers_, path, crc), 0u);
  EXPECT_EQ(crc, 0u);
}

TEST_F(Crc32RealFileTest, MissingFileGivesFileNotFound) {
  uint32_t crc = 1;
  // ERROR_FILE_NOT_FOUND and ENOENT are both 2.
  EXPECT_EQ(CCrc32Static::ComputeFile(file_managers_, folder_.File("missing.bin"), crc), 2u);
  EXPECT_EQ(crc, 0u);
}

TEST_F(Crc32RealFileTest, FileCrcIsTheCrcOfItsBytes) {
  const std::vector<uint8_t> bytes = RandomBytes(3 * 65536 + 4097, 5);
  for (const size_t length :
       {1, 7, 4095, 4096, 4097, 8191, 8192, 12289, 65536, 200001, static_cast<int>(bytes.size())}) {
    const std::string path = folder_.File("data" + std::to_string(length) + ".bin");
    test_support::WriteWholeFile(path, std::string(bytes.begin(), bytes.begin() + length));
    uint32_t crc = 0;
    EXPECT_EQ(CCrc32Static::ComputeFile(file_managers_, path, crc), 0u);
    EXPECT_EQ(crc, ReferenceCrc32(bytes.data(), length)) << "length " << length;
  }
}

}  // namespace
