#include "items/version_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/executable_version.h"
#include "support/test_files.h"
#include "unit/items/version_images.h"

namespace {

using items_test::BuildElfImage;
using items_test::BuildPeImage;
using items_test::PeImage;
using items_test::PeKind;
using items_test::Put16;
using items_test::Put32;
using items_test::Put64;
using items_test::VersionInfoBlock;

bool OnWindows() {
  return platform::PreferredSeparator() == '\\';
}

// The version text the built clients must report for the project version.
std::string ProjectVersionText() {
  const std::string major_minor =
      std::to_string(VELLORO_VERSION_MAJOR) + "." + std::to_string(VELLORO_VERSION_MINOR);
  if (VELLORO_VERSION_PATCH == 0 && VELLORO_VERSION_BUILD == 0)
    return major_minor;
  return major_minor + "." + std::to_string(VELLORO_VERSION_PATCH) + "." +
         std::to_string(VELLORO_VERSION_BUILD);
}

std::optional<support::FixedFileVersion> ParseBytes(const std::string& bytes) {
  return support::ReadFileVersion(support::MemoryByteSource(bytes));
}

TEST(CompareVersions, OrdersAndValidatesVersionTexts) {
  struct Case {
    const char* a;
    const char* b;
    int32_t expected;
  };
  const Case cases[] = {
      {"1.2.3.4", "1.2.3.4", 0},
      {"1.2", "1.2.0.0", 0},
      {"2.0", "2.0.0.0", 0},
      {"1..2", "1.2", 0},
      {".1.2.", "1.2", 0},
      {"01.002", "1.2", 0},
      {"1.2.3.5", "1.2.3.4", 1},
      {"1.2.3.4", "1.2.3.5", -1},
      {"2", "1.9.9.9", 1},
      {"1.10", "1.9", 1},
      {"1.2.0.1", "1.2", 1},
      {"1.2", "1.2.0.1", -1},
      {"2147483647", "2147483646", 1},
      // Digits beyond the 32-bit range saturate rather than wrap around.
      {"4294967296", "1", 1},
      {"1.2.3.4.5", "1.2", -21},
      {"1.2", "1.2.3.4.5", -22},
      {"1.2a", "1.2", -21},
      {"1.2", "v1.2", -22},
      {"-1", "1", -21},
      {"+1", "1", -21},
      {" 1.2", "1.2", -21},
      {"", "1", -21},
      {"1", "", -22},
      {"...", "1", -21},
      {"x", "y", -21},  // a is examined first
  };
  for (const Case& c : cases) {
    EXPECT_EQ(items::CompareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  }
}

class FileVersionFiles : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder_.File(name);
    test_support::WriteWholeFile(path, bytes);
    return path;
  }
  test_support::ScopedTempFolder folder_;
};

TEST_F(FileVersionFiles, FormatsTheFixedFileVersionOfAPeImage) {
  struct Case {
    uint32_t ms;
    uint32_t ls;
    const char* expected;
  };
  const Case cases[] = {
      {0x00010002, 0x00030004, "1.2.3.4"}, {0x00010002, 0x00000000, "1.2"},
      {0x00000000, 0x00050000, "0.0.5.0"}, {0xFFFFFFFF, 0xFFFFFFFF, "65535.65535.65535.65535"},
      {0x00000000, 0x00000000, ""},
  };
  for (const PeKind kind : {PeKind::kPe32, PeKind::kPe32Plus}) {
    for (const Case& c : cases) {
      const std::string path =
          Write("fixture.dll", BuildPeImage(kind, VersionInfoBlock(c.ms, c.ls)).bytes);
      EXPECT_EQ(items::GetFileVersionString(path), c.expected)
          << (kind == PeKind::kPe32 ? "PE32 " : "PE32+ ") << std::hex << c.ms << " " << c.ls;
    }
  }
}

