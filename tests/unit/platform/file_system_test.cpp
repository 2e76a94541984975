#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/named_pipe.h"
#include "platform/paths.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadWholeFile;
using test_support::ScopedTempFolder;
using test_support::WriteWholeFile;

constexpr uint32_t kReadWrite = platform::kGenericRead | platform::kGenericWrite;

// Decided at run time from the path separator, so both branches of a test compile on every target.
// False covers real Windows and Wine alike.
bool OnLinux() {
  return platform::PreferredSeparator() == '/';
}

fs::path Native(const std::string& path) {
  // u8path reads the bytes as UTF-8. On Windows the plain path constructor would take them in the
  // active code page and could miss a file with a non-ASCII name.
  return fs::u8path(path);
}

bool Exists(const std::string& path) {
  return fs::exists(Native(path));
}

// Converts the time std::filesystem reports into Windows file time: 100-nanosecond ticks since
// 1601. The constant added is the tick count from 1601 to 1970. For 2001-02-03 04:05:06, Unix time
// 981173106 gives 9811731060000000 ticks, and the sum is 126256467060000000. Times before 1970
// give a negative count, which the signed addition brings back above zero before the cast.
platform::FileTime LastWriteTime(const std::string& path) {
  const auto system_time = std::chrono::file_clock::to_sys(fs::last_write_time(Native(path)));
  const auto ticks =
      std::chrono::duration_cast<std::chrono::nanoseconds>(system_time.time_since_epoch()).count() /
      100;
  return static_cast<platform::FileTime>(ticks + 116444736000000000);
}

struct OpenCase {
  const char* label;
  uint32_t access;
  uint32_t disposition;
  bool exists_before;
  bool opens;
  const char* content_after;  // nullptr: no file afterwards
  // The default lets table rows leave this out. A row sets it to false when it can be checked only
  // on Linux.
  bool checked_under_wine = true;
};

TEST(FileOpen, DispositionsActAsOnWindows) {
  const OpenCase cases[] = {
      {"create new, existing", kReadWrite, platform::kCreateNew, true, false, "old"},
      {"create new, missing", kReadWrite, platform::kCreateNew, false, true, ""},
      {"create always, existing", kReadWrite, platform::kCreateAlways, true, true, ""},
      {"create always, missing", kReadWrite, platform::kCreateAlways, false, true, ""},
      {"open existing, existing", kReadWrite, platform::kOpenExisting, true, true, "old"},
      {"open existing, missing", kReadWrite, platform::kOpenExisting, false, false, nullptr},
      {"open always, existing", kReadWrite, platform::kOpenAlways, true, true, "old"},
      {"open always, missing", kReadWrite, platform::kOpenAlways, false, true, ""},
      {"truncate existing, existing", kReadWrite, platform::kTruncateExisting, true, true, ""},
      {"truncate existing, missing", kReadWrite, platform::kTruncateExisting, false, false,
       nullptr},
      // Windows refuses this; Wine lets it through, so only Linux shows the rule here.
      {"truncate without write access", platform::kGenericRead, platform::kTruncateExisting, true,
       false, "old", false},
      {"unknown disposition", kReadWrite, 9, true, false, "old"},
  };
  for (const OpenCase& c : cases) {
    if (!c.checked_under_wine && !OnLinux())
      continue;
    SCOPED_TRACE(c.label);
    // A new folder for each row keeps a file left by one disposition from becoming the starting
    // state of the next.
    ScopedTempFolder folder;
    const std::string path = folder.File("f.txt");
    // The text "old" tells the outcomes apart afterwards: still "old" means the file was left
    // alone, and an empty file means it was created or truncated.
    if (c.exists_before)
      WriteWholeFile(path, "old");
    platform::File file = platform::File::Open(path, c.access, c.disposition, 0);
    EXPECT_EQ(file.IsOpen(), c.opens);
    // Runs for rows that did not open as well, so Close has to accept a file that holds no handle.
    file.Close();
    if (c.content_after == nullptr) {
      EXPECT_FALSE(Exists(path));
    } else {
      EXPECT_EQ(ReadWholeFile(path), c.content_after);
    }
  }
}

