// Installing downloaded files over real folders: backups, placement, registration, attributes,
// and where the installation stops.

#include "items/file_installation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "item_test_fixture.h"
#include "log/system_error_text.h"
#include "platform/file_system.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "support/zip_writer.h"

namespace items {
namespace {

using items_test::LogLines;
using test_support::JoinPath;
using test_support::ReadWholeFile;
using test_support::WriteWholeFile;
using test_support::ZipArchive;
using test_support::ZipFile;
using test_support::ZipFolder;
constexpr test_support::ZipMethod kDeflated = test_support::ZipMethod::kDeflated;
using testing::HasSubstr;

// Files go from `download_folder_` to `client_`, both below the test's own folder. A test prepares
// entries with Downloaded, calls Install, then checks the log since `mark_` and the files on disk.
class FileInstallationTest : public items_test::ItemTest {
 protected:
  // Makes the download folder but not `client_`. Tests that need an older client file create that
  // folder themselves; in the others the installation has to make it.
  void SetUp() override {
    ASSERT_EQ(platform::MakeDirectory(download_folder_), platform::MakeDirectoryResult::kCreated);
  }

  // An entry for the client file `name`, downloaded as UpdateFile<number> with `bytes`.
  FileEntry Downloaded(const std::string& name, int number, const std::string& bytes) {
    // Only the download is written to disk. A test that wants a file replaced has to create the
    // client's copy itself.
    FileEntry entry;
    entry.local_path = JoinPath(client_, name);
    // Ties the entry to its file in the download folder: number 2 gives UpdateFile2, a name the
    // tests also spell out to plant backups or to check the log.
    entry.temporary_name = "UpdateFile" + std::to_string(number);
    entry.download_needed = true;
    entry.size = static_cast<int32_t>(bytes.size());
    WriteWholeFile(JoinPath(download_folder_, entry.temporary_name), bytes);
    return entry;
  }

  bool Install(const std::vector<FileEntry>& files) {
    // Set anew at each call, so a test that installs twice compares the second log by itself.
    mark_ = LogMark();
    return InstallFiles(files, download_folder_, {log_, file_managers_});
  }

  // True for a folder as well as for a file, since it just asks whether the path is missing.
  [[nodiscard]] bool Exists(const std::string& path) const {
    return platform::LookUpPath(path) != platform::PathKind::kMissing;
  }

