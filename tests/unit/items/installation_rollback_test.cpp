// An installation that fails, or that was stopped part-way, leaves the client's files as they
// were: over real folders, with the journal the installation really writes.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "item_test_fixture.h"
#include "items/file_installation.h"
#include "items/install_journal.h"
#include "platform/file_find.h"
#include "platform/file_system.h"
#include "support/crc32.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace items {
namespace {

using items_test::LogLines;
using test_support::JoinPath;
using test_support::ReadWholeFile;
using test_support::WriteWholeFile;

// The log without the system's reasons of failed moves and copies, which each system words in
// its own way; `reasons` counts them.
std::string WithoutReasons(const std::string& log, size_t* reasons = nullptr) {
  std::string kept;
  size_t count = 0;
  // Each piece keeps its line break, so what is kept joins up exactly as it stood in the log. A
  // last line without a break runs to the end of the text.
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find("\r\n", at);
    end = end == std::string::npos ? log.size() : end + 2;
    const std::string line = log.substr(at, end - at);
    if (line.rfind("\tMove failed:\t", 0) == 0 || line.rfind("\tCopy failed:\t", 0) == 0)
      ++count;
    else
      kept += line;
    at = end;
  }
  if (reasons != nullptr)
    *reasons = count;
  return kept;
}

using Snapshot = std::map<std::string, std::string>;

// Every file below `folder` with its bytes, and every folder as "name/".
void Take(const std::string& folder, const std::string& prefix, Snapshot& snapshot) {
  const std::optional<std::vector<platform::FolderEntry>> entries = platform::ListFolder(folder);
  // ASSERT leaves only this function, and needs it to return void. The caller then goes on with an
  // incomplete snapshot, but the test is already marked as failed.
  ASSERT_TRUE(entries.has_value()) << folder;
  for (const platform::FolderEntry& entry : *entries) {
    const std::string path = JoinPath(folder, entry.name);
    if (entry.is_directory) {
      // The slash keeps a folder from passing for a file of the same name, which matters where a
      // folder may take a file's place.
      snapshot[prefix + entry.name + "/"] = "";
      Take(path, prefix + entry.name + "/", snapshot);
    } else {
      snapshot[prefix + entry.name] = ReadWholeFile(path);
    }
  }
}

Snapshot Take(const std::string& folder) {
  Snapshot snapshot;
  Take(folder, "", snapshot);
  return snapshot;
}

std::string LibraryName(const std::string& base) {
  return base + (test_support::IsWindows() ? ".dll" : ".so");
}

// Sets up a client folder holding the old release and a separate download folder for new files,
// backups and journal. A test prepares entries or a journal, calls Install() or Repair(), then
// compares the log since that call and a snapshot of the client folder with what it expects.
class RollbackTest : public items_test::ItemTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(platform::MakeDirectory(client_), platform::MakeDirectoryResult::kCreated);
    ASSERT_EQ(platform::MakeDirectory(download_folder_), platform::MakeDirectoryResult::kCreated);
    // The same map supplies the files and is later compared with Take(client_), so a file left
    // over fails a test just as a missing or changed one does.
    for (const auto& [name, bytes] : old_release_)
      WriteWholeFile(JoinPath(client_, name), bytes);
  }

  // An entry for the client file `name`, downloaded as UpdateFile<number> unless `bytes` is
  // empty (then it never arrived).
  FileEntry Entry(const std::string& name, int number, const std::string& bytes) {
    // The download is written right here, so a test that removes it or puts something in its way
    // has to do so after building the entry.
    FileEntry entry;
    entry.local_path = JoinPath(client_, name);
    entry.temporary_name = "UpdateFile" + std::to_string(number);
    entry.download_needed = true;
    entry.size = static_cast<int32_t>(bytes.size());
    if (!bytes.empty())
      WriteWholeFile(Download(number), bytes);
    return entry;
  }

  [[nodiscard]] std::string Download(int number) const {
    return JoinPath(download_folder_, "UpdateFile" + std::to_string(number));
  }
  // As the installation names it, for the log.
  [[nodiscard]] std::string Backup(int number) const {
    return JoinPath(download_folder_, "UpdateFile" + std::to_string(number) + ".bak");
  }
  [[nodiscard]] std::string Client(const std::string& name) const {
    return JoinPath(client_, name);
  }
  [[nodiscard]] std::string JournalFile() const { return JoinPath(download_folder_, kJournalName); }
  // A folder counts as existing too, since anything but kMissing will do.
  [[nodiscard]] bool Exists(const std::string& path) const {
    return platform::LookUpPath(path) != platform::PathKind::kMissing;
  }

  // The mark is set before the run, so LogSince(mark_) gives the lines of the latest Install() or
  // Repair() only.
  bool Install(const std::vector<FileEntry>& files) {
    mark_ = LogMark();
    return InstallFiles(files, download_folder_, {log_, file_managers_});
  }
  bool Repair() {
    mark_ = LogMark();
    return RepairInstallation(download_folder_, {log_, file_managers_});
  }

  const std::string client_ = folder_.File("app");
  const std::string download_folder_ = folder_.File("VelloroFiles");
  const Snapshot old_release_ = {{"a.txt", "old a"}, {"b.txt", "old b"}, {"c", "old c"}};
  size_t mark_ = 0;
};

