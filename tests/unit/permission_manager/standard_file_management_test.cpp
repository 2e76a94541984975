/*
 * Runs StandardFileManagement against real files in a temporary folder that each test makes for
 * itself, and checks the results through the standard library or the test helpers instead of the
 * manager. A manager holds at most one open file: OpenFile replaces it, reads, writes and
 * SetFileTime act on it, and CloseFile ends it. The folder, copy, move, delete and attribute calls
 * take paths and need no open file. Many paths are written with backslashes or mixed separators on
 * purpose, since the manager must accept both on every platform.
 */
#include "permission_manager/standard_file_management.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using PermissionManager::StandardFileManagement;
using test_support::JoinPath;
using test_support::ReadWholeFile;
using test_support::ScopedTempFolder;
using test_support::WriteWholeFile;

constexpr uint32_t kReadWrite = platform::kGenericRead | platform::kGenericWrite;

// Decided at run time, so the Linux-only checks are still compiled on the other platforms.
bool OnLinux() {
  return platform::PreferredSeparator() == '/';
}
bool Exists(const std::string& path) {
  // The tests' strings are UTF-8. Building the path straight from the string would read it in the
  // local code page on Windows and miss names outside ASCII.
  return fs::exists(fs::u8path(path));
}
bool IsFolder(const std::string& path) {
  return fs::is_directory(fs::u8path(path));
}

// The file system root that holds the temporary folder: "C:\" or "/".
std::string RootOfTemporaryFolder() {
  const std::string temp = platform::TemporaryFolder();
  // "C:\Temp" has a colon at index 1 and gives its first three characters, "C:\", while "/tmp"
  // gives "/".
  return temp.size() > 2 && temp[1] == ':' ? temp.substr(0, 3) : temp.substr(0, 1);
}

// Returns an empty string on success and otherwise the step that failed, so a failing EXPECT_EQ
// prints where it went wrong.
std::string WriteThroughManager(StandardFileManagement& manager, const std::string& path,
                                const std::string& bytes) {
  if (!manager.OpenFile(path, kReadWrite, platform::kCreateAlways, 0))
    return "open failed";
  if (!manager.WriteFile(bytes.data(), static_cast<uint32_t>(bytes.size())))
    return "write failed";
  return manager.CloseFile() ? "" : "close failed";
}

TEST(StandardFileManagementFiles, OpenForWritingMakesTheMissingFolders) {
  ScopedTempFolder folder;
  // Backslashes even on Linux: they must become folder levels there, not part of one long file
  // name.
  const std::string path = folder.path() + "\\a\\b\\c.txt";
  StandardFileManagement manager;
  EXPECT_EQ(WriteThroughManager(manager, path, "hello"), "");
  EXPECT_TRUE(IsFolder(folder.File("a")));
  EXPECT_EQ(ReadWholeFile(JoinPath(JoinPath(folder.File("a"), "b"), "c.txt")), "hello");
  EXPECT_FALSE(manager.CloseFile());  // nothing open any more
}

TEST(StandardFileManagementFiles, OpenForWritingBelowAFileFailsAndLeavesItAlone) {
  ScopedTempFolder folder;
  WriteWholeFile(folder.File("blocker"), "keep");
  StandardFileManagement manager;
  // "blocker" is a file, so the folder "sub" cannot be made in it. The open must fail without
  // replacing the file to make room.
  EXPECT_FALSE(manager.OpenFile(JoinPath(JoinPath(folder.File("blocker"), "sub"), "f.txt"),
                                kReadWrite, platform::kCreateAlways, 0));
  EXPECT_EQ(ReadWholeFile(folder.File("blocker")), "keep");
}

TEST(StandardFileManagementFiles, ReadingStopsAtTheSizeTakenAtOpening) {
  ScopedTempFolder folder;
  const std::string path = folder.File("data");
  WriteWholeFile(path, "0123456789");
  StandardFileManagement manager;
  ASSERT_TRUE(manager.OpenFile(path, platform::kGenericRead, platform::kOpenExisting,
                               platform::kFileFlagSequentialScan));
  char buffer[8] = {};
  // A read of zero bytes must not move the position, or the next read would not get its six bytes.
  EXPECT_EQ(manager.ReadFile(buffer, 0), 0u);
  EXPECT_EQ(manager.ReadFile(buffer, 6), 6u);
  // Eight bytes are asked for, but 10 - 6 = 4 are left. The short count is how the caller learns
  // of the end.
  EXPECT_EQ(manager.ReadFile(buffer, 8), 4u);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  // The file grows behind the manager's back: no read reaches the system any more.
  WriteWholeFile(path, "0123456789 and more");
  EXPECT_EQ(manager.ReadFile(buffer, 8), 0u);
}