TEST(FileOpen, FailureLeavesTheSystemErrorCode) {
  ScopedTempFolder folder;
  platform::File file = platform::File::Open(folder.File("missing"), platform::kGenericRead,
                                             platform::kOpenExisting, 0);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(platform::LastErrorCode(), 2u);  // ENOENT and ERROR_FILE_NOT_FOUND alike
}

// A plain POSIX open for reading succeeds on a directory, so on Linux File::Open has to refuse one
// explicitly to match Windows.
TEST(FileOpen, AFolderDoesNotOpen) {
  ScopedTempFolder folder;
  EXPECT_FALSE(
      platform::File::Open(folder.path(), platform::kGenericRead, platform::kOpenExisting, 0)
          .IsOpen());
}

TEST(File, WritesReadsAndSizes) {
  ScopedTempFolder folder;
  const std::string path = folder.File("data.bin");
  platform::File file = platform::File::Open(path, kReadWrite, platform::kCreateAlways, 0);
  ASSERT_TRUE(file.IsOpen());
  uint32_t written = 0;
  ASSERT_TRUE(file.Write("abcdef", 6, written));
  EXPECT_EQ(written, 6u);
  EXPECT_EQ(file.Size(), 6u);
  file.Close();
  // A closed file gives an empty optional, which keeps it distinct from an open file of size 0.
  EXPECT_FALSE(file.Size().has_value());

  file = platform::File::Open(path, platform::kGenericRead, platform::kOpenExisting,
                              platform::kFileFlagSequentialScan);
  char buffer[16] = {};
  uint32_t bytes_read = 0;
  // Reads continue where the last one stopped: of the six bytes, four come first, and a request
  // for sixteen then gets the two left. A short count is not an error. The end of the file is a
  // successful read of zero bytes, so callers must test the count as well as the result.
  ASSERT_TRUE(file.Read(buffer, 4, bytes_read));
  EXPECT_EQ(std::string(buffer, bytes_read), "abcd");
  ASSERT_TRUE(file.Read(buffer, sizeof buffer, bytes_read));
  EXPECT_EQ(std::string(buffer, bytes_read), "ef");
  ASSERT_TRUE(file.Read(buffer, sizeof buffer, bytes_read));
  EXPECT_EQ(bytes_read, 0u);
  EXPECT_FALSE(file.Write("x", 1, written));  // opened for reading only
}

TEST(File, MovedFromFileIsClosed) {
  ScopedTempFolder folder;
  platform::File first =
      platform::File::Open(folder.File("a"), kReadWrite, platform::kCreateAlways, 0);
  platform::File second = std::move(first);
  EXPECT_FALSE(first.IsOpen());
  EXPECT_TRUE(second.IsOpen());
}

TEST(File, SetTimesSetsLastWriteAndZeroKeepsATime) {
  ScopedTempFolder folder;
  const std::string path = folder.File("t.txt");
  // 2001-02-03 04:05:06 UTC; and one before 1970, which Unix time counts negative (Wine keeps
  // file times as Unix times and cannot go there).
  const platform::FileTime times[] = {126256467060000000ull, 112589990684262400ull};
  for (const platform::FileTime time : times) {
    if (time < 116444736000000000ull && !OnLinux())
      continue;
    // Open always creates the file in the first round and reopens the same one in later rounds.
    platform::File file = platform::File::Open(path, kReadWrite, platform::kOpenAlways, 0);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.SetTimes(time, time, time));
    file.Close();
    EXPECT_EQ(LastWriteTime(path), time);
  }
  platform::File file = platform::File::Open(path, kReadWrite, platform::kOpenExisting, 0);
  // A zero in the third place must leave the last write time as it was, even though another time
  // is being set in the same call. The value expected below is the one the last loop round stored:
  // the second entry on Linux, the first elsewhere, where the second is skipped.
  EXPECT_TRUE(file.SetTimes(0, 126256467060000000ull, 0));
  file.Close();
  EXPECT_EQ(LastWriteTime(path), OnLinux() ? times[1] : times[0]);
}

