#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace platform {
namespace {

using test_support::IsWindows;

// Paths in the cases are written with "\\" and compared with the platform's separator.
std::string Native(std::string path) {
  if (!IsWindows()) {
    for (char& c : path) {
      if (c == '\\')
        c = '/';
    }
  }
  return path;
}

TEST(NormalizePathTest, SeparatorsAndRuns) {
  struct Case {
    const char* path;
    const char* expected;  // with "\" for the platform's separator
  };
  const Case cases[] = {
      {"C:/dir//sub///file", "C:\\dir\\sub\\file"},
      {"\\\\server\\share\\\\dir\\file", "\\\\server\\share\\dir\\file"},
      {"//server/share//dir", "\\\\server\\share\\dir"},
      {"\\\\\\\\server\\share", "\\\\server\\share"},  // four at the start: still UNC
      {"a\\\\\\\\b", "a\\b"},                          // four collapse to one
      {"a\\\\\\\\\\b", "a\\\\b"},                      // five to two
      {"a\\\\\\b", "a\\b"},                            // three to one
      {"\\\\", "\\\\"},
      {"\\", "\\"},
      {"", ""},
      {".", "."},  // too short to be made absolute
      {"dir\\file.txt", "dir\\file.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(NormalizePath(c.path), Native(c.expected));
  }
}

TEST(NormalizePathTest, LeadingDotBecomesAbsolute) {
  test_support::ScopedTempFolder folder;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::create_directories(folder.File("cur"));
  std::filesystem::current_path(folder.File("cur"));
  const std::string current = std::filesystem::current_path().string();
  const std::string parent = std::filesystem::current_path().parent_path().string();
  const char sep = IsWindows() ? '\\' : '/';

  EXPECT_EQ(NormalizePath(".\\a\\b.txt"), current + sep + "a" + sep + "b.txt");
  EXPECT_EQ(NormalizePath("./a//b.txt"), current + sep + "a" + sep + "b.txt");
  EXPECT_EQ(NormalizePath("..\\x"), parent + sep + "x");
  EXPECT_EQ(NormalizePath(".hidden"), current + sep + ".hidden");
  std::filesystem::current_path(previous);
}

TEST(NormalizePathTest, OverlongDotPathStaysRelative) {
  const std::string path = ".\\" + std::string(300, 'a');
  EXPECT_EQ(NormalizePath(path), Native(path));
}

}  // namespace
}  // namespace platform