// The service hands requests that wait together over as one group; each piece must come out as
// it would have alone, however the platform takes the group in.
TEST(StandardFileManagementFiles, GroupedWritesAndReadsGiveWhatOneAtATimeWould) {
  ScopedTempFolder folder;
  const std::string path = folder.File("grouped");
  std::string content(1037, '\0');
  // 100 % 23 is 8, so each piece starts eight letters after the one before, and the eleven pieces
  // all start with different letters. Pieces written or read in the wrong order would change the
  // content.
  for (size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>('a' + i % 23);
  std::vector<std::span<const uint8_t>> pieces;
  for (size_t at = 0; at < content.size(); at += 100) {
    pieces.emplace_back(reinterpret_cast<const uint8_t*>(content.data()) + at,
                        std::min<size_t>(100, content.size() - at));
  }
  StandardFileManagement manager;
  ASSERT_TRUE(manager.OpenFile(path, kReadWrite, platform::kCreateAlways, 0));
  // A bool array, because WriteFiles fills one flag for each piece through a pointer and
  // vector<bool> cannot provide one.
  const auto written = std::make_unique<bool[]>(pieces.size());
  manager.WriteFiles(pieces, written.get());
  EXPECT_EQ(std::count(written.get(), written.get() + pieces.size(), true),
            static_cast<std::ptrdiff_t>(pieces.size()));
  ASSERT_TRUE(manager.CloseFile());
  EXPECT_EQ(ReadWholeFile(path), content);

  ASSERT_TRUE(manager.OpenFile(path, platform::kGenericRead, platform::kOpenExisting, 0));
  // Room for 13 buffers of 100 bytes, more than the file's 1037. The counts must be ten times 100,
  // then 37, then 0 for the two buffers past the end.
  std::vector<uint8_t> read(1300);
  std::vector<std::span<uint8_t>> buffers;
  for (size_t at = 0; at < read.size(); at += 100)
    buffers.emplace_back(read.data() + at, 100);
  std::vector<uint32_t> counts(buffers.size());
  manager.ReadFiles(buffers, counts.data());
  std::vector<uint32_t> expected(10, 100);
  expected.insert(expected.end(), {37, 0, 0});
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.data()), content.size()), content);
}

TEST(StandardFileManagementFiles, WithoutAFile) {
  StandardFileManagement manager;
  char buffer[4] = {};
  // Writing nothing succeeds even without an open file; a single byte already fails.
  EXPECT_TRUE(manager.WriteFile(buffer, 0));
  EXPECT_FALSE(manager.WriteFile(buffer, 1));
  EXPECT_EQ(manager.ReadFile(buffer, 4), 0u);
  EXPECT_FALSE(manager.CloseFile());
  manager.SetFileTime(1, 1, 1);  // nothing to set: no effect, no failure
}

TEST(StandardFileManagementFiles, OpenClosesThePreviousFileEvenWhenItFails) {
  ScopedTempFolder folder;
  StandardFileManagement manager;
  ASSERT_TRUE(manager.OpenFile(folder.File("first"), kReadWrite, platform::kCreateAlways, 0));
  // The old file is given up before the new one is tried, so after this failure the manager holds
  // no file and a later write cannot land in "first" by mistake.
  EXPECT_FALSE(
      manager.OpenFile(folder.File("missing"), platform::kGenericRead, platform::kOpenExisting, 0));
  EXPECT_FALSE(manager.WriteFile("x", 1));
  EXPECT_FALSE(manager.CloseFile());
}

TEST(StandardFileManagementFiles, SetFileTimeSetsTheOpenFilesTimes) {
  ScopedTempFolder folder;
  const std::string path = folder.File("t");
  StandardFileManagement manager;
  ASSERT_TRUE(manager.OpenFile(path, kReadWrite, platform::kCreateAlways, 0));
  // Counted in steps of 100 nanoseconds since 1601: 12625646706 seconds, less the 11644473600
  // between 1601 and 1970, gives the 981173106 expected below.
  const platform::FileTime time = 126256467060000000ull;  // 2001-02-03 04:05:06 UTC
  manager.SetFileTime(time, time, time);
  manager.CloseFile();
  // The epoch of file_clock differs between standard libraries, so the time is converted to the
  // system clock before it is compared.
  const auto written = std::chrono::file_clock::to_sys(fs::last_write_time(fs::u8path(path)));
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(written.time_since_epoch()).count(),
            981173106);
}