TEST(Paths, LookUpAndMakeDirectory) {
  ScopedTempFolder folder;
  const std::string file = folder.File("file");
  const std::string sub = folder.File("sub");
  WriteWholeFile(file, "x");
  EXPECT_EQ(platform::LookUpPath(file), platform::PathKind::kFile);
  EXPECT_EQ(platform::LookUpPath(sub), platform::PathKind::kMissing);
  EXPECT_EQ(platform::MakeDirectory(sub), platform::MakeDirectoryResult::kCreated);
  EXPECT_EQ(platform::LookUpPath(sub), platform::PathKind::kDirectory);
  EXPECT_EQ(platform::MakeDirectory(sub), platform::MakeDirectoryResult::kAlreadyExists);
  // A plain file in the way gives the same result as an existing folder, so kAlreadyExists does
  // not prove there is a folder to use. LookUpPath tells the two apart.
  EXPECT_EQ(platform::MakeDirectory(file), platform::MakeDirectoryResult::kAlreadyExists);
  // Only the last path component is created. The parent "no" does not exist, so the call fails
  // instead of making both levels.
  EXPECT_EQ(platform::MakeDirectory(folder.File("no/such")),
            platform::MakeDirectoryResult::kFailed);
}

TEST(Paths, BackslashesSeparateOnEveryTarget) {
  ScopedTempFolder folder;
  // On Linux a backslash is an ordinary character in a file name. Without conversion this would
  // create one oddly named entry beside the scratch folder, so the checks that go through File and
  // JoinPath prove that real nesting came about.
  const std::string sub = folder.path() + "\\sub";
  ASSERT_EQ(platform::MakeDirectory(sub), platform::MakeDirectoryResult::kCreated);
  platform::File file =
      platform::File::Open(sub + "\\f.txt", kReadWrite, platform::kCreateAlways, 0);
  ASSERT_TRUE(file.IsOpen());
  uint32_t written = 0;
  ASSERT_TRUE(file.Write("hi", 2, written));
  file.Close();
  EXPECT_EQ(ReadWholeFile(test_support::JoinPath(folder.File("sub"), "f.txt")), "hi");
  EXPECT_EQ(platform::ReadAttributes(sub) & platform::kFileAttributeDirectory,
            platform::kFileAttributeDirectory);
  EXPECT_TRUE(platform::CopyFileReplacing(sub + "\\f.txt", sub + "\\g.txt"));
  EXPECT_TRUE(platform::MoveFileNoReplace(sub + "\\g.txt", sub + "\\h.txt"));
  EXPECT_TRUE(platform::RemoveFile(sub + "\\h.txt"));
  // The trailing separator must not keep the folder from being found and removed.
  EXPECT_TRUE(platform::RemoveTree(sub + "\\"));
  EXPECT_FALSE(Exists(folder.File("sub")));
}

TEST(CopyFileReplacing, ReplacesButNeverCopiesAFileOntoItself) {
  ScopedTempFolder folder;
  const std::string source = folder.File("source");
  const std::string destination = folder.File("destination");
  WriteWholeFile(source, "new content");
  WriteWholeFile(destination, "old");
  EXPECT_TRUE(platform::CopyFileReplacing(source, destination));
  EXPECT_EQ(ReadWholeFile(destination), "new content");
  // Opening the destination with truncation would empty the source before a byte was read, so a
  // copy onto itself has to be refused before anything is written.
  EXPECT_FALSE(platform::CopyFileReplacing(source, source));
  EXPECT_EQ(ReadWholeFile(source), "new content");
  EXPECT_FALSE(platform::CopyFileReplacing(folder.File("missing"), destination));
  // A missing source must be noticed before the destination is opened for replacing, or the failed
  // copy would destroy what was there.
  EXPECT_EQ(ReadWholeFile(destination), "new content");
}

