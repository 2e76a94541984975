// Unzip of the standard file manager over archives made by the test: what lands where, the
// results, names that try to leave the target folder, damaged data, and the files' times.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "permission_manager/standard_file_management.h"
#include "platform/file_times.h"
#include "support/crc32.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using PermissionManager::kUnzipCannotOpen;
using PermissionManager::kUnzipFailed;
using PermissionManager::StandardFileManagement;
using test_support::DosDateTime;
using test_support::WriteWholeFile;
using test_support::ZipArchive;
using test_support::ZipEntry;
using test_support::ZipFile;
using test_support::ZipFolder;
using test_support::ZipMethod;
using Tree = std::vector<std::string>;

// Bytes that compress, over more than one piece of the copy.
std::string Text(size_t size) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i)
    text += "line " + std::to_string(i * 7919 % 1000) + " of the sample text\n";
  text.resize(size);
  return text;
}

// A file's content as the tree shows it: short ones as they are, long ones by size and CRC.
std::string Shown(const std::string& content) {
  if (content.size() <= 40)
    return content;
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08X", support::Crc32Update(0, content.data(), content.size()));
  return "<" + std::to_string(content.size()) + " bytes, CRC " + crc + ">";
}

class UnzipTest : public testing::Test {
 protected:
  int32_t Unzip(const std::vector<ZipEntry>& entries) {
    WriteWholeFile(archive_, ZipArchive(entries));
    return manager_.Unzip(archive_, target_);
  }

  // Everything below `root`: folders end with "/", files are "name=content".
  [[nodiscard]] static Tree TreeOf(const std::string& root) {
    Tree tree;
    const fs::path base = fs::u8path(root);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(base)) {
      const std::u8string name = entry.path().lexically_relative(base).generic_u8string();
      std::string line(name.begin(), name.end());
      if (entry.is_directory()) {
        line += "/";
      } else {
        std::ifstream in(entry.path(), std::ios::binary);
        line += "=" + Shown(std::string(std::istreambuf_iterator<char>(in), {}));
      }
      tree.push_back(line);
    }
    std::sort(tree.begin(), tree.end());
    return tree;
  }
  // The scratch folder but the archive: where anything that escaped the target would be.
  [[nodiscard]] Tree Scratch() const {
    Tree tree = TreeOf(folder_.path());
    tree.erase(
        std::remove_if(tree.begin(), tree.end(),
                       [](const std::string& entry) { return entry.rfind("bundle.zip=", 0) == 0; }),
        tree.end());
    return tree;
  }

  test_support::ScopedTempFolder folder_;
  const std::string archive_ = folder_.File("bundle.zip");
  const std::string target_ = folder_.File("target");
  StandardFileManagement manager_;
};