TEST(StandardFileManagementFolders, CreateDirectoryPath) {
  ScopedTempFolder folder;
  StandardFileManagement manager;
  // A root has no parent to make and is already there, which must count as success.
  EXPECT_TRUE(manager.CreateDirectoryPath(RootOfTemporaryFolder()));

  EXPECT_TRUE(manager.CreateDirectoryPath(folder.path() + "\\x\\"));
  EXPECT_TRUE(IsFolder(folder.File("x")));
  // The trailing backslash must not add another level, so the new folder has to be empty.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(fs::u8path(folder.File("x"))), fs::directory_iterator()),
      0);

  EXPECT_TRUE(manager.CreateDirectoryPath(folder.path() + "/m1\\m2/m3"));
  EXPECT_TRUE(IsFolder(JoinPath(JoinPath(JoinPath(folder.path(), "m1"), "m2"), "m3")));
  EXPECT_TRUE(manager.CreateDirectoryPath(folder.path() + "/m1\\m2/m3"));  // already there

  WriteWholeFile(folder.File("file"), "x");
  EXPECT_FALSE(manager.CreateDirectoryPath(folder.path() + "\\file\\below"));
}

TEST(StandardFileManagementFolders, ShortRelativeNamesAreCreatedToo) {
  ScopedTempFolder folder;
  const fs::path previous = fs::current_path();
  fs::current_path(fs::u8path(folder.path()));
  StandardFileManagement manager;
  // The results are kept and checked later, because the current folder belongs to the whole
  // process: it has to be put back before the checks, and before the temporary folder is removed.
  const bool one_letter = manager.CreateDirectoryPath("q");
  const bool two_levels = manager.CreateDirectoryPath("ab\\c");
  fs::current_path(previous);
  EXPECT_TRUE(one_letter);
  EXPECT_TRUE(two_levels);
  EXPECT_TRUE(IsFolder(folder.File("q")));
  EXPECT_TRUE(IsFolder(JoinPath(folder.File("ab"), "c")));
}

TEST(StandardFileManagementCopyMove, CopyReplacesMoveDoesNot) {
  ScopedTempFolder folder;
  const std::string source = folder.File("source");
  const std::string existing = folder.File("existing");
  WriteWholeFile(source, "new");
  WriteWholeFile(existing, "old");
  StandardFileManagement manager;
  // The refused move must leave both files as they were; the copy onto the same destination then
  // replaces it.
  EXPECT_FALSE(manager.MoveFile(source, existing));
  EXPECT_EQ(ReadWholeFile(existing), "old");
  EXPECT_EQ(ReadWholeFile(source), "new");

  EXPECT_TRUE(manager.CopyFile(source, existing));
  EXPECT_EQ(ReadWholeFile(existing), "new");
  EXPECT_EQ(ReadWholeFile(source), "new");
  EXPECT_FALSE(manager.CopyFile(folder.File("missing"), existing));
}

TEST(StandardFileManagementCopyMove, DestinationFoldersAreMade) {
  ScopedTempFolder folder;
  const std::string source = folder.File("source");
  WriteWholeFile(source, "payload");
  StandardFileManagement manager;
  const std::string copied = folder.path() + "\\c1\\c2\\copy";
  const std::string moved = folder.path() + "\\m1\\moved";
  // The copy comes first, as the move takes the source away.
  EXPECT_TRUE(manager.CopyFile(source, copied));
  EXPECT_TRUE(manager.MoveFile(source, moved));
  EXPECT_FALSE(Exists(source));
  EXPECT_EQ(ReadWholeFile(JoinPath(JoinPath(folder.File("c1"), "c2"), "copy")), "payload");
  EXPECT_EQ(ReadWholeFile(JoinPath(folder.File("m1"), "moved")), "payload");
}