// The three points at which an entry can fail: the old file cannot be set aside, the new file
// cannot be put in place, or it is in place but does not register. The later the point, the more
// of that entry has to be undone.
enum class Failure { kBackup, kPlacement, kRegistration };

struct RollbackCase {
  const char* name;
  size_t failing;  // index into the list: a.txt, b.txt, n.txt (new), c (a library)
  Failure failure;
  std::vector<std::string> undo_lines;  // after the failure's own lines
};

TEST_F(RollbackTest, AFailureAtAnyEntryPutsBackWhatTheRunChanged) {
  const std::string library =
      ReadWholeFile(JoinPath(test_support::TestProgramsFolder(), LibraryName("no_register")));
  const std::string all_back = "The files replaced so far were put back";
  // Undoing runs backwards from the failing entry. A failed backup has changed nothing, so the
  // first case expects no undo lines, not even the closing one. A failed placement comes after
  // b.txt was set aside, so b.txt itself goes back before a.txt. In the last case c is already in
  // place when registration fails, and n.txt, which had no old version, is removed rather than put
  // back.
  const std::vector<RollbackCase> cases = {
      {"first, nothing changed yet", 0, Failure::kBackup, {}},
      {"middle",
       1,
       Failure::kPlacement,
       {"Put back:\t" + Client("b.txt"), "Put back:\t" + Client("a.txt"), all_back}},
      {"last",
       3,
       Failure::kRegistration,
       {"Put back:\t" + Client("c"), "Removed the added file:\t" + Client("n.txt"),
        "Put back:\t" + Client("b.txt"), "Put back:\t" + Client("a.txt"), all_back}},
  };
  for (const RollbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FileEntry> files = {Entry("a.txt", 1, "new a"), Entry("b.txt", 2, "new b"),
                                    Entry("n.txt", 3, "added"), Entry("c", 4, library)};
    files[3].register_server = true;
    const FileEntry& failing = files[c.failing];
    // Downloads are numbered from 1 and the list from 0: failing entry 1 is b.txt, with
    // UpdateFile2 and UpdateFile2.bak.
    const int number = static_cast<int>(c.failing) + 1;
    std::string failure_lines;
    if (c.failure == Failure::kBackup) {
      // A folder with something in it where the backup should go.
      const std::string in_the_way = Download(number) + ".bak";
      // Neither a move nor a copy can put a file over a folder that has something in it, so both
      // ways of making the backup fail.
      ASSERT_EQ(platform::MakeDirectory(in_the_way), platform::MakeDirectoryResult::kCreated);
      WriteWholeFile(JoinPath(in_the_way, "inside"), "x");
      // The attributes are read before the run, while the file is still in its place; the failed
      // backup leaves it there.
      failure_lines = LogLines({"Copy to backup",
                                "Error moving file:\t" + failing.local_path + ", " +
                                    std::to_string(platform::ReadAttributes(failing.local_path)),
                                "Backup location:\t" + Backup(number), ""});
    } else if (c.failure == Failure::kPlacement) {
      // With the download gone, the backup still succeeds and the failure comes one step later,
      // when the new file should take its place.
      ASSERT_TRUE(platform::RemoveFile(Download(number)));
      failure_lines =
          LogLines({"Copy to destination",
                    "Error moving file:\t" + JoinPath(download_folder_, failing.temporary_name),
                    "File destination:\t" + failing.local_path, ""});
    } else {
      failure_lines = LogLines({"Unable to register:\t" + failing.local_path});
    }

    EXPECT_FALSE(Install(files));
    std::string expected = LogLines({"Moving files to directories"}) + failure_lines;
    for (const std::string& line : c.undo_lines)
      expected += LogLines({line});
    size_t reasons = 0;
    // A failed move is followed by an attempt to copy, and each gives its own reason, which makes
    // two. A failed registration moves nothing, so a reason in that case would come from the
    // undoing itself.
    EXPECT_EQ(WithoutReasons(LogSince(mark_), &reasons), expected);
    EXPECT_EQ(reasons, c.failure == Failure::kRegistration ? 0u : 2u)
        << "the move's and the copy's";
    EXPECT_EQ(Take(client_), old_release_) << "byte for byte as before";
    EXPECT_FALSE(Exists(JournalFile())) << "nothing is left to undo";
    // The run stops at the failing entry, so the downloads after it have not been touched.
    for (size_t later = c.failing + 1; later < files.size(); ++later)
      EXPECT_TRUE(Exists(Download(static_cast<int>(later) + 1))) << "kept for the next run";
    // Clears the backups, the leftover downloads and the folder put in the backup's way before the
    // next case. The client folder is not rebuilt: each case starts from what the previous
    // rollback restored, so one bad rollback can make later cases fail too.
    platform::RemoveTree(download_folder_);
    ASSERT_EQ(platform::MakeDirectory(download_folder_), platform::MakeDirectoryResult::kCreated);
  }
}

