// Opening files where a user may have planted links: a link as the file, as a folder in the
// middle or as the last folder is refused for reading and for making a new file, and nothing is
// read or made at the place it points to; what is not a regular file is refused too.

#include "platform/no_follow_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <string>

#include "platform/file_system.h"
#include "support/file_guards.h"
#include "support/followed_link.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace platform {
namespace {

using test_support::IsWindows;
using test_support::ReadWholeFile;
using test_support::ScopedTempFolder;
using test_support::WriteWholeFile;

// ERROR_CANT_ACCESS_FILE, ERROR_FILE_EXISTS.
uint32_t LinkError() {
  return IsWindows() ? 1920u : static_cast<uint32_t>(ELOOP);
}
uint32_t ExistsError() {
  return IsWindows() ? 80u : static_cast<uint32_t>(EEXIST);
}

std::string ReadAll(NoFollowFile& file) {
  std::string content;
  char buffer[4];
  for (;;) {
    const std::optional<size_t> read = file.Read(buffer, sizeof buffer);
    if (!read || *read == 0)
      return content;
    content.append(buffer, *read);
  }
}

// real/sub/file.txt, and links that lead into real/ from elsewhere.
class NoFollowFileTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MakeDirectory(Real()), MakeDirectoryResult::kCreated);
    ASSERT_EQ(MakeDirectory(Real("sub")), MakeDirectoryResult::kCreated);
    WriteWholeFile(Real("sub/file.txt"), "secret");
  }

  [[nodiscard]] std::string In(const std::string& relative) const {
    std::string path = folder_.path() + "/" + relative;
    if (IsWindows()) {
      for (char& c : path)
        c = c == '/' ? '\\' : c;
    }
    return path;
  }
  [[nodiscard]] std::string Real(const std::string& relative = "") const {
    return In(relative.empty() ? "real" : "real/" + relative);
  }

  ScopedTempFolder folder_;
};

TEST_F(NoFollowFileTest, ANewFileIsWrittenAndReadBack) {
  {
    NoFollowFileOpening made = NoFollowFile::CreateNew(Real("new.bin"));
    ASSERT_TRUE(made.opened()) << made.reason;
    EXPECT_TRUE(made.file.Write("abcdef", 6));
    EXPECT_EQ(made.file.Size(), 6u);
    if (!IsWindows()) {
      EXPECT_EQ(test_support::ModeOf(Real("new.bin")) & 07777, 0600u);
      EXPECT_EQ(made.file.OwnerUser(), test_support::EffectiveUser());
    }
    const NoFollowFileOpening again = NoFollowFile::CreateNew(Real("new.bin"));
    EXPECT_FALSE(again.opened());
    EXPECT_EQ(again.error, ExistsError()) << again.reason;
  }
  NoFollowFileOpening read = NoFollowFile::OpenForReading(Real("new.bin"));
  ASSERT_TRUE(read.opened()) << read.reason;
  EXPECT_TRUE(read.file.IsRegularFile());
  EXPECT_EQ(read.file.Size(), 6u);
  EXPECT_EQ(ReadAll(read.file), "abcdef");
  EXPECT_FALSE(read.file.Write("x", 1)) << "opened for reading only";

  // "\" separates on Linux too; a missing file is the system's own error.
  NoFollowFileOpening backslashed =
      NoFollowFile::OpenForReading(folder_.path() + "\\real\\sub\\file.txt");
  ASSERT_TRUE(backslashed.opened()) << backslashed.reason;
  EXPECT_EQ(ReadAll(backslashed.file), "secret");
  const NoFollowFileOpening missing = NoFollowFile::OpenForReading(Real("missing"));
  EXPECT_FALSE(missing.opened());
  EXPECT_NE(missing.error, 0u);
  EXPECT_NE(missing.reason.find(Real("missing")), std::string::npos) << missing.reason;
}

TEST_F(NoFollowFileTest, WritesPastTheCacheKeepEveryByteInOrder) {
  // Whole units from an aligned buffer go past the cache, an odd tail and a misaligned piece
  // through it; the file holds them all in order either way.
  const size_t unit = platform::kDirectWriteUnit;
  auto* aligned = static_cast<char*>(::operator new (2 * unit, std::align_val_t{unit}));
  for (size_t i = 0; i < 2 * unit; ++i)
    aligned[i] = static_cast<char>('a' + i % 23);
  {
    NoFollowFileOpening made = NoFollowFile::CreateNew(Real("direct.bin"));
    ASSERT_TRUE(made.opened()) << made.reason;
    // Windows never does it; Linux where the file system takes O_DIRECT.
    if (made.file.WritePastCache()) {
      EXPECT_FALSE(IsWindows());
    }
    EXPECT_TRUE(made.file.Write(aligned, 2 * unit));
    EXPECT_TRUE(made.file.Write(aligned + 1, 5));
    EXPECT_TRUE(made.file.Write(aligned, unit));
  }
  const std::string whole(aligned, 2 * unit);
  const std::string expected = whole + whole.substr(1, 5) + whole.substr(0, unit);
  ::operator delete (aligned, std::align_val_t{unit});
  NoFollowFileOpening read = NoFollowFile::OpenForReading(Real("direct.bin"));
  ASSERT_TRUE(read.opened()) << read.reason;
  EXPECT_EQ(ReadAll(read.file), expected);
}