TEST(StandardFileManagementCopyMove, TheFileTakesItsNewFoldersRules) {
  ScopedTempFolder folder;
  const std::string from = folder.File("from");
  const std::string to = folder.File("to");
  fs::create_directory(fs::u8path(from));
  fs::create_directory(fs::u8path(to));
  WriteWholeFile(JoinPath(from, "a"), "a");
  WriteWholeFile(JoinPath(from, "b"), "b");
  if (OnLinux()) {
    // The expected mode is the file's own, limited by the folder's: 0666 & 0750 = 0640. The group
    // loses writing and others lose everything. A bare rename would keep 0666, so the move is
    // checked as well as the copy.
    fs::permissions(to, fs::perms(0750));
    fs::permissions(JoinPath(from, "a"), fs::perms(0666));
    fs::permissions(JoinPath(from, "b"), fs::perms(0666));
  }
  StandardFileManagement manager;
  EXPECT_TRUE(manager.CopyFile(JoinPath(from, "a"), JoinPath(to, "a")));
  EXPECT_TRUE(manager.MoveFile(JoinPath(from, "b"), JoinPath(to, "b")));
  if (OnLinux()) {
    EXPECT_EQ(fs::status(JoinPath(to, "a")).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(fs::status(JoinPath(to, "b")).permissions() & fs::perms::all, fs::perms(0640));
  }
}

TEST(StandardFileManagementDelete, DeleteFileAndAttributes) {
  ScopedTempFolder folder;
  WriteWholeFile(folder.File("f"), "x");
  StandardFileManagement manager;
  EXPECT_EQ(manager.GetFileAttributes(folder.File("missing")), platform::kInvalidFileAttributes);
  EXPECT_TRUE(manager.SetFileAttributes(folder.File("f"), platform::kFileAttributeReadOnly));
  EXPECT_NE(manager.GetFileAttributes(folder.File("f")) & platform::kFileAttributeReadOnly, 0u);
  // Windows does not delete a read-only file, so the attribute has to be cleared before
  // DeleteFile.
  EXPECT_TRUE(manager.SetFileAttributes(folder.File("f"), platform::kFileAttributeNormal));
  EXPECT_TRUE(manager.DeleteFile(folder.File("f")));
  EXPECT_FALSE(manager.DeleteFile(folder.File("f")));
  EXPECT_FALSE(manager.DeleteFile(folder.path()));  // a folder is no file
}

TEST(StandardFileManagementDelete, DeleteDirectoryTreeTakesFoldersAndFiles) {
  ScopedTempFolder folder;
  fs::create_directories(fs::u8path(JoinPath(folder.File("tree"), "sub")));
  WriteWholeFile(JoinPath(JoinPath(folder.File("tree"), "sub"), "f"), "x");
  WriteWholeFile(folder.File("single"), "x");
  StandardFileManagement manager;
  EXPECT_TRUE(manager.DeleteDirectoryTree(folder.File("tree")));
  EXPECT_TRUE(manager.DeleteDirectoryTree(folder.File("single")));
  // A missing path counts as success here, unlike DeleteFile, which fails when the file is already
  // gone.
  EXPECT_TRUE(manager.DeleteDirectoryTree(folder.File("missing")));
  EXPECT_FALSE(Exists(folder.File("tree")));
  EXPECT_FALSE(Exists(folder.File("single")));
}

// `folder` + "/./././" ... + `name`, exactly `units` UTF-16 units long, so that a long path
// names a short real one. `name` is ASCII or "é" (two bytes in UTF-8, one unit).
std::string PaddedPath(const std::string& folder, const std::string& name, size_t name_units,
                       size_t units) {
  const std::string separator(1, platform::PreferredSeparator());
  std::string path = folder;
  // Each pass adds two units, so the result may end up one short, and a trailing separator then
  // fills the gap. For 258 units and a three-unit name, a folder of 20 comes out exact, while one
  // of 21 stops at 257 and gets the separator. The folder must be ASCII, as its bytes are counted
  // as units.
  while (path.size() + 2 + 1 + name_units <= units)
    path += separator + ".";
  path += separator + name;
  if (path.size() - name.size() + name_units < units)
    path += separator;
  return path;
}

TEST(StandardFileManagementDelete, DeleteDirectoryTreeRefusesPathsItCannotPassWhole) {
  ScopedTempFolder folder;
  StandardFileManagement manager;
  const std::string e_acute = "\xC3\xA9";
  const std::string name = e_acute + e_acute + e_acute;
  const std::string at_limit = PaddedPath(folder.path(), name, 3, 258);
  // Three times "é" is six bytes but three units, so 258 units make 261 bytes. A limit counted in
  // bytes would wrongly refuse this path.
  ASSERT_GT(at_limit.size(), 258u);  // longer in bytes than in units
  fs::create_directory(fs::u8path(folder.File(name)));
  EXPECT_TRUE(manager.DeleteDirectoryTree(at_limit));
  EXPECT_FALSE(Exists(folder.File(name)));

  const std::string victim = folder.File("victim");
  fs::create_directory(fs::u8path(victim));
  // One unit over the longest path accepted. It still names the real folder "victim", so a path
  // cut short or passed on anyway could delete something; the call must fail and leave the folder
  // standing.
  const std::string too_long = PaddedPath(folder.path(), "victim", 6, 259);
  ASSERT_EQ(too_long.size(), 259u);
  EXPECT_FALSE(manager.DeleteDirectoryTree(too_long));
  EXPECT_TRUE(IsFolder(victim));
}

TEST(StandardFileManagementRegistration, MissingLibraryIsNotRegistered) {
  ScopedTempFolder folder;
  StandardFileManagement manager;
  // The new folder holds no such file, so only the failing path is covered and nothing is
  // registered on the machine.
  EXPECT_FALSE(manager.RegisterServer(folder.File("missing.dll")));
}

}  // namespace