TEST(MoveFileNoReplace, MovesFilesAndFoldersButNeverOntoAnExistingFile) {
  ScopedTempFolder folder;
  const std::string source = folder.File("source");
  const std::string taken = folder.File("taken");
  WriteWholeFile(source, "s");
  WriteWholeFile(taken, "t");
  // POSIX rename silently replaces an existing file, so on Linux the refusal needs more than a
  // bare rename.
  EXPECT_FALSE(platform::MoveFileNoReplace(source, taken));
  EXPECT_EQ(ReadWholeFile(source), "s");
  EXPECT_EQ(ReadWholeFile(taken), "t");

  EXPECT_TRUE(platform::MoveFileNoReplace(source, folder.File("moved")));
  EXPECT_FALSE(Exists(source));
  EXPECT_EQ(ReadWholeFile(folder.File("moved")), "s");

  ASSERT_EQ(platform::MakeDirectory(folder.File("dir")), platform::MakeDirectoryResult::kCreated);
  EXPECT_TRUE(platform::MoveFileNoReplace(folder.File("dir"), folder.File("dir2")));
  EXPECT_EQ(platform::LookUpPath(folder.File("dir2")), platform::PathKind::kDirectory);
}

TEST(MoveFileNoReplace, CopiesAcrossFileSystemsOnlyToAFreeName) {
  if (!OnLinux() || !fs::is_directory("/dev/shm"))
    GTEST_SKIP() << "needs a second file system";
  ScopedTempFolder folder;
  // /dev/shm is normally memory-backed and separate from the disk, where rename cannot cross over
  // and the move becomes a copy and a delete. The name borrows the scratch folder's own name to
  // keep test runs apart. The file lies outside that folder, so the test removes it itself.
  const std::string other = "/dev/shm/velloro-move-" + fs::path(folder.path()).filename().string();
  const std::string source = folder.File("source");
  WriteWholeFile(source, "payload");
  WriteWholeFile(other, "kept");
  // The copying route must keep the no-replace rule too. The other file is then removed, and the
  // same move succeeds.
  EXPECT_FALSE(platform::MoveFileNoReplace(source, other));
  EXPECT_EQ(ReadWholeFile(other), "kept");
  fs::remove(other);
  EXPECT_TRUE(platform::MoveFileNoReplace(source, other));
  EXPECT_FALSE(Exists(source));
  EXPECT_EQ(ReadWholeFile(other), "payload");
  fs::remove(other);
}

// A rename in one step, which the installation's journal relies on: never a copy, never over
// an existing file.
TEST(RenameFileNoReplace, RenamesWithinTheVolumeOnly) {
  ScopedTempFolder folder;
  const std::string source = folder.File("source");
  WriteWholeFile(source, "payload");
  WriteWholeFile(folder.File("taken"), "kept");
  EXPECT_FALSE(platform::RenameFileNoReplace(source, folder.File("taken")));
  EXPECT_EQ(ReadWholeFile(folder.File("taken")), "kept");
  EXPECT_TRUE(platform::RenameFileNoReplace(source, folder.File("renamed")));
  EXPECT_FALSE(Exists(source));
  EXPECT_EQ(ReadWholeFile(folder.File("renamed")), "payload");

  if (!OnLinux() || !fs::is_directory("/dev/shm"))
    GTEST_SKIP() << "needs a second file system";
  const std::string other =
      "/dev/shm/velloro-rename-" + fs::path(folder.path()).filename().string();
  EXPECT_FALSE(platform::RenameFileNoReplace(folder.File("renamed"), other));
  EXPECT_FALSE(Exists(other)) << "not copied";
  EXPECT_EQ(ReadWholeFile(folder.File("renamed")), "payload");
}