// Cut inside the headers or the resource tree: Wine's version calls read a version block cut
// short by the end of the file as if zeros followed, so cuts inside the block are left to the
// byte-level tests below.
TEST_F(FileVersionFiles, FilesWithoutReadableVersionGiveEmptyText) {
  const PeImage image = BuildPeImage(PeKind::kPe32Plus, VersionInfoBlock(0x00010002, 0x00030004));
  std::string unsigned_block = image.bytes;
  Put32(unsigned_block, image.at.block + 40, 0xFEEF04BC);

  EXPECT_EQ(items::GetFileVersionString(Write("text.txt", "MZ is not a program\r\n")), "");
  EXPECT_EQ(items::GetFileVersionString(Write("empty.dll", "")), "");
  EXPECT_EQ(items::GetFileVersionString(Write("cut.dll", image.bytes.substr(0, 0x100))), "");
  EXPECT_EQ(items::GetFileVersionString(
                Write("cut_tree.dll", image.bytes.substr(0, image.at.resources + 0x20))),
            "");
  EXPECT_EQ(items::GetFileVersionString(Write("unsigned.dll", unsigned_block)), "");
  EXPECT_EQ(items::GetFileVersionString(folder_.File("missing.dll")), "");
  EXPECT_EQ(items::GetFileVersionString(folder_.path()), "");
}

TEST(PeVersionResource, TakesTheFirstNameAndItsFirstLanguage) {
  const PeImage image = BuildPeImage(
      PeKind::kPe32Plus,
      {{1, {{0x407, VersionInfoBlock(0x00010000, 1)}, {0x409, VersionInfoBlock(0x00010000, 2)}}},
       {2, {{0x409, VersionInfoBlock(0x00010000, 3)}}}});
  const auto version = ParseBytes(image.bytes);
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(version->ls, 1u);
}

// Every structure on the way to the version block is checked against the bytes at hand.
TEST(PeVersionResource, MalformedImagesGiveNoVersion) {
  const PeImage image = BuildPeImage(PeKind::kPe32Plus, VersionInfoBlock(0x00010002, 0x00030004));
  const auto& at = image.at;
  ASSERT_TRUE(ParseBytes(image.bytes).has_value());

  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  };
  const std::vector<Case> cases = {
      {"no MZ", [](std::string& b) { b[0] = 'X'; }},
      {"e_lfanew past the end", [](std::string& b) { Put32(b, 0x3C, 0xFFFFFFF0); }},
      {"no PE signature", [&](std::string& b) { b[at.nt_headers + 1] = 'F'; }},
      {"unknown optional header", [&](std::string& b) { Put16(b, at.optional_header, 0x30B); }},
      {"optional header too short for the resource entry",
       [&](std::string& b) { Put16(b, at.nt_headers + 4 + 16, 100); }},
      {"no resource directory entry",
       [&](std::string& b) { Put32(b, at.optional_header + 108, 2); }},
      {"resource directory outside every section",
       [&](std::string& b) { Put32(b, at.optional_header + 112 + 16, 0x9000); }},
      {"section table past the end", [&](std::string& b) { Put16(b, at.nt_headers + 6, 0xFFFF); }},
      {"section data past the end",
       [&](std::string& b) { Put32(b, at.section_table + 20, 0x7FFF0000); }},
      {"section too small for the block",
       [&](std::string& b) { Put32(b, at.section_table + 8, 0x60); }},
      {"no type 16", [&](std::string& b) { Put32(b, at.resources + 16, 6); }},
      {"entry counts past the section",
       [&](std::string& b) { Put16(b, at.name_directory + 14, 0xFFFF); }},
      {"name without subdirectory", [&](std::string& b) { Put32(b, at.resources + 20, 0x18); }},
      {"language is a subdirectory",
       [&](std::string& b) { Put32(b, at.language_directory + 20, 0x80000048); }},
      {"data RVA outside every section", [&](std::string& b) { Put32(b, at.data_entry, 0x5000); }},
      {"data size past the section",
       [&](std::string& b) { Put32(b, at.data_entry + 4, 0x10000000); }},
      {"block longer than the data", [&](std::string& b) { Put16(b, at.block, 200); }},
      {"block too short for its value", [&](std::string& b) { Put16(b, at.block, 80); }},
      {"value too short", [&](std::string& b) { Put16(b, at.block + 2, 0); }},
      {"wrong key", [&](std::string& b) { b[at.block + 6] = 'W'; }},
      {"wrong signature", [&](std::string& b) { Put32(b, at.block + 40, 0); }},
  };
  for (const Case& c : cases) {
    std::string bytes = image.bytes;
    c.damage(bytes);
    EXPECT_FALSE(ParseBytes(bytes).has_value()) << c.name;
  }
  // Cut anywhere before the end of the block.
  for (size_t size = 0; size < at.block + 92; size += 7) {
    EXPECT_FALSE(ParseBytes(image.bytes.substr(0, size)).has_value()) << "cut at " << size;
  }
}