// More files than the journal announces in one write: a failure in a later group puts back the
// files of every group before it, newest first.
TEST_F(RollbackTest, AFailureInALaterGroupPutsBackTheEarlierGroupsToo) {
  constexpr int kFiles = 300;
  std::vector<FileEntry> files;
  Snapshot before = old_release_;
  for (int i = 1; i <= kFiles; ++i) {
    const std::string name = "f" + std::to_string(i);
    WriteWholeFile(Client(name), "old " + name);
    before[name] = "old " + name;
    files.push_back(Entry(name, i, "new " + name));
  }
  ASSERT_TRUE(platform::RemoveFile(Download(kFiles)));

  EXPECT_FALSE(Install(files));
  const std::string log = WithoutReasons(LogSince(mark_));
  std::string undo;
  for (int i = kFiles; i >= 1; --i)
    undo += LogLines({"Put back:\t" + Client("f" + std::to_string(i))});
  undo += LogLines({"The files replaced so far were put back"});
  ASSERT_GE(log.size(), undo.size());
  EXPECT_EQ(log.substr(log.size() - undo.size()), undo);
  EXPECT_EQ(Take(client_), before);
  EXPECT_FALSE(Exists(JournalFile()));
}

TEST_F(RollbackTest, ABackupThatCannotBePutBackIsNamedAndTheNextRunFinishesTheJob) {
  // The second entry's download is a folder, which takes a.txt's place; nothing can then put a
  // file back over it.
  std::vector<FileEntry> files = {Entry("a.txt", 1, "new a"), Entry("a.txt", 2, ""),
                                  Entry("x.txt", 3, "")};
  // The entry was made with no bytes, so the name is still free for this folder. The run sets "old
  // a" aside as backup 1 and places "new a", then sets "new a" aside as backup 2 and places the
  // folder. The third entry has no download, so it fails and starts the undoing.
  ASSERT_EQ(platform::MakeDirectory(Download(2)), platform::MakeDirectoryResult::kCreated);
  WriteWholeFile(JoinPath(Download(2), "inside"), "a folder's content");

  EXPECT_FALSE(Install(files));
  size_t reasons = 0;
  const std::string log = WithoutReasons(LogSince(mark_), &reasons);
  // Two backups cannot be put back, and each logs a failed move and a failed copy, which makes at
  // least four; the failure of x.txt may add its own.
  EXPECT_GE(reasons, 4u) << "the move's and the copy's of each file not put back";
  const std::string undo =
      LogLines({"Unable to put back:\t" + Client("a.txt"), "Backup location:\t" + Backup(2),
                "Unable to put back:\t" + Client("a.txt"), "Backup location:\t" + Backup(1),
                "Not every file could be put back; the download folder keeps the backups of "
                "those that were not"});
  // The length is checked first because the subtraction in the next line is unsigned and would
  // wrap if the log were shorter. Only the end of the log is compared, since the lines about x.txt
  // come before it.
  ASSERT_GE(log.size(), undo.size());
  EXPECT_EQ(log.substr(log.size() - undo.size()), undo) << log;
  EXPECT_EQ(ReadWholeFile(JoinPath(download_folder_, "UpdateFile1.bak")), "old a");
  EXPECT_TRUE(Exists(JournalFile())) << "kept for the next run";

  // The next run tries again; once the folder is out of the way, both backups go back, the
  // later first, so that the oldest copy is what stays.
  EXPECT_FALSE(Repair());
  platform::RemoveTree(Client("a.txt"));
  EXPECT_TRUE(Repair());
  // Both steps name a.txt: backup 2 brings "new a" and backup 1 then replaces it with "old a". In
  // the other order "new a" would remain and the snapshot below would differ.
  EXPECT_EQ(LogSince(mark_),
            "\r\nPutting back the files of an installation that was stopped part-way\r\n" +
                LogLines({"Put back:\t" + Client("a.txt"), "Put back:\t" + Client("a.txt"),
                          "The files replaced so far were put back"}));
  EXPECT_EQ(Take(client_), old_release_);
  EXPECT_FALSE(Exists(JournalFile()));
}

