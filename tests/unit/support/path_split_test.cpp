#include "support/path_split.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PathSplitTest, DriveFolderNameAndExtensionAsTheRuntimeSplitsThem) {
  const struct {
    const char* path;
    support::SplitPathParts parts;
  } cases[] = {
      {"C:\\Program Files\\App\\client.exe", {"C:", "\\Program Files\\App\\", "client", ".exe"}},
      {"/opt/app/client", {"", "/opt/app/", "client", ""}},
      {"D:relative.txt", {"D:", "", "relative", ".txt"}},
      {"folder/sub\\mixed.tar.gz", {"", "folder/sub\\", "mixed.tar", ".gz"}},
      {"no_extension", {"", "", "no_extension", ""}},
      {".hidden", {"", "", "", ".hidden"}},
      {"trailing\\", {"", "trailing\\", "", ""}},
      {"dots.in.folder/file", {"", "dots.in.folder/", "file", ""}},
      {"", {"", "", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const support::SplitPathParts parts = support::SplitPath(c.path);
    EXPECT_EQ(parts.drive, c.parts.drive);
    EXPECT_EQ(parts.directory, c.parts.directory);
    EXPECT_EQ(parts.name, c.parts.name);
    EXPECT_EQ(parts.extension, c.parts.extension);
  }
}

TEST(PathSplitTest, TrailingSeparatorsOfEitherKindGo) {
  EXPECT_EQ(support::StripTrailingSeparators("C:\\app\\\\"), "C:\\app");
  EXPECT_EQ(support::StripTrailingSeparators("/opt/app//"), "/opt/app");
  EXPECT_EQ(support::StripTrailingSeparators("a/\\/"), "a");
  EXPECT_EQ(support::StripTrailingSeparators("///"), "");
  EXPECT_EQ(support::StripTrailingSeparators("plain"), "plain");
}

}  // namespace