TEST_F(UnzipTest, WhatIsWrittenAndTheCount) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    int32_t result;
    Tree target;
  };
  ZipEntry utf8 = ZipFile(
      "stra\xC3\x9F"
      "e.txt",
      "utf-8 name");
  utf8.flags = test_support::kZipUtf8Name;
  const std::string large = Text(3 * 20480 + 17);
  const Case cases[] = {
      {"a folder entry writes nothing itself; its file makes it",
       {ZipFolder("bin/"), ZipFile("bin/a.dll", "A")},
       2,
       {"bin/", "bin/a.dll=A"}},
      {"only folders: success with the count, and no folder made",
       {ZipFolder("x/"), ZipFolder("x/y/")},
       2,
       {}},
      {"stored and deflated, nested folders, \\ as a separator",
       {ZipFile("a.txt", "stored"), ZipFile("sub/deep/b.txt", large, ZipMethod::kDeflated),
        ZipFile("win\\style.txt", "backslash")},
       3,
       {"a.txt=stored", "sub/", "sub/deep/", "sub/deep/b.txt=" + Shown(large), "win/",
        "win/style.txt=backslash"}},
      {"an empty file", {ZipFile("empty.txt", "", ZipMethod::kDeflated)}, 1, {"empty.txt="}},
      {"a UTF-8 name",
       {utf8},
       1,
       {"stra\xC3\x9F"
        "e.txt=utf-8 name"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(fs::u8path(target_));
    EXPECT_EQ(Unzip(c.entries), c.result);
    EXPECT_EQ(TreeOf(target_), c.target) << "the target folder is made in any case";
  }
}

TEST_F(UnzipTest, MissingTargetFoldersAreMadeAndFilesReplacedWhole) {
  const std::string deep = folder_.File("new") + "\\deeper\\target";
  WriteWholeFile(archive_, ZipArchive({ZipFile("app.dll", "new")}));
  EXPECT_EQ(manager_.Unzip(archive_, deep), 1);
  EXPECT_EQ(TreeOf(folder_.File("new")),
            Tree({"deeper/", "deeper/target/", "deeper/target/app.dll=new"}));

  fs::create_directory(fs::u8path(target_));
  WriteWholeFile(test_support::JoinPath(target_, "app.dll"), "an older and longer copy");
  EXPECT_EQ(Unzip({ZipFile("app.dll", "new")}), 1);
  EXPECT_EQ(TreeOf(target_), Tree({"app.dll=new"})) << "no backup, nothing of the old left";
}

TEST_F(UnzipTest, WhatCannotBeOpenedGivesMinusOne) {
  EXPECT_EQ(manager_.Unzip(folder_.File("missing.zip"), target_), kUnzipCannotOpen);
  WriteWholeFile(archive_, "PK\x03\x04 but no archive");
  EXPECT_EQ(manager_.Unzip(archive_, target_), kUnzipCannotOpen);
  const std::string cut = ZipArchive({ZipFile("a.txt", "data")});
  WriteWholeFile(archive_, cut.substr(0, cut.size() - 30));
  EXPECT_EQ(manager_.Unzip(archive_, target_), kUnzipCannotOpen) << "no end record";
  // minizip never finds an end record at the very start of the file, so an empty archive as
  // writers make it (the end record alone) does not open.
  WriteWholeFile(archive_, ZipArchive({}));
  EXPECT_EQ(manager_.Unzip(archive_, target_), kUnzipCannotOpen);

  // A file where the target folder should be.
  WriteWholeFile(archive_, ZipArchive({ZipFile("a.txt", "data")}));
  WriteWholeFile(folder_.File("blocked"), "a file");
  EXPECT_EQ(manager_.Unzip(archive_, folder_.File("blocked") + "\\target"), kUnzipCannotOpen);
  EXPECT_EQ(Scratch(), Tree({"blocked=a file"}));
}

TEST_F(UnzipTest, AnArchiveWithoutEntriesNeverExtracts) {
  // Behind a stub, as a self-extracting archive has it, minizip opens it.
  WriteWholeFile(archive_, "stub" + ZipArchive({}));
  EXPECT_EQ(manager_.Unzip(archive_, target_), kUnzipFailed);
  EXPECT_EQ(Scratch(), Tree({"target/"})) << "the target folder is made first";
}

// Each name comes after a good entry: the archive is refused before anything is written, so
// that an installation that fails on it leaves no part of it behind.
TEST_F(UnzipTest, NamesThatWouldLeaveTheTargetFail) {
  std::string escaped = folder_.File("escaped.txt");
  std::string no_drive = escaped.size() > 2 && escaped[1] == ':' ? escaped.substr(2) : escaped;
  std::string backslashed = no_drive;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  std::string slashed = no_drive;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const std::string names[] = {
      "../escaped.txt",
      "..\\escaped.txt",
      "a/../../escaped.txt",
      "a\\..\\..\\escaped.txt",
      "a/..",
      ".. /escaped.txt",
      "a/.../escaped.txt",
      slashed,
      backslashed,
      escaped,
      "C:escaped.txt",
      "C:\\escaped.txt",
      "nul.txt",
      "sub/CON",
      "com1",
      "",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    fs::remove_all(fs::u8path(target_));
    EXPECT_EQ(Unzip({ZipFile("first.txt", "1"), ZipFile(name, "escaped")}), kUnzipFailed);
    EXPECT_EQ(Scratch(), Tree({"target/"}));
  }
  fs::remove_all(fs::u8path(target_));
  EXPECT_EQ(Unzip({ZipFolder("../up/")}), kUnzipFailed) << "folder entries too";
  EXPECT_EQ(Unzip({ZipFile("a/./b.txt", "dot")}), 1) << "\".\" stays where it is";
  EXPECT_EQ(TreeOf(target_), Tree({"a/", "a/b.txt=dot"}));
}

TEST_F(UnzipTest, DamagedDataFailsAndLeavesNoPartOfItsFile) {
  const std::string data = Text(2 * 20480 + 5);
  auto with = [&](ZipMethod method, auto change) {
    ZipEntry entry = ZipFile("bad.txt", data, method);
    change(entry);
    return std::vector<ZipEntry>{ZipFile("first.txt", "1"), entry, ZipFile("never.txt", "-")};
  };
  for (ZipMethod method : {ZipMethod::kStored, ZipMethod::kDeflated}) {
    SCOPED_TRACE(static_cast<int>(method));
    const std::vector<ZipEntry> cases[] = {
        with(method, [](ZipEntry& e) { e.crc = 0x12345678; }),
        with(method, [&](ZipEntry& e) { e.uncompressed_size = data.size() + 100; }),
        with(method, [&](ZipEntry& e) { e.uncompressed_size = data.size() - 100; }),
        with(method, [](ZipEntry& e) { e.flags = 0x0001; }),  // encrypted
    };
    for (const std::vector<ZipEntry>& entries : cases) {
      fs::remove_all(fs::u8path(target_));
      EXPECT_EQ(Unzip(entries), kUnzipFailed);
      EXPECT_EQ(TreeOf(target_), Tree({"first.txt=1"}));
    }
  }
}

TEST_F(UnzipTest, ADirectoryThatEndsEarlyFailsAfterTheEntriesBefore) {
  std::string bytes = ZipArchive({ZipFile("first.txt", "1"), ZipFile("second.txt", "2")});
  // The end record says where the directory starts; the second entry follows the first.
  const auto at = [&](size_t offset) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[offset + 3])) << 24;
  };
  const size_t directory = at(bytes.size() - 6);
  bytes[directory + 46 + std::string("first.txt").size()] = 'X';
  WriteWholeFile(archive_, bytes);
  EXPECT_EQ(manager_.Unzip(archive_, target_), kUnzipFailed);
  EXPECT_EQ(TreeOf(target_), Tree({"first.txt=1"}));
}