// What a run killed during the installation leaves: one sealed write announcing a.txt's rename
// and the change of b.txt (or the addition of n.txt), a.txt renamed and replaced, then b.txt's
// change under way, as far as `acts` go, and the journal that the installation writes.
enum class Act {
  kPartBackup,   // part of a copy of b.txt where its backup goes
  kRename,       // b.txt moved to its backup
  kCopy,         // b.txt copied to its backup (it was in use), b.txt untouched
  kRecordCopy,   // R: the rename failed, so the backup is moved or copied
  kRecordWhole,  // B: the backup is whole
  kPartNew,      // part of the new b.txt in place
  kPlaceNew,     // n.txt placed
};

struct KilledCase {
  const char* name;
  char announced;  // b.txt renamed (M) or moved or copied (R), or n.txt added (A)
  std::vector<Act> acts;
  std::vector<std::string> undo_lines;
};

TEST_F(RollbackTest, TheNextRunUndoesAnInstallationThatWasKilled) {
  const std::string b = Client("b.txt");
  const std::string b_back = "Put back:\t" + b;
  const std::string a_back = "Put back:\t" + Client("a.txt");
  const std::string all_back = "The files replaced so far were put back";
  const std::vector<KilledCase> cases = {
      {"announced to be renamed, nothing done yet", 'M', {}, {a_back, all_back}},
      {"renamed, the new copy not yet placed", 'M', {Act::kRename}, {b_back, a_back, all_back}},
      {"renamed, the new copy placed in part",
       'M',
       {Act::kRename, Act::kPartNew},
       {b_back, a_back, all_back}},
      {"the rename failed, copying the backup",
       'M',
       {Act::kRecordCopy, Act::kPartBackup},
       {a_back, all_back}},
      {"the rename failed, backup copied, the new copy in part",
       'M',
       {Act::kRecordCopy, Act::kCopy, Act::kRecordWhole, Act::kPartNew},
       {b_back, a_back, all_back}},
      {"to be moved or copied, nothing done yet", 'R', {}, {a_back, all_back}},
      {"while copying the backup", 'R', {Act::kPartBackup}, {a_back, all_back}},
      {"backup moved, not yet recorded", 'R', {Act::kRename}, {b_back, a_back, all_back}},
      {"while copying the new file",
       'R',
       {Act::kRename, Act::kRecordWhole, Act::kPartNew},
       {b_back, a_back, all_back}},
      {"backup copied, nothing placed yet",
       'R',
       {Act::kCopy, Act::kRecordWhole},
       {a_back, all_back}},
      {"new file announced, not placed", 'A', {}, {a_back, all_back}},
      {"new file placed",
       'A',
       {Act::kPlaceNew},
       {"Removed the added file:\t" + Client("n.txt"), a_back, all_back}},
  };
  for (const KilledCase& c : cases) {
    SCOPED_TRACE(c.name);
    platform::RemoveTree(download_folder_);
    ASSERT_EQ(platform::MakeDirectory(download_folder_), platform::MakeDirectoryResult::kCreated);
    WriteWholeFile(Download(3), "still to install");
    {
      InstallJournal journal(file_managers_.GetFileManager());
      ASSERT_TRUE(journal.Start(JournalFile()));
      journal.Renaming(Client("a.txt"), Backup(1));
      if (c.announced == 'A')
        journal.Adding(Client("n.txt"));
      else if (c.announced == 'M')
        journal.Renaming(b, Backup(2));
      else
        journal.Replacing(b, Backup(2));
      ASSERT_TRUE(journal.Commit());
      ASSERT_TRUE(platform::RenameFileNoReplace(Client("a.txt"), Backup(1)));
      WriteWholeFile(Client("a.txt"), "new a");
      for (const Act act : c.acts) {
        switch (act) {
          case Act::kPartBackup:
            WriteWholeFile(Backup(2), "ol");
            break;
          case Act::kRename:
            ASSERT_TRUE(platform::RenameFileNoReplace(b, Backup(2)));
            break;
          case Act::kCopy:
            ASSERT_TRUE(platform::CopyFileReplacing(b, Backup(2)));
            break;
          case Act::kRecordCopy:
            journal.Replacing(b, Backup(2));
            ASSERT_TRUE(journal.Commit());
            break;
          case Act::kRecordWhole:
            ASSERT_TRUE(journal.BackedUp(Backup(2)));
            break;
          case Act::kPartNew:
            WriteWholeFile(b, "ne");
            break;
          case Act::kPlaceNew:
            WriteWholeFile(Client("n.txt"), "added");
            break;
        }
      }
    }  // killed: the journal ends here

    EXPECT_TRUE(Repair());
    std::string expected =
        "\r\nPutting back the files of an installation that was stopped part-way\r\n";
    for (const std::string& line : c.undo_lines)
      expected += LogLines({line});
    EXPECT_EQ(LogSince(mark_), expected);
    EXPECT_EQ(Take(client_), old_release_);
    EXPECT_FALSE(Exists(JournalFile()));
    EXPECT_EQ(ReadWholeFile(Download(3)), "still to install") << "downloads are kept";
    EXPECT_TRUE(Repair()) << "nothing more to do";
    EXPECT_EQ(LogSince(mark_), "") << "and nothing said";
  }
}

