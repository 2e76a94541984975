// The zip extractor's own parts: which names it takes, names in the code page, the variant
// that drops folder names, the default target folder, and reading MS-DOS times.

#include "archive/zip_extractor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/code_page.h"
#include "platform/file_system.h"
#include "platform/file_times.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "support/text.h"
#include "support/zip_writer.h"

namespace {

using archive::ZipExtractor;
using test_support::DosDateTime;
using test_support::JoinPath;
using test_support::ReadWholeFile;
using test_support::WriteWholeFile;
using test_support::ZipEntry;

// By a UTF-8 path on every target.
std::string ReadUtf8Path(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

ZipEntry File(const std::string& name, const std::string& data, uint16_t flags = 0) {
  ZipEntry entry = test_support::ZipFile(name, data);
  entry.flags = flags;
  return entry;
}

TEST(ZipEntryNames, WhichNamesStayInsideTheTarget) {
  for (const char* name : {"a.txt", "bin\\a.dll", "a\\.\\b", ".hidden", "a..b", "x\\..y\\z",
                           "console.txt", "com10", "lpt", "nul_file", "dir\\"}) {
    EXPECT_TRUE(archive::IsSafeZipEntryName(name)) << name;
  }
  for (const char* name : {"",         "\\a",    "/a",       "\\\\server\\share\\a",
                           "C:a",      "C:\\a",  "..",       "a\\..",
                           "a\\..\\b", "a/../b", "...\\a",   ". .\\a",
                           "a\\.. ",   "NUL",    "nul.txt",  "a\\Con",
                           "aux .txt", "COM1",   "lpt9.log", "CONOUT$"}) {
    EXPECT_FALSE(archive::IsSafeZipEntryName(name)) << name;
  }
}

class ZipExtractorTest : public testing::Test {
 protected:
  bool Open(const std::vector<ZipEntry>& entries) {
    extractor_.Close();  // Windows shares an open archive for reading only
    WriteWholeFile(archive_, test_support::ZipArchive(entries));
    return extractor_.Open(archive_);
  }

  test_support::ScopedTempFolder folder_;
  const std::string archive_ = folder_.File("bundle.v2.zip");
  ZipExtractor extractor_;
};

TEST_F(ZipExtractorTest, NamesAreUtf8WhenFlaggedElseInTheCodePage) {
  // "café" in Latin-1 and in UTF-8, and a flagged name that is no UTF-8 at all.
  ASSERT_TRUE(Open({File("caf\xE9.txt", "ansi"),
                    File("caf\xC3\xA9-utf8.txt", "utf-8", test_support::kZipUtf8Name),
                    File("bad\xE9.txt", "never", test_support::kZipUtf8Name)}));
  ASSERT_EQ(extractor_.GoToFirst(), archive::ZipMove::kEntry);
  const std::string ansi = platform::AnsiToUtf8("caf\xE9.txt");
  // A UTF-8 code page (Linux here) cannot hold the Latin-1 byte: that entry fails.
  const bool representable = ansi == support::Utf16ToUtf8(support::Utf8ToUtf16(ansi));
  const std::optional<archive::ZipEntryInfo> first = extractor_.GetCurrentInfo();
  EXPECT_EQ(first.has_value(), representable);
  if (first) {
    EXPECT_EQ(first->name, ansi);
  }
  ASSERT_EQ(extractor_.GoToNext(), archive::ZipMove::kEntry);
  EXPECT_TRUE(extractor_.ExtractCurrent(folder_.path(), false));
  EXPECT_EQ(ReadUtf8Path(folder_.File("caf\xC3\xA9-utf8.txt")), "utf-8");
  ASSERT_EQ(extractor_.GoToNext(), archive::ZipMove::kEntry);
  EXPECT_FALSE(extractor_.GetCurrentInfo().has_value());
  EXPECT_FALSE(extractor_.ExtractCurrent(folder_.path(), false));
  EXPECT_EQ(extractor_.GoToNext(), archive::ZipMove::kEnd);
}

TEST_F(ZipExtractorTest, IgnoringFolderNamesPutsEveryFileInTheTargetItself) {
  ASSERT_TRUE(Open(
      {test_support::ZipFolder("bin/"), File("bin/a.dll", "A"), File("doc/x/readme.txt", "R")}));
  const std::string target = folder_.File("flat");
  EXPECT_TRUE(extractor_.ExtractAll(target, true));
  EXPECT_EQ(ReadWholeFile(JoinPath(target, "a.dll")), "A");
  EXPECT_EQ(ReadWholeFile(JoinPath(target, "readme.txt")), "R");
  EXPECT_EQ(platform::LookUpPath(JoinPath(target, "bin")), platform::PathKind::kMissing);
}

TEST_F(ZipExtractorTest, WithoutAFolderTheArchivesOwnPathWithoutExtensionIsTheTarget) {
  ASSERT_TRUE(Open({File("a.txt", "A")}));
  EXPECT_EQ(extractor_.BasePath(), folder_.File("bundle.v2"));
  ASSERT_EQ(extractor_.GoToFirst(), archive::ZipMove::kEntry);
  EXPECT_TRUE(extractor_.ExtractCurrent("", false));
  EXPECT_EQ(ReadWholeFile(JoinPath(folder_.File("bundle.v2"), "a.txt")), "A");

  // Only the file name's extension goes, never a dotted folder's name.
  const std::string dotted = folder_.File("release.1");
  ASSERT_EQ(platform::MakeDirectory(dotted), platform::MakeDirectoryResult::kCreated);
  WriteWholeFile(JoinPath(dotted, "bundle"), test_support::ZipArchive({File("a.txt", "A")}));
  ASSERT_TRUE(extractor_.Open(JoinPath(dotted, "bundle")));
  EXPECT_EQ(extractor_.BasePath(), JoinPath(dotted, "bundle"));
}

TEST_F(ZipExtractorTest, PathsLongerThanTheLimitFail) {
  const std::string name(ZipExtractor::kMaxPathUnits - folder_.path().size(), 'n');
  ASSERT_TRUE(Open({File(name, "too long with the separator")}));
  ASSERT_EQ(extractor_.GoToFirst(), archive::ZipMove::kEntry);
  EXPECT_TRUE(extractor_.GetCurrentInfo().has_value());
  EXPECT_FALSE(extractor_.ExtractCurrent(folder_.path(), false));
  EXPECT_FALSE(extractor_.ExtractCurrent(folder_.path(), true));
  EXPECT_EQ(platform::LookUpPath(folder_.File(name)), platform::PathKind::kMissing);

  ASSERT_TRUE(Open({File(std::string(ZipExtractor::kMaxPathUnits + 1, 'n'), "x")}));
  ASSERT_EQ(extractor_.GoToFirst(), archive::ZipMove::kEntry);
  EXPECT_FALSE(extractor_.GetCurrentInfo().has_value()) << "a name over the limit";
}

// Linux reads the time in the zone of the TZ variable, with the daylight saving time of the
// date itself; Windows takes the zone's bias of now (the machine's zone under Wine).
TEST(LocalDosTime, OutOfRangeFieldsHaveNoTime) {
  for (uint32_t value : {DosDateTime(2020, 0, 10, 1, 2, 4), DosDateTime(2020, 13, 10, 1, 2, 4),
                         DosDateTime(2020, 5, 0, 1, 2, 4), DosDateTime(2020, 5, 10, 24, 2, 4),
                         DosDateTime(2020, 5, 10, 1, 60, 4)}) {
    EXPECT_FALSE(platform::LocalDosTimeToFileTime(value).has_value()) << std::hex << value;
  }
  EXPECT_TRUE(platform::LocalDosTimeToFileTime(DosDateTime(2020, 2, 29, 23, 59, 58)).has_value());
}

TEST(LocalDosTime, LinuxTakesTheDaylightSavingTimeOfTheDate) {
  if (test_support::IsWindows())
    GTEST_SKIP() << "Windows converts with the bias of now";
  const test_support::ScopedEnvironment zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
  constexpr platform::FileTime kTicks = 10'000'000;
  constexpr platform::FileTime k1601To1970 = 11'644'473'600;
  // 14:30 in summer is 12:30 UTC; in winter 13:30 UTC.
  EXPECT_EQ(platform::LocalDosTimeToFileTime(DosDateTime(2020, 6, 15, 14, 30, 20)),
            (1592224220 + k1601To1970) * kTicks);
  EXPECT_EQ(platform::LocalDosTimeToFileTime(DosDateTime(2020, 1, 15, 14, 30, 20)),
            (1579095020 + k1601To1970) * kTicks);
}

}  // namespace