TEST(ElfVersionSection, ReadsTheBlockOfTheNamedSection) {
  const std::string block = VersionInfoBlock(0x00020001, 0x00000007);
  const auto good = ParseBytes(BuildElfImage(block, ".velloro.version").bytes);
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(good->ms, 0x00020001u);
  EXPECT_EQ(good->ls, 0x00000007u);

  // Counts too large for the file header live in the first section header.
  auto escaped = BuildElfImage(block, ".velloro.version");
  const size_t first = escaped.at.section_headers;
  Put16(escaped.bytes, 0x3C, 0);
  Put16(escaped.bytes, 0x3E, 0xFFFF);
  Put64(escaped.bytes, first + 32, 3);
  Put32(escaped.bytes, first + 40, 2);
  EXPECT_TRUE(ParseBytes(escaped.bytes).has_value());
}

TEST(ElfVersionSection, MalformedFilesGiveNoVersion) {
  const auto image = BuildElfImage(VersionInfoBlock(0x00020001, 0), ".velloro.version");
  const size_t version_header = image.at.section_headers + 64;
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  };
  const std::vector<Case> cases = {
      {"32-bit", [](std::string& b) { b[4] = 1; }},
      {"big-endian", [](std::string& b) { b[5] = 2; }},
      {"section headers past the end", [](std::string& b) { Put16(b, 0x3C, 0x4000); }},
      {"small section headers", [](std::string& b) { Put16(b, 0x3A, 40); }},
      {"names index out of range", [](std::string& b) { Put16(b, 0x3E, 9); }},
      {"name past the name table", [&](std::string& b) { Put32(b, version_header, 0x7FFFFFFF); }},
      {"no file data", [&](std::string& b) { Put32(b, version_header + 4, 8); }},
      {"data past the end", [&](std::string& b) { Put64(b, version_header + 24, ~0ull - 8); }},
      {"block cut by the section size", [&](std::string& b) { Put64(b, version_header + 32, 60); }},
  };
  for (const Case& c : cases) {
    std::string bytes = image.bytes;
    c.damage(bytes);
    EXPECT_FALSE(ParseBytes(bytes).has_value()) << c.name;
  }
  EXPECT_FALSE(ParseBytes(BuildElfImage(VersionInfoBlock(1, 0), ".velloro.versio").bytes));
  EXPECT_FALSE(ParseBytes(BuildElfImage(VersionInfoBlock(1, 0), ".velloro.version2").bytes));
}

TEST(BuiltClient, ReportsTheProjectVersion) {
  // Windows reads its own client through the system; Linux reads the ELF version section.
  const std::string client =
      test_support::ProgramPath(test_support::BuildFolder(), "velloro-client");
  EXPECT_EQ(items::GetFileVersionString(client), ProjectVersionText());
}

TEST(BuiltClient, LinuxReaderAgreesWithWindowsOnTheWindowsClient) {
  if (OnWindows())
    GTEST_SKIP() << "the Windows build reads its client through the system";
  const std::filesystem::path client =
      std::filesystem::path(test_support::BuildFolder()).parent_path() / "windows" /
      "velloro-client.exe";
  if (!std::filesystem::exists(client))
    GTEST_SKIP() << "no Windows build at " << client;
  EXPECT_EQ(items::GetFileVersionString(client.string()), ProjectVersionText());
}

}  // namespace