struct PlantedLink {
  const char* what;
  // Where the link is, to what, and the path opened through it (all below the scratch folder).
  const char* link;
  const char* target;
  const char* through;
  // Where a new file made through the link would have landed.
  const char* landed;
  bool junction = false;
};

TEST_F(NoFollowFileTest, ALinkAnywhereOnThePathIsRefused) {
  const PlantedLink cases[] = {
      {"the file itself", "real/file-link", "real/sub/file.txt", "real/file-link", nullptr},
      {"a folder in the middle", "middle", "real", "middle/sub/file.txt", "real/sub/new.txt"},
      {"the last folder", "real/last", "real/sub", "real/last/file.txt", "real/sub/new.txt"},
      {"a junction", "junction", "real", "junction/sub/file.txt", "real/sub/new.txt", true},
  };
  for (const PlantedLink& planted : cases) {
    SCOPED_TRACE(planted.what);
    const test_support::PlantedLink link(
        planted.junction ? test_support::LinkKind::kJunction : test_support::LinkKind::kSymbolic,
        In(planted.target), In(planted.link));
    if (!link.made()) {
      std::printf("skipped \"%s\": %s\n", planted.what, link.why_not().c_str());
      continue;
    }
    const NoFollowFileOpening read = NoFollowFile::OpenForReading(In(planted.through));
    EXPECT_FALSE(read.opened());
    EXPECT_EQ(read.error, LinkError()) << read.reason;
    EXPECT_NE(read.reason.find(In(planted.link)), std::string::npos) << read.reason;
    EXPECT_TRUE(PathHasLink(In(planted.through)));
    if (planted.landed == nullptr)
      continue;
    const std::string through_folder =
        std::string(planted.through).substr(0, std::string(planted.through).rfind('/'));
    const NoFollowFileOpening created = NoFollowFile::CreateNew(In(through_folder + "/new.txt"));
    EXPECT_FALSE(created.opened());
    EXPECT_EQ(created.error, LinkError()) << created.reason;
    EXPECT_EQ(LookUpPath(In(planted.landed)), PathKind::kMissing);
    EXPECT_TRUE(PathHasLink(In(through_folder + "/new.txt")));
  }
}

TEST_F(NoFollowFileTest, ADanglingLinkIsNotCreatedThrough) {
  WriteWholeFile(Real("gone"), "");
  const test_support::PlantedLink link(test_support::LinkKind::kSymbolic, Real("gone"),
                                       Real("dangling"));
  if (!link.made())
    GTEST_SKIP() << link.why_not();
  ASSERT_TRUE(RemoveFile(Real("gone")));
  const NoFollowFileOpening created = NoFollowFile::CreateNew(Real("dangling"));
  EXPECT_FALSE(created.opened());
  EXPECT_EQ(LookUpPath(Real("gone")), PathKind::kMissing) << "the link's target was made";
}

TEST_F(NoFollowFileTest, WhatIsNotARegularFileIsNotReadFrom) {
  // A device has a name in every folder on Windows.
  const std::string device = IsWindows() ? Real("NUL") : "/dev/null";
  for (const std::string& path : {Real("sub"), device}) {
    SCOPED_TRACE(path);
    const NoFollowFileOpening read = NoFollowFile::OpenForReading(path);
    EXPECT_FALSE(read.opened());
    EXPECT_NE(read.error, 0u);
    EXPECT_FALSE(read.reason.empty());
  }
  EXPECT_FALSE(NoFollowFile::CreateNew(Real("sub")).opened());
}

TEST_F(NoFollowFileTest, PathsWithoutLinksAreToldApart) {
  EXPECT_FALSE(PathHasLink(Real("sub/file.txt")));
  EXPECT_FALSE(PathHasLink(Real("missing/deeper/file")));
  EXPECT_FALSE(PathHasLink(Real("sub/file.txt/beyond"))) << "below a file nothing exists";
  EXPECT_FALSE(PathHasLink(folder_.path() + "\\real\\sub"));
}

}  // namespace
}  // namespace platform