TEST(RemoveTree, RemovesAFolderWithContentAndASingleFile) {
  ScopedTempFolder folder;
  const std::string tree = folder.File("tree");
  fs::create_directories(Native(test_support::JoinPath(tree, "a")));
  WriteWholeFile(test_support::JoinPath(tree, "top.txt"), "1");
  WriteWholeFile(test_support::JoinPath(test_support::JoinPath(tree, "a"), "deep.txt"), "2");
  EXPECT_TRUE(platform::RemoveTree(tree));
  EXPECT_FALSE(Exists(tree));

  WriteWholeFile(folder.File("single"), "x");
  EXPECT_TRUE(platform::RemoveTree(folder.File("single")));
  EXPECT_FALSE(Exists(folder.File("single")));
  // Nothing to remove counts as failure, so a caller that does not mind a missing path must allow
  // for false.
  EXPECT_FALSE(platform::RemoveTree(folder.File("missing")));
}

TEST(RemoveTree, LeavesTheTargetsOfLinksAlone) {
  if (!OnLinux())
    GTEST_SKIP() << "links are a Linux matter here";
  ScopedTempFolder folder;
  const std::string outside = folder.File("outside");
  fs::create_directories(outside);
  WriteWholeFile(test_support::JoinPath(outside, "keep.txt"), "keep");
  fs::create_directories(folder.File("tree"));
  // A removal that followed the link would descend into the outside folder and delete keep.txt.
  // The link itself has to go, or the tree could not be emptied.
  fs::create_directory_symlink(outside, folder.File("tree/link"));
  EXPECT_TRUE(platform::RemoveTree(folder.File("tree")));
  EXPECT_FALSE(Exists(folder.File("tree")));
  EXPECT_EQ(ReadWholeFile(test_support::JoinPath(outside, "keep.txt")), "keep");
}

TEST(RemoveTree, RefusesTheRoot) {
  if (!OnLinux())
    GTEST_SKIP() << "the Windows shell refuses a drive itself";
  // This spelling names the root without being equal to "/", so comparing the text with "/" alone
  // would not catch it.
  EXPECT_FALSE(platform::RemoveTree("/."));
}