  const std::string client_ = folder_.File("app");
  const std::string download_folder_ = folder_.File("VelloroFiles");
  size_t mark_ = 0;
};

TEST_F(FileInstallationTest, NewAndReplacedFilesArePutInPlaceAndTheFolderGoes) {
  ASSERT_EQ(platform::MakeDirectory(client_), platform::MakeDirectoryResult::kCreated);
  WriteWholeFile(JoinPath(client_, "app.dll"), "old copy");
  // The first entry replaces the old copy, the second is new. Its backslash has to act as a
  // separator on Linux too: the result is looked up as a file in the folder `sub`, not as one name
  // with a backslash in it.
  std::vector<FileEntry> files = {Downloaded("app.dll", 1, "new copy"),
                                  Downloaded("sub\\added.txt", 2, "added")};
  files.push_back(Downloaded("flags.txt", 3, "flagged"));
  // Changes the entry just added, so it has to follow the push_back of flags.txt directly.
  files.back().hidden = true;
  files.back().read_only = true;
  // A backup left by an earlier run that failed.
  WriteWholeFile(JoinPath(download_folder_, "UpdateFile1.bak"), "stale");

  EXPECT_TRUE(Install(files));
  EXPECT_EQ(LogSince(mark_), LogLines({"Moving files to directories"}));
  EXPECT_EQ(ReadWholeFile(JoinPath(client_, "app.dll")), "new copy");
  EXPECT_EQ(ReadWholeFile(JoinPath(client_, "sub/added.txt")), "added") << "folder made";
  const uint32_t attributes = platform::ReadAttributes(JoinPath(client_, "flags.txt"));
  // The attributes are a bit mask; the one bit is tested by itself, as others may be set as well.
  EXPECT_NE(attributes & platform::kFileAttributeReadOnly, 0u);
  // Linux files have no hidden bit to keep.
  if (test_support::IsWindows()) {
    EXPECT_NE(attributes & platform::kFileAttributeHidden, 0u);
  }
  EXPECT_FALSE(Exists(download_folder_)) << "the downloads and backups go with it";
  (void)platform::WriteAttributes(JoinPath(client_, "flags.txt"), platform::kFileAttributeNormal);
}

TEST_F(FileInstallationTest, EmptyListOnlyRemovesTheDownloadFolder) {
  // No entry names this file: the folder goes with all its content, not just with the files of the
  // list.
  WriteWholeFile(JoinPath(download_folder_, "UpdateFile9"), "left over");
  EXPECT_TRUE(Install({}));
  EXPECT_EQ(LogSince(mark_), LogLines({"Moving files to directories"}));
  EXPECT_FALSE(Exists(download_folder_));
}

TEST_F(FileInstallationTest, RegistrationIsLoggedAndAFailureStopsTheList) {
  const std::string library =
      std::string("register_probe") + (test_support::IsWindows() ? ".dll" : ".so");
  // This library can be placed but not registered, so the second entry fails after its file is
  // already in the client folder.
  const std::string missing_entry =
      std::string("no_register") + (test_support::IsWindows() ? ".dll" : ".so");
  const std::string trace = folder_.File("trace.txt");
  // The library writes to this file when it is registered, which proves that the call was made and
  // not merely logged.
  test_support::ScopedEnvironment probe("VELLORO_REGISTER_PROBE_FILE", trace);
  std::vector<FileEntry> files = {
      Downloaded(library, 1, ReadWholeFile(JoinPath(test_support::TestProgramsFolder(), library))),
      Downloaded(missing_entry, 2,
                 ReadWholeFile(JoinPath(test_support::TestProgramsFolder(), missing_entry))),
      Downloaded("after.txt", 3, "never placed")};
  // The third entry is left without registration; it is there to show that the list ends at the
  // second.
  files[0].register_server = true;
  files[1].register_server = true;

  EXPECT_FALSE(Install(files));
  // The undo runs backwards, second file before first. Both were new, so they are removed instead
  // of being replaced by a backup, and the closing line is logged all the same.
  EXPECT_EQ(LogSince(mark_),
            LogLines({"Moving files to directories",
                      "A file was successfully registered:\t" + files[0].local_path,
                      "Unable to register:\t" + files[1].local_path,
                      "Removed the added file:\t" + files[1].local_path,
                      "Removed the added file:\t" + files[0].local_path,
                      "The files replaced so far were put back"}));
  // A single line: the library was registered once, and the undo added nothing to the trace.
  EXPECT_EQ(ReadWholeFile(trace), "registered\n");
  EXPECT_FALSE(Exists(files[1].local_path)) << "placed, then taken away again";
  EXPECT_FALSE(Exists(files[2].local_path));
  EXPECT_TRUE(Exists(download_folder_)) << "kept for the next run";
}

TEST_F(FileInstallationTest, AnArchiveThatCannotBeOpenedStopsTheList) {
  // The second download has the first letters of an archive and nothing valid after them, so it
  // fails on opening, before anything is extracted.
  std::vector<FileEntry> files = {Downloaded("first.txt", 1, "first"),
                                  Downloaded("bundle.zip", 2, "PK not really")};
  files[1].unzip = true;
  files[1].register_server = true;
  EXPECT_FALSE(Install(files));
  // Nothing came out of the archive, so the file installed before it is taken back. An archive
  // that fails half way ends differently: there the log has no undo lines.
  EXPECT_EQ(LogSince(mark_),
            LogLines({"Moving files to directories",
                      "Unable to open zip file:\t" + JoinPath(download_folder_, "UpdateFile2"),
                      "Removed the added file:\t" + files[0].local_path,
                      "The files replaced so far were put back"}));
  EXPECT_FALSE(Exists(files[0].local_path)) << "installed before the archive, then taken away";
  EXPECT_FALSE(Exists(files[1].local_path)) << "an archive is never placed under its own name";
}

TEST_F(FileInstallationTest, AnArchiveIsExtractedIntoTheFolderOfItsPath) {
  ASSERT_EQ(platform::MakeDirectory(client_), platform::MakeDirectoryResult::kCreated);
  // The client's copy of the archive is backed up like any file, and does not come back.
  WriteWholeFile(JoinPath(client_, "bundle.zip"), "the old archive");
  // Replaced by the archive's entry of the same name, although the list has no entry for it.
  WriteWholeFile(JoinPath(client_, "readme.txt"), "old readme");
  std::vector<FileEntry> files = {
      Downloaded("bundle.zip", 1,
                 ZipArchive({ZipFolder("bin/"), ZipFile("bin/a.dll", "library", kDeflated),
                             ZipFile("readme.txt", "new readme")})),
      Downloaded("single.zip", 2, ZipArchive({ZipFile("one.txt", "one")}))};
  files[0].unzip = true;
  files[0].register_server = true;  // never for an archive
  files[1].unzip = true;

  EXPECT_TRUE(Install(files));
  // The folder counts too: bin/, bin/a.dll and readme.txt make 3. A count of one has its own
  // wording. There is no line about registration, although the first entry asks for it.
  EXPECT_EQ(LogSince(mark_),
            LogLines({"Moving files to directories", "Unzipped 3 file(s)", "Unzipped 1 file"}));
  EXPECT_EQ(ReadWholeFile(JoinPath(JoinPath(client_, "bin"), "a.dll")), "library");
  EXPECT_EQ(ReadWholeFile(JoinPath(client_, "readme.txt")), "new readme") << "replaced";
  EXPECT_EQ(ReadWholeFile(JoinPath(client_, "one.txt")), "one");
  // The old archive was taken away as a backup, and the backup went with the download folder.
  EXPECT_FALSE(Exists(JoinPath(client_, "bundle.zip")));
  EXPECT_FALSE(Exists(JoinPath(client_, "single.zip")));
  EXPECT_FALSE(Exists(download_folder_));
}

TEST_F(FileInstallationTest, AnArchiveThatFailsHalfWayStopsTheList) {
  test_support::ZipEntry damaged = ZipFile("b.txt", "data whose CRC is wrong");
  // Only the recorded CRC is wrong. The archive still opens and a.txt is extracted before the
  // check on b.txt fails.
  damaged.crc = 1;
  std::vector<FileEntry> files = {
      Downloaded("bundle.zip", 1, ZipArchive({ZipFile("a.txt", "a"), damaged})),
      Downloaded("after.txt", 2, "never placed")};
  files[0].unzip = true;
  EXPECT_FALSE(Install(files));
  // No undo lines follow, since what was extracted before the failure is left in place.
  EXPECT_EQ(LogSince(mark_), LogLines({"Moving files to directories",
                                       "Unable to extract zip files:\t" +
                                           JoinPath(download_folder_, "UpdateFile1")}));
  EXPECT_EQ(ReadWholeFile(JoinPath(client_, "a.txt")), "a") << "extracted before, and stays";
  // The damaged file must not be left under its own name, where the client would take it for a
  // good one.
  EXPECT_FALSE(Exists(JoinPath(client_, "b.txt")));
  EXPECT_FALSE(Exists(files[1].local_path));
  EXPECT_TRUE(Exists(download_folder_)) << "kept for the next run";
}

// The log's lines against `expected`, where a line ending in "*" stands for its start followed
// by some text (a system's reason, worded by each system in its own way).
void ExpectLines(const std::string& log, const std::vector<std::string>& expected) {
  std::vector<std::string> lines;
  // Each line is a tab, the text and CR LF. For "\tab\r\n" the end is at 3, so two characters from
  // 1 give "ab", and the next line starts at 5.
  for (size_t at = 0; at < log.size();) {
    const size_t end = log.find("\r\n", at);
    lines.push_back(log.substr(at + 1, end - at - 1));  // without the leading tab
    // A last line without CR LF ends the loop. Its length, worked out from npos, is far too large,
    // and substr cuts it off at the end of the log.
    at = end == std::string::npos ? log.size() : end + 2;
  }
  // Leaves this helper before the loop could read past the end of `expected`; the calling test
  // still goes on.
  ASSERT_EQ(lines.size(), expected.size()) << log;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& want = expected[i];
    // back() is undefined for an empty string, so that is ruled out first. An empty expected line
    // then matches nothing but an empty line.
    if (!want.empty() && want.back() == '*') {
      const std::string start = want.substr(0, want.size() - 1);
      // Searching backwards from 0 can match at 0 alone, which makes this a test for the start of
      // the line.
      EXPECT_EQ(lines[i].rfind(start, 0), 0u) << lines[i];
      // The star has to stand for at least one character, so a reason that was left empty fails.
      EXPECT_GT(lines[i].size(), start.size()) << lines[i];
    } else {
      EXPECT_EQ(lines[i], want);
    }
  }
}

TEST_F(FileInstallationTest, WhereTheFileCannotGoTheLogSaysWhy) {
  // A file where the folders should be: neither the backup nor the placement can be made.
  ASSERT_EQ(platform::MakeDirectory(client_), platform::MakeDirectoryResult::kCreated);
  // With a file of this name in the way, `blocked\app.dll` has no folder to go into and none can
  // be made.
  WriteWholeFile(JoinPath(client_, "blocked"), "a file");
  WriteWholeFile(JoinPath(client_, "app.dll"), "old copy");

  FileEntry placed = Downloaded("blocked\\app.dll", 1, "new");
  EXPECT_FALSE(Install({placed}));
  const std::string downloaded = JoinPath(download_folder_, "UpdateFile1");
  // The move is tried first and the copy after it, and each gives its own reason. The empty text
  // at the end is the blank line that closes the report.
  ExpectLines(
      LogSince(mark_),
      {"Moving files to directories", "Copy to destination", "Error moving file:\t" + downloaded,
       "File destination:\t" + placed.local_path, "Move failed:\t*", "Copy failed:\t*", ""});

  // A folder with something in it where the backup should go.
  FileEntry backed_up = Downloaded("app.dll", 1, "new");
  const std::string backup = JoinPath(download_folder_, "UpdateFile1.bak");
  const std::string backup_folder = JoinPath(download_folder_, "UpdateFile1.bak");
  ASSERT_EQ(platform::MakeDirectory(backup_folder), platform::MakeDirectoryResult::kCreated);
  // A folder with something in it cannot be removed by a plain delete, nor can a file take its
  // place, so the backup has nowhere to go.
  WriteWholeFile(JoinPath(backup_folder, "inside"), "in the way");
  EXPECT_FALSE(Install({backed_up}));
  // May be read after the installation because the file was not touched; the log shows the number
  // in decimal behind the path.
  const uint32_t attributes = platform::ReadAttributes(backed_up.local_path);
  ExpectLines(LogSince(mark_),
              {"Moving files to directories", "Copy to backup",
               "Error moving file:\t" + backed_up.local_path + ", " + std::to_string(attributes),
               "Backup location:\t" + backup, "Move failed:\t*", "Copy failed:\t*", ""});
  EXPECT_EQ(ReadWholeFile(backed_up.local_path), "old copy") << "untouched";
}

// A name longer than the file system takes: both steps give the system's reason.
TEST_F(FileInstallationTest, ANameTooLongIsTheReasonOfBothSteps) {
  // 300 letters and the extension make 304 characters, while common file systems stop at 255 for
  // one name.
  FileEntry placed = Downloaded(std::string(300, 'n') + ".dll", 1, "new");
  EXPECT_FALSE(Install({placed}));
  // Elsewhere than on Windows the error number is known, so the whole text is compared; on Windows
  // any text is accepted.
  const std::string reason =
      test_support::IsWindows() ? "*" : clientlog::SystemErrorText(ENAMETOOLONG);
  ExpectLines(LogSince(mark_), {"Moving files to directories", "Copy to destination",
                                "Error moving file:\t" + JoinPath(download_folder_, "UpdateFile1"),
                                "File destination:\t" + placed.local_path,
                                "Move failed:\t" + reason, "Copy failed:\t" + reason, ""});
}

}  // namespace
}  // namespace items