// Records as one sealed write of the journal makes them.
std::string Sealed(const std::string& records) {
  char seal[16];
  std::snprintf(seal, sizeof seal, "S\t%08X\n",
                static_cast<unsigned>(support::Crc32Update(0, records.data(), records.size())));
  return records + seal;
}

// The machine stopped while a write was under way: none of what it announced was done, and
// what it announces (here the addition of b.txt, which would take the client's b.txt away) is
// left out, however much of it reached the disk. A broken write before a whole one is not
// something this journal leaves.
TEST_F(RollbackTest, AWriteTheMachineStoppedInIsLeftOut) {
  const std::string header = "VelloroInstallJournal 2\n";
  const std::string a_done = Sealed("M\t" + Client("a.txt") + "\t" + Backup(1) + "\n");
  const std::string next = "A\t" + Client("b.txt") + "\nA\t" + Client("n.txt") + "\n";
  const std::string broken = Sealed(next).replace(0, 1, "\0", 1);
  struct Case {
    const char* name;
    std::string tail;  // after a.txt's write
    bool readable;
  };
  const Case cases[] = {
      {"its records, no seal yet", next, true},
      {"cut short in its seal", Sealed(next).substr(0, next.size() + 5), true},
      {"a record zeroed on the disk", broken, true},
      {"the whole write zeroed", std::string(Sealed(next).size(), '\0'), true},
      {"a whole write after a broken one", broken + Sealed("C\n"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(Client("a.txt"), "old a");
    platform::RemoveTree(download_folder_);
    ASSERT_EQ(platform::MakeDirectory(download_folder_), platform::MakeDirectoryResult::kCreated);
    ASSERT_TRUE(platform::RenameFileNoReplace(Client("a.txt"), Backup(1)));
    WriteWholeFile(Client("a.txt"), "new a");
    WriteWholeFile(JournalFile(), header + a_done + c.tail);

    EXPECT_EQ(Repair(), c.readable);
    if (c.readable) {
      EXPECT_EQ(LogSince(mark_),
                "\r\nPutting back the files of an installation that was stopped part-way\r\n" +
                    LogLines({"Put back:\t" + Client("a.txt"),
                              "The files replaced so far were put back"}));
      EXPECT_EQ(Take(client_), old_release_);
      EXPECT_FALSE(Exists(JournalFile()));
    } else {
      EXPECT_EQ(LogSince(mark_), LogLines({"Unreadable installation journal:\t" + JournalFile()}));
      EXPECT_EQ(ReadWholeFile(Client("b.txt")), "old b") << "nothing acted on";
    }
  }
}

TEST_F(RollbackTest, JournalsThatAreCutShortCompleteOrUnreadable) {
  // The record under way when the machine stopped is cut short: what came before counts.
  WriteWholeFile(JournalFile(), "VelloroInstallJournal 1\nA\t" + Client("n.txt") + "\nR\t/x");
  // The A record ends in a line break and counts, so n.txt has to be removed. The R record after
  // it has neither a backup path nor a line break and must be ignored rather than make the whole
  // journal unreadable.
  WriteWholeFile(Client("n.txt"), "added");
  EXPECT_TRUE(Repair());
  EXPECT_FALSE(Exists(Client("n.txt")));
  EXPECT_EQ(Take(client_), old_release_);

  // Killed before its first record: nothing had changed.
  WriteWholeFile(JournalFile(), "VelloroInst");
  // A cut-off beginning of the heading still counts as a journal of ours with no steps, unlike the
  // foreign text at the end of this test.
  EXPECT_TRUE(Repair());
  EXPECT_EQ(LogSince(mark_),
            "\r\nPutting back the files of an installation that was stopped part-way\r\n" +
                LogLines({"No file had been changed yet"}));

  // Everything was installed; only the folder was still to go.
  WriteWholeFile(JournalFile(),
                 "VelloroInstallJournal 1\nR\t" + Client("a.txt") + "\t" + Backup(1) + "\nB\nC\n");
  // The backup is there and recorded, so only the closing C record keeps the repair from putting
  // "old a" back over the new file.
  WriteWholeFile(JoinPath(download_folder_, "UpdateFile1.bak"), "old a");
  WriteWholeFile(Client("a.txt"), "new a");
  EXPECT_TRUE(Repair());
  EXPECT_EQ(LogSince(mark_),
            LogLines({"The last installation had completed; its download folder is removed"}));
  EXPECT_EQ(ReadWholeFile(Client("a.txt")), "new a") << "installed, and it stays";
  EXPECT_FALSE(Exists(download_folder_));

  // Something else under the journal's name is never acted on, and the run waits.
  ASSERT_EQ(platform::MakeDirectory(download_folder_), platform::MakeDirectoryResult::kCreated);
  // Had the A record been followed despite the wrong first line, a.txt would have been removed as
  // an added file.
  WriteWholeFile(JournalFile(), "not a journal\nA\t" + Client("a.txt") + "\n");
  EXPECT_FALSE(Repair());
  EXPECT_EQ(LogSince(mark_), LogLines({"Unreadable installation journal:\t" +
                                       JoinPath(download_folder_, kJournalName)}));
  // These are the bytes the completed installation above left in place, so this step depends on
  // the one before it.
  EXPECT_EQ(ReadWholeFile(Client("a.txt")), "new a");
}

TEST_F(RollbackTest, PathsWithTabsAndLineBreaksSurviveTheJournal) {
  // Only the text goes through the journal; no such file is made.
  const std::string odd = "odd\t%41\r\nname.txt";
  {
    InstallJournal journal(file_managers_.GetFileManager());
    ASSERT_TRUE(journal.Start(JournalFile()));
    journal.Replacing(Client(odd), Backup(1));
    journal.Renaming(Client("r.txt"), JoinPath(download_folder_, "odd\n2.bak"));
    journal.Adding(Client("n.txt"));
    ASSERT_TRUE(journal.Commit());
    ASSERT_TRUE(journal.BackedUp(Backup(1)));
  }
  const std::optional<JournalContent> content =
      ReadJournal(*file_managers_.GetFileManager(), JournalFile());
  ASSERT_TRUE(content.has_value());
  ASSERT_EQ(content->steps.size(), 3u);
  EXPECT_EQ(content->steps[0].destination, Client(odd));
  EXPECT_EQ(content->steps[0].backup, Backup(1));
  EXPECT_EQ(content->steps[0].state, BackupState::kWhole);
  EXPECT_EQ(content->steps[1].backup, JoinPath(download_folder_, "odd\n2.bak"));
  EXPECT_EQ(content->steps[1].state, BackupState::kRenamed);
  EXPECT_EQ(content->steps[2].destination, Client("n.txt"));
  EXPECT_EQ(content->steps[2].backup, "");
  EXPECT_EQ(content->steps[2].state, BackupState::kNone);
  EXPECT_FALSE(content->complete);
}

}  // namespace
}  // namespace items