// The entry's time read as local time: on Linux in a zone of the test's choosing, two hours
// east of UTC; under Wine in the machine's zone, against the C runtime's reading of it.
TEST_F(UnzipTest, FilesGetTheEntryTimeAsLocalTime) {
  std::optional<test_support::ScopedEnvironment> zone;
  if (!test_support::IsWindows())
    zone.emplace("TZ", "UTC-2");
  ZipEntry entry = ZipFile("dated.txt", "dated", ZipMethod::kDeflated);
  entry.dos_date_time = DosDateTime(2020, 6, 15, 14, 30, 20);
  ZipEntry invalid = ZipFile("undated.txt", "no time");
  invalid.dos_date_time = DosDateTime(2020, 13, 0, 25, 61, 20);
  ASSERT_EQ(Unzip({entry, invalid}), 2) << "a time that cannot be set fails nothing";

  std::tm fields{};
  fields.tm_year = 120;
  fields.tm_mon = 5;
  fields.tm_mday = 15;
  fields.tm_hour = 14;
  fields.tm_min = 30;
  fields.tm_sec = 20;
  fields.tm_isdst = -1;
  constexpr int64_t kTicks = 10'000'000;
  constexpr int64_t k1601To1970 = 11'644'473'600;
  const auto expected = static_cast<platform::FileTime>(
      (static_cast<int64_t>(std::mktime(&fields)) + k1601To1970) * kTicks);
  const std::optional<platform::FileFacts> facts =
      platform::QueryFileFacts(test_support::JoinPath(target_, "dated.txt"));
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->last_write, expected);
  if (test_support::IsWindows()) {
    EXPECT_EQ(facts->creation, expected);
  } else {
    // 2020-06-15 12:30:20 UTC.
    EXPECT_EQ(facts->last_write,
              static_cast<platform::FileTime>((1592224220 + k1601To1970) * kTicks));
  }
}

// Linux: an extracted program can be started, as a downloaded one can: by the mode the archive
// recorded on Unix, or by how the file starts.
TEST_F(UnzipTest, ProgramsAreExtractedExecutableOnLinux) {
  if (test_support::IsWindows())
    GTEST_SKIP() << "Windows files have no execute bit";
  const auto made_on_unix = [](const std::string& name, const std::string& data, uint16_t mode) {
    ZipEntry entry = ZipFile(name, data);
    entry.unix_mode = mode;
    return entry;
  };
  const struct {
    ZipEntry entry;
    bool executable;
  } cases[] = {
      {made_on_unix("bin/tool", "compiled", 0100755), true},
      {made_on_unix("readme.txt", "text", 0100644), false},
      {made_on_unix("owner-only", "compiled", 0100700), true},
      {ZipFile("run.sh", "#!/bin/sh\necho hello\n", ZipMethod::kDeflated), true},
      {ZipFile("app", std::string("\x7f"
                                  "ELF\x02\x01\x01",
                                  7)),
       true},
      {ZipFile("notes", "#not a script"), false},
  };
  std::vector<ZipEntry> entries;
  for (const auto& c : cases)
    entries.push_back(c.entry);
  ASSERT_EQ(Unzip(entries), static_cast<int32_t>(entries.size()));
  const auto mode_of = [this](const std::string& name) {
    return static_cast<unsigned>(fs::status(fs::u8path(target_) / name).permissions());
  };
  // What the umask leaves of a new file; a program has execute where it may be read.
  const unsigned plain = mode_of("readme.txt");
  ASSERT_EQ(plain & 0111, 0u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.name);
    EXPECT_EQ(mode_of(c.entry.name), c.executable ? plain | ((plain & 0444) >> 2) : plain);
  }
}

}  // namespace
