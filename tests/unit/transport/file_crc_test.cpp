/*
 * Checks ComputeFileCrc from two sides: against a manager that serves bytes from memory, and
 * against real files read through the standard manager. The first side controls what a disk does
 * not, such as short reads and a read that throws, and records how the file was opened and whether
 * it was closed. The second covers empty, missing and variously sized files. In both, the expected
 * CRC comes from one pass over the same bytes, so the reading in pieces is what is under test.
 */
#include "transport/file_crc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "permission_manager/client_file_manager.h"
#include "permission_manager/standard_file_management.h"
#include "platform/file_system.h"
#include "support/crc32.h"
#include "support/test_files.h"

namespace transport {
namespace {

// The fixed seed makes each run produce the same bytes, so a failure can be repeated. The cast
// keeps the low eight bits of each generated number.
std::vector<uint8_t> RandomBytes(size_t length, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(length);
  for (uint8_t& byte : bytes)
    byte = static_cast<uint8_t>(generator());
  return bytes;
}

// The CRC of the bytes as one piece (support's own tests hold it against the definition).
uint32_t Crc(const std::vector<uint8_t>& bytes, size_t length) {
  return support::Crc32Update(0, bytes.data(), length);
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
    // The path is ignored. The other arguments are kept for the test to inspect, and the position
    // goes back to the start, so one manager can be read again.
    access = desired_access, disposition = creation_disposition, flags = flags_and_attributes;
    open = true;
    position_ = 0;
    return true;
  }
  uint32_t ReadFile(void* buffer, uint32_t count) override {
    // The position is tested before the copy, so a read that crosses the threshold still succeeds
    // and the next one throws. With 8192 and pieces of 4096, the reads at 0 and 4096 succeed and
    // the one at 8192 throws.
    if (position_ >= throw_after_bytes)
      throw std::runtime_error("connection lost");
    // The smallest of the three wins: what was asked for, the piece size, or what is left. At the
    // end nothing is left and the read returns 0, which is how the caller learns that the file is
    // over.
    const size_t n = std::min({static_cast<size_t>(count), piece, content.size() - position_});
    std::memcpy(buffer, content.data() + position_, n);
    position_ += n;
    return static_cast<uint32_t>(n);
  }
  bool CloseFile() override {
    ++close_calls;
    // Returns the earlier state, so closing a file that is not open reports false.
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

TEST(FileCrcTest, ReadsSequentiallyUntilAReadGivesNothing) {
  MemoryFileManager manager;
  // Asked for at least 1000 bytes at a time, the manager gives ten full pieces, one of 7 bytes,
  // and then 0.
  manager.content = RandomBytes(10007, 3);
  manager.piece = 1000;  // Short reads must not end the file early.
  const FileCrc result = ComputeFileCrc(manager, "file.bin");
  EXPECT_EQ(result.error, 0u);
  EXPECT_EQ(result.crc, Crc(manager.content, manager.content.size()));
  EXPECT_EQ(manager.access, platform::kGenericRead);
  EXPECT_EQ(manager.disposition, platform::kOpenExisting);
  EXPECT_EQ(manager.flags, platform::kFileFlagSequentialScan);
  EXPECT_FALSE(manager.open);
}

TEST(FileCrcTest, AThrowingManagerIsNotCaughtHere) {
  // Managers report by results; anything else goes to the client's one catch at the top.
  MemoryFileManager manager;
  manager.content = RandomBytes(20000, 4);
  // Well below the 20000 bytes of content, so the throw comes before the end of the file could
  // finish the loop.
  manager.throw_after_bytes = 8192;
  EXPECT_THROW((void)ComputeFileCrc(manager, "file.bin"), std::runtime_error);
}

// Real files through the standard manager.
class FileCrcRealFileTest : public testing::Test {
 protected:
  test_support::ScopedTempFolder folder_;
  PermissionManager::StandardFileManagement manager_;
};

TEST_F(FileCrcRealFileTest, EmptyFileGivesZero) {
  const std::string path = folder_.File("empty.bin");
  test_support::WriteWholeFile(path, "");
  const FileCrc result = ComputeFileCrc(manager_, path);
  EXPECT_EQ(result.error, 0u);
  // The CRC of no bytes is 0, the same value a missing file gives below; only error tells the two
  // apart.
  EXPECT_EQ(result.crc, 0u);
}

TEST_F(FileCrcRealFileTest, MissingFileGivesFileNotFound) {
  const FileCrc result = ComputeFileCrc(manager_, folder_.File("missing.bin"));
  // ERROR_FILE_NOT_FOUND and ENOENT are both 2.
  EXPECT_EQ(result.error, 2u);
  EXPECT_EQ(result.crc, 0u);
}

TEST_F(FileCrcRealFileTest, FileCrcIsTheCrcOfItsBytes) {
  const std::vector<uint8_t> bytes = RandomBytes(3 * 65536 + 4097, 5);
  // The lengths sit on and beside multiples of 4096, where a lost or repeated block edge would
  // show, with a few larger odd ones. The last is the whole buffer, 200705 bytes, cast because a
  // braced list needs one element type.
  for (const size_t length :
       {1, 7, 4095, 4096, 4097, 8191, 8192, 12289, 65536, 200001, static_cast<int>(bytes.size())}) {
    const std::string path = folder_.File("data" + std::to_string(length) + ".bin");
    test_support::WriteWholeFile(path, std::string(bytes.begin(), bytes.begin() + length));
    const FileCrc result = ComputeFileCrc(manager_, path);
    EXPECT_EQ(result.error, 0u);
    EXPECT_EQ(result.crc, Crc(bytes, length)) << "length " << length;
  }
}

}  // namespace
}  // namespace transport