TEST(Attributes, AsWindowsReportsThem) {
  ScopedTempFolder folder;
  WriteWholeFile(folder.File("plain.txt"), "x");
  WriteWholeFile(folder.File(".hidden"), "x");
  struct {
    std::string path;
    // Bits in "set" must be present and bits in "clear" absent. Other bits are not checked, so an
    // attribute outside both masks does not fail the row.
    uint32_t set;
    uint32_t clear;
  } const cases[] = {
      {folder.File("plain.txt"), platform::kFileAttributeArchive,
       platform::kFileAttributeDirectory | platform::kFileAttributeReadOnly |
           platform::kFileAttributeHidden},
      {folder.path(), platform::kFileAttributeDirectory, platform::kFileAttributeArchive},
      {folder.File(".hidden"), platform::kFileAttributeHidden, platform::kFileAttributeDirectory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const uint32_t attributes = platform::ReadAttributes(c.path);
    EXPECT_EQ(attributes & c.set, c.set);
    EXPECT_EQ(attributes & c.clear, 0u);
  }
  EXPECT_EQ(platform::ReadAttributes(folder.File("missing")), platform::kInvalidFileAttributes);
  EXPECT_FALSE(platform::WriteAttributes(folder.File("missing"), platform::kFileAttributeNormal));
}

TEST(Attributes, ReadOnlyRoundTrip) {
  ScopedTempFolder folder;
  const std::string path = folder.File("f.txt");
  WriteWholeFile(path, "x");
  ASSERT_TRUE(platform::WriteAttributes(path, platform::kFileAttributeReadOnly));
  EXPECT_NE(platform::ReadAttributes(path) & platform::kFileAttributeReadOnly, 0u);
  if (OnLinux()) {
    const fs::perms write_bits =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // Read-only must take the write bit from owner, group and others together. Clearing only the
    // owner's would leave the file writable for others.
    EXPECT_EQ(fs::status(path).permissions() & write_bits, fs::perms::none);
  }
  ASSERT_TRUE(platform::WriteAttributes(path, platform::kFileAttributeNormal));
  EXPECT_EQ(platform::ReadAttributes(path) & platform::kFileAttributeReadOnly, 0u);
  platform::File file =
      platform::File::Open(path, platform::kGenericWrite, platform::kOpenExisting, 0);
  EXPECT_TRUE(file.IsOpen());
}

// Read and write bits come from the folder, and execute bits stay only where the file had them and
// the folder grants access. Folder 0750 with file 0755 gives 0640 plus 0110, so 0750. Folder 0777
// with file 0700 gives 0666 plus 0100, so 0766: the group gains access but cannot execute. A file
// whose owner cannot write gets no write bits.
TEST(CopyFolderSecurity, LinuxFileTakesTheFolderModes) {
  if (!OnLinux())
    GTEST_SKIP() << "the DACL copy is checked through the file manager";
  using P = fs::perms;
  struct {
    P folder;
    P file;
    P expected;
    // The first bytes decide whether a file counts as a program: "#!" and the ELF mark do, a lone
    // "#" does not. The ELF literal is split because a hex escape takes in every hex digit after
    // it and would swallow the E.
    const char* content = "x";
  } const cases[] = {
      {P(0750), P(0644), P(0640)},
      {P(0750), P(0755), P(0750)},  // executables stay executable where readable
      {P(0700), P(0644), P(0600)},
      {P(0755), P(0444), P(0444)},  // read-only stays read-only
      {P(0777), P(0700), P(0766)},
      // A downloaded program has no execute bits yet: it gets them where it is readable.
      {P(0755), P(0644), P(0755), "#!/bin/sh\n"},
      {P(0750), P(0600), P(0750),
       "\x7f"
       "ELF\x02"},
      {P(0755), P(0444), P(0555), "#!/bin/sh\n"},
      {P(0755), P(0644), P(0644), "#"},
      // A read-only folder leaves its files' owner their write bit (and nobody else one).
      {P(0555), P(0644), P(0644)},
      {P(0555), P(0664), P(0644)},
      {P(0555), P(0444), P(0444)},
  };
  for (const auto& c : cases) {
    // The trace prints the folder mode in decimal, so 0750 shows as 488. Some rows share a folder
    // mode, so the mode alone may not identify the row.
    SCOPED_TRACE(static_cast<int>(c.folder));
    ScopedTempFolder scratch;
    const std::string folder = scratch.File("rules");
    const std::string file = scratch.File("file");
    fs::create_directory(folder);
    WriteWholeFile(file, c.content);
    // Modes are set after creation because the umask would cut down those given at creation, and
    // because a file that is already 0444 could refuse the write of its content. The file sits
    // beside the folder, not in it, so the folder's mode does not affect access to it.
    fs::permissions(folder, c.folder);
    fs::permissions(file, c.file);
    EXPECT_TRUE(platform::CopyFolderSecurity(folder, file));
    // The mask leaves out the set-user-ID, set-group-ID and sticky bits, which are no part of the
    // expectation.
    EXPECT_EQ(fs::status(file).permissions() & P::all, c.expected);
  }
}

TEST(CopyFolderSecurity, NeedsAFolderToCopyFromAndAFileToCopyTo) {
  ScopedTempFolder folder;
  WriteWholeFile(folder.File("file"), "x");
  EXPECT_TRUE(platform::CopyFolderSecurity(folder.path(), folder.File("file")));
  EXPECT_FALSE(platform::CopyFolderSecurity(folder.File("missing"), folder.File("file")));
  EXPECT_FALSE(platform::CopyFolderSecurity(folder.path(), folder.File("missing")));
}

TEST(WaitForPipe, NoServerMeansNoWait) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::WaitForPipe("\\\\.\\pipe\\VelloroNobodyListensHere", 1000));
  // The limit is below the 1000 ms timeout, so a call that waits its full time fails here even
  // though it also returns false. The steady clock keeps changes of the system time out of the
  // measurement.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

}  // namespace
