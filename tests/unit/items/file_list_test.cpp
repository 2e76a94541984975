// The file list read from real documents against real client files.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "items/directory_tags.h"
#include "items/dos_date_time.h"
#include "items/download_file.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/system_info.h"
#include "support/file_guards.h"
#include "support/scoped_environment.h"
#include "unit/items/item_test_fixture.h"
#include "unit/items/version_images.h"

namespace items {
namespace {

using items_test::Escaped;
using items_test::LogLines;
using test_support::JoinPath;
using test_support::ScopedTempFolder;
using test_support::WriteWholeFile;

constexpr uint32_t kHelloCrc = 0x3610A686;  // CRC-32 of "hello"
// 2006-03-07 09:05:02, and that time as a file time.
constexpr uint32_t kDosTime = 0x346748A1;
// Windows file times count steps of 100 ns since 1601. This has to be the same moment as the
// 346748A1 in the date cases, or "date equal" would no longer test equality.
constexpr platform::FileTime kFileTime = 127861959020000000ull;

// Any folder tag translates to the folder named after the colon: "<To:/x>" gives "/x".
std::string TestTranslate(std::string_view tag) {
  // In "<To:/x>" the colon is at 3 and the size is 7, so 7 - 3 - 2 = 2 characters are taken from 4
  // on, which leaves out the closing bracket. The first colon counts, so one after a drive letter
  // stays in the result.
  const size_t colon = tag.find(':');
  // An empty result is what the list takes for a failed translation; the `<Broken>` tag of a later
  // test relies on this.
  if (colon == std::string_view::npos)
    return std::string();
  return std::string(tag.substr(colon + 1, tag.size() - colon - 2));
}

void SetLastWrite(const std::string& path, platform::FileTime time) {
  // Opens the file without creating it, so it has to be written first.
  platform::File file =
      platform::File::Open(path, platform::kGenericWrite, platform::kOpenExisting, 0);
  // A failed check leaves this helper but not the test, which then goes on with the wrong time on
  // the file.
  ASSERT_TRUE(file.IsOpen()) << path;
  ASSERT_TRUE(file.SetTimes(0, 0, time));
}

// `list_` is wired to TestTranslate, so a test can point a tag at any folder it likes. `client_`
// is the real folder whose files the list is compared with.
class FileListTest : public items_test::ItemTest {
 protected:
  DownloadFile list_{system_info_, log_, file_managers_, TestTranslate};
  ScopedTempFolder client_;

  void Read(const std::string& xml, bool expected_result = true) {
    // A wrong result prints the document and lets the test go on, so callers check the number of
    // files with ASSERT before they index into it.
    EXPECT_EQ(list_.ReadNode(Root(xml), ""), expected_result) << xml;
  }

  std::string ClientFile(const std::string& name) const { return JoinPath(client_.path(), name); }
  // A Directory of the client folder around `inner`.
  std::string InClient(const std::string& inner) const {
    // The path is escaped because it becomes an attribute value; `inner` goes in as it stands and
    // must already be valid XML.
    return "<FileList><Directory Name=\"" + Escaped(client_.path()) + "\">" + inner +
           "</Directory></FileList>";
  }
};

// What app.dll is on the client before the list is read. kHello and kNoVersion write the same
// file; the two names just say which property a case is about.
enum class ClientCopy { kNone, kHello, kVersion2, kNoVersion, kAtDosTime };

struct RuleCase {
  const char* name;
  ClientCopy copy;
  std::string attributes;  // of the File element besides Name
  bool listed;
  std::string log;  // what follows the "Checking file" pair
};

TEST_F(FileListTest, RulesDecideAndLogEachFile) {
  // Ends the log line for an equal, an older and an unreadable server version alike.
  const std::string not_newer = "File not added, client version newer.";
  // Without a rule the file is listed even if the client has it. With several, one that says fetch
  // is enough, and each logs its own line: in "one of two rules" version 2.0 equals the client's,
  // but CRC 0 differs, so the file is listed. A server version with a letter or a fifth number
  // counts as not newer, so 3.0.0.0.1 loses to 2.0.
  const std::vector<RuleCase> cases = {
      {"no rule", ClientCopy::kHello, "Size=\"5\"", true, LogLines({"File added"})},
      {"no rule, file missing", ClientCopy::kNone, "Size=\"5\"", true, LogLines({"File added"})},
      {"CRC without ByCRC is no rule", ClientCopy::kHello, "Size=\"5\" CRC=\"1\"", true,
       LogLines({"File added"})},
      {"CRC matches", ClientCopy::kHello, "Size=\"5\" CRC=\"3610a686\" ByCRC=\"true\"", false,
       LogLines({"Client file CRC matches server. File will not be downloaded."})},
      {"CRC matches with 0x", ClientCopy::kHello, "Size=\"5\" CRC=\"0x3610A686\" ByCRC=\"TRUE\"",
       false, LogLines({"Client file CRC matches server. File will not be downloaded."})},
      {"CRC differs", ClientCopy::kHello, "Size=\"5\" CRC=\"12345678\" ByCRC=\"True\"", true,
       LogLines({"File added"})},
      {"ByCRC not True", ClientCopy::kHello, "Size=\"5\" CRC=\"12345678\" ByCRC=\"yes\"", true,
       LogLines({"File added"})},
      {"rule, file missing", ClientCopy::kNone, "Size=\"5\" ByVersion=\"1.0\"", true,
       LogLines({"File added - not on user system."})},
      {"version newer", ClientCopy::kVersion2, "Size=\"5\" ByVersion=\"2.0.0.1\"", true,
       LogLines({"Compare versions: 2.0.0.1, 2.0 - File added, server version newer."})},
      {"version equal", ClientCopy::kVersion2, "Size=\"5\" ByVersion=\"2.0.0.0\"", false,
       LogLines({"Compare versions: 2.0.0.0, 2.0 - " + not_newer})},
      {"version older", ClientCopy::kVersion2, "Size=\"5\" ByVersion=\"1.9\"", false,
       LogLines({"Compare versions: 1.9, 2.0 - " + not_newer})},
      {"five numbers", ClientCopy::kVersion2, "Size=\"5\" ByVersion=\"3.0.0.0.1\"", false,
       LogLines({"Compare versions: 3.0.0.0.1, 2.0 - " + not_newer})},
      {"letter in version", ClientCopy::kVersion2, "Size=\"5\" ByVersion=\"3.a\"", false,
       LogLines({"Compare versions: 3.a, 2.0 - " + not_newer})},
      {"client without version", ClientCopy::kNoVersion, "Size=\"5\" ByVersion=\"1.0\"", true,
       LogLines({"File version not readable -- download new version."})},
      {"date later", ClientCopy::kAtDosTime, "Size=\"5\" ByDate=\"346748A2\"", true,
       LogLines({"File added - Timestamp is more recent at the server."})},
      {"date equal", ClientCopy::kAtDosTime, "Size=\"5\" ByDate=\"346748A1\"", false,
       LogLines({"File not added - Timestamp is older at the server."})},
      {"date earlier", ClientCopy::kAtDosTime, "Size=\"5\" ByDate=\"0x346748A0\"", false,
       LogLines({"File not added - Timestamp is older at the server."})},
      {"one of two rules says fetch", ClientCopy::kVersion2,
       "Size=\"5\" ByVersion=\"2.0\" CRC=\"0\" ByCRC=\"True\"", true,
       LogLines({"Compare versions: 2.0, 2.0 - " + not_newer, "File added"})},
      // A client file without a version counts as out of date, whatever the other rules say.
      {"all three rules", ClientCopy::kAtDosTime,
       "Size=\"5\" ByVersion=\"1.0\" ByDate=\"346748A1\" CRC=\"3610A686\" ByCRC=\"True\"", true,
       LogLines({"File version not readable -- download new version.",
                 "File not added - Timestamp is older at the server.",
                 "Client file CRC matches server. File will not be downloaded."})},
      {"IgnoreIfMissing, present", ClientCopy::kHello,
       "Size=\"5\" IgnoreIfMissing=\"True\" CRC=\"3610A686\" ByCRC=\"True\"", false,
       LogLines({"Client file CRC matches server. File will not be downloaded."})},
  };
  for (const RuleCase& test : cases) {
    SCOPED_TRACE(test.name);
    // New for each case, so a copy written for one cannot be the client file of the next, above
    // all where kNone needs the file to be missing.
    ScopedTempFolder client;
    const std::string path = JoinPath(client.path(), "app.dll");
    switch (test.copy) {
      case ClientCopy::kNone:
        break;
      case ClientCopy::kHello:
      case ClientCopy::kNoVersion:
        WriteWholeFile(path, "hello");
        break;
      case ClientCopy::kAtDosTime:
        WriteWholeFile(path, "hello");
        // Has to follow the writing, which sets the time to the present.
        SetLastWrite(path, kFileTime);
        break;
      case ClientCopy::kVersion2:
        // 0x00020000 holds 2 in its upper half and 0 in its lower, which with the second 0 makes
        // version 2.0.0.0. The log shortens it to 2.0.
        WriteWholeFile(path, items_test::BuildPeImage(items_test::PeKind::kPe32,
                                                      items_test::VersionInfoBlock(0x00020000, 0))
                                 .bytes);
        break;
    }
    // A list of its own, so Files() holds nothing from earlier cases and its size alone answers
    // `listed`.
    DownloadFile list(system_info_, log_, file_managers_, TestTranslate);
    const size_t mark = LogMark();
    ASSERT_TRUE(list.ReadNode(
        Root("<FileList><Directory Name=\"" + Escaped(client.path()) +
             "\"><File Name=\"app.dll\" " + test.attributes + "/></Directory></FileList>"),
        ""));
    EXPECT_EQ(list.Files().size(), test.listed ? 1u : 0u);
    // The check line comes ahead of what the rules log and shows the normalized path, so the
    // expected text is normalized too.
    EXPECT_EQ(LogSince(mark),
              LogLines({"Checking file:\t" + platform::NormalizePath(path)}) + test.log);
  }
}

TEST_F(FileListTest, FilesWithoutSizeAreNeverFetched) {
  WriteWholeFile(ClientFile("present"), "hello");
  const size_t mark = LogMark();
  // Three ways to have no size: a zero, no attribute, and a word that is not a number. `missing`
  // also has a rule that would fetch it because the client lacks it, so the size outweighs the
  // rules.
  Read(
      InClient("<File Name=\"missing\" Size=\"0\" ByVersion=\"1.0\"/>"
               "<File Name=\"present\"/>"
               "<File Name=\"word\" Size=\"many\"/>"));
  EXPECT_TRUE(list_.Files().empty());
  std::string expected;
  // The lines come in document order, and no "File added" follows for these files.
  for (const char* name : {"missing", "present", "word"}) {
    const std::string path = platform::NormalizePath(ClientFile(name));
    expected +=
        LogLines({"Checking file:\t" + path, "Zero byte file will not be retrieved:\t" + path});
  }
  EXPECT_EQ(LogSince(mark), expected);
}

TEST_F(FileListTest, IgnoreIfMissingSkipsSilentlyAndKeepsTheNumbering) {
  const size_t mark = LogMark();
  // Neither file exists on the client. `gone` is skipped, while "False" leaves `next` to be
  // fetched like any file without a rule.
  Read(
      InClient("<File Name=\"gone\" Size=\"4\" IgnoreIfMissing=\"true\"/>"
               "<File Name=\"next\" Size=\"4\" IgnoreIfMissing=\"False\"/>"));
  ASSERT_EQ(list_.Files().size(), 1u);
  // A skipped entry uses up no number, so the first file listed is still UpdateFile1.
  EXPECT_EQ(list_.Files()[0].temporary_name, "UpdateFile1");
  // Compared as a whole, so `gone` may not leave a line at all, not even the one for the check.
  EXPECT_EQ(
      LogSince(mark),
      LogLines({"Checking file:\t" + platform::NormalizePath(ClientFile("next")), "File added"}));
}

TEST_F(FileListTest, NestedFoldersComeFirstAndDroppedFilesFreeTheirNumber) {
  // The outer file is written first and the deepest last to show that the order of the list is not
  // that of the text: at each level the folders are read before the files.
  const std::string xml = InClient(
      "<File Name=\"outer.txt\" Size=\"10\" Src=\"files/\" CRC=\"0xAB\"/>"
      "<Directory Name=\"sub\">"
      "  <File Name=\"empty.txt\" Size=\"0\"/>"
      "  <File Name=\"inner.txt\" Size=\"20\" Src=\"files/sub/\"/>"
      "  <Directory Name=\"deeper\"><File Name=\"deep.txt\" Size=\"30\"/></Directory>"
      "</Directory>"
      "<Directory><File Name=\"hidden.txt\" Size=\"40\"/></Directory>");
  Read(xml);
  const std::vector<FileEntry>& files = list_.Files();
  // Three of five: empty.txt has no size to fetch, and hidden.txt stands in a Directory without a
  // name, which is passed over with its content.
  ASSERT_EQ(files.size(), 3u);
  const std::string sub = JoinPath(client_.path(), "sub");
  EXPECT_EQ(files[0].local_path,
            platform::NormalizePath(JoinPath(JoinPath(sub, "deeper"), "deep.txt")));
  // Without Src the remote path is the name alone. With it the name is appended directly, so
  // "files/sub/" has to bring its own slash.
  EXPECT_EQ(files[0].remote_path, "deep.txt");
  EXPECT_EQ(files[0].temporary_name, "UpdateFile1");
  EXPECT_EQ(files[1].local_path, platform::NormalizePath(JoinPath(sub, "inner.txt")));
  EXPECT_EQ(files[1].remote_path, "files/sub/inner.txt");
  // empty.txt stands before inner.txt in the same folder, yet the numbers run on from 1 to 2
  // without a gap.
  EXPECT_EQ(files[1].temporary_name, "UpdateFile2");
  EXPECT_EQ(files[2].local_path, platform::NormalizePath(ClientFile("outer.txt")));
  EXPECT_EQ(files[2].remote_path, "files/outer.txt");
  EXPECT_EQ(files[2].temporary_name, "UpdateFile3");
  EXPECT_EQ(files[2].size, 10);
  // The CRC is kept in the entry even without ByCRC, because it also serves to check a finished
  // download.
  EXPECT_EQ(files[2].crc, 0xABu);
  // 30 + 20 + 10; the 40 of the folder that was passed over is not counted.
  EXPECT_EQ(list_.TotalBytes(), 60u);
  for (const FileEntry& entry : files)
    EXPECT_TRUE(entry.download_needed);
}

TEST_F(FileListTest, FileOutsideAnyFolderSitsAtTheRoot) {
  Read("<FileList><File Name=\"top.ini\" Size=\"1\"/></FileList>");
  ASSERT_EQ(list_.Files().size(), 1u);
  // The folder is empty here, but the separator still goes before the name.
  EXPECT_EQ(list_.Files()[0].local_path, platform::NormalizePath("\\top.ini"));
}

TEST_F(FileListTest, FlagsAreTrueOnlyForTrue) {
  // Case does not matter, but the word does: "TRUE" and "true" set a flag, while "yes" and "1"
  // leave it off.
  Read(
      InClient("<File Name=\"a\" Size=\"1\" Unzip=\"TRUE\" Register=\"true\" Hidden=\"yes\" "
               "ReadOnly=\"True\"/><File Name=\"b\" Size=\"1\" Unzip=\"1\"/>"));
  ASSERT_EQ(list_.Files().size(), 2u);
  const FileEntry& a = list_.Files()[0];
  EXPECT_TRUE(a.unzip);
  EXPECT_TRUE(a.register_server);
  EXPECT_FALSE(a.hidden);
  EXPECT_TRUE(a.read_only);
  EXPECT_FALSE(list_.Files()[1].unzip);
}

TEST_F(FileListTest, FilesAlreadyInTheDownloadFolderAreLeftOutOfTheTotal) {
  ScopedTempFolder downloads;
  // Has to come before Read, because what is already downloaded is found out while the list is
  // being read.
  list_.SetDownloadFolder(downloads.path());
  WriteWholeFile(downloads.File("UpdateFile1"), "12345");  // complete
  WriteWholeFile(downloads.File("UpdateFile2"), "123");    // partial
  const size_t mark = LogMark();
  Read(InClient("<File Name=\"a\" Size=\"5\"/><File Name=\"b\" Size=\"7\"/>"));
  ASSERT_EQ(list_.Files().size(), 2u);
  EXPECT_TRUE(list_.Files()[0].already_downloaded);
  EXPECT_FALSE(list_.Files()[1].already_downloaded);
  // A partial file counts with its full size: 7, and not the 4 bytes that are still to come.
  EXPECT_EQ(list_.TotalBytes(), 7u);
  EXPECT_EQ(LogSince(mark), LogLines({"Checking file:\t" + platform::NormalizePath(ClientFile("a")),
                                      "File added", "File already downloaded",
                                      "Checking file:\t" + platform::NormalizePath(ClientFile("b")),
                                      "File added"}));
}

TEST_F(FileListTest, ADownloadCountsAsCompleteOnlyWhenItsCrcMatches) {
  ScopedTempFolder downloads;
  list_.SetDownloadFolder(downloads.path());
  WriteWholeFile(downloads.File("UpdateFile1"), "jello");  // another release's, same size
  WriteWholeFile(downloads.File("UpdateFile2"), "hello");
  WriteWholeFile(downloads.File("UpdateFile3"), "jello");  // no CRC to hold it against
  char hex[16];
  // At most eight digits and the closing zero, so 16 bytes are enough.
  std::snprintf(hex, sizeof hex, "%X", kHelloCrc);
  const std::string hello_crc = std::string("CRC=\"0x") + hex + "\"";
  const size_t mark = LogMark();
  // The three entries get the numbers 1 to 3 and so meet the files planted above. `a` and `b` ask
  // for the same size and CRC and differ only in the bytes on disk, so a different outcome comes
  // from the CRC.
  Read(InClient("<File Name=\"a\" Size=\"5\" " + hello_crc + "/><File Name=\"b\" Size=\"5\" " +
                hello_crc + "/><File Name=\"c\" Size=\"5\"/>"));
  ASSERT_EQ(list_.Files().size(), 3u);
  EXPECT_FALSE(list_.Files()[0].already_downloaded) << "fetched again";
  EXPECT_TRUE(list_.Files()[1].already_downloaded);
  EXPECT_TRUE(list_.Files()[2].already_downloaded) << "the size alone decides";
  // The five bytes of `a`, which has to be fetched again; `b` and `c` add nothing.
  EXPECT_EQ(list_.TotalBytes(), 5u);
  EXPECT_EQ(
      LogSince(mark),
      LogLines({"Checking file:\t" + platform::NormalizePath(ClientFile("a")), "File added",
                "The file in the download folder is not the server's; it will be fetched again",
                "Checking file:\t" + platform::NormalizePath(ClientFile("b")), "File added",
                "File already downloaded",
                "Checking file:\t" + platform::NormalizePath(ClientFile("c")), "File added",
                "File already downloaded"}));
}

TEST_F(FileListTest, ALinkInTheDownloadFolderIsNeverACompleteDownload) {
  ScopedTempFolder downloads;
  ScopedTempFolder elsewhere;
  list_.SetDownloadFolder(downloads.path());
  // Would pass both checks, with five bytes and the CRC of "hello". If links were followed, both
  // entries would count as downloaded.
  WriteWholeFile(elsewhere.File("target"), "hello");
  // The first link also finds out whether links can be made here at all; once it works, the second
  // has to work too.
  if (!test_support::MakeSymbolicLink(elsewhere.File("target"), downloads.File("UpdateFile1")))
    GTEST_SKIP() << "no symbolic links here (Windows grants them to administrators only)";
  ASSERT_TRUE(
      test_support::MakeSymbolicLink(elsewhere.File("target"), downloads.File("UpdateFile2")));
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", kHelloCrc);
  // `a` has no CRC and would be accepted by its size, `b` by its CRC, so both ways of accepting a
  // download are tried on a link.
  Read(InClient("<File Name=\"a\" Size=\"5\"/><File Name=\"b\" Size=\"5\" CRC=\"" +
                std::string(hex) + "\"/>"));
  ASSERT_EQ(list_.Files().size(), 2u);
  EXPECT_FALSE(list_.Files()[0].already_downloaded) << "by size";
  EXPECT_FALSE(list_.Files()[1].already_downloaded) << "by CRC";
}

TEST_F(FileListTest, UntranslatableTagStopsTheSectionAndKeepsWhatWasRead) {
  const size_t mark = LogMark();
  // `<Broken>` has no colon, so TestTranslate returns nothing for it. Folders are read first and
  // in document order: `sub` is taken, the broken one ends the section, and `later`, `after` and
  // `top` are not reached.
  Read(
      "<FileList>"
      "  <Directory Name=\"&lt;To:" +
          Escaped(client_.path()) +
          ">\">"
          "    <Directory Name=\"sub\"><File Name=\"first\" Size=\"1\"/></Directory>"
          "    <Directory Name=\"&lt;Broken>\"><File Name=\"never\" Size=\"1\"/></Directory>"
          "    <Directory Name=\"later\"><File Name=\"later\" Size=\"1\"/></Directory>"
          "    <File Name=\"after\" Size=\"1\"/>"
          "  </Directory>"
          "  <File Name=\"top\" Size=\"1\"/>"
          "</FileList>",
      false);
  // The entry read before the failure stays in the list although ReadNode returned false.
  ASSERT_EQ(list_.Files().size(), 1u);
  EXPECT_EQ(list_.Files()[0].local_path,
            platform::NormalizePath(JoinPath(ClientFile("sub"), "first")));
  const std::string logged = LogSince(mark);
  // Searched for and not compared as a whole, because the log also holds the lines of `first`.
  EXPECT_NE(logged.find(LogLines({"Directory tag translation failed:\t<Broken>"})),
            std::string::npos);
  EXPECT_EQ(logged.find("never"), std::string::npos);
}

TEST_F(FileListTest, TaggedFolderEndingWithSeparatorJoinsWithOne) {
  const char separator = platform::PreferredSeparator();
  // The tag gives the folder with a separator at its end, so adding another before the name would
  // put two in a row.
  Read("<FileList><Directory Name=\"&lt;To:" + Escaped(client_.path()) + separator +
       ">\"><File Name=\"app.exe\" Size=\"1\"/></Directory></FileList>");
  ASSERT_EQ(list_.Files().size(), 1u);
  // Compared without NormalizePath, so that a doubled separator in the stored path is not hidden.
  EXPECT_EQ(list_.Files()[0].local_path, ClientFile("app.exe"));
}

TEST_F(FileListTest, ApplicationDirIsTheClientFolder) {
  // The real translation: the client folder ends with a separator.
  DownloadFile list(system_info_, log_, file_managers_,
                    [this](std::string_view tag) { return TranslateDirTag(tag, client_paths_); });
  // Reads into the local list, since `list_` would send the tag to TestTranslate, which has no
  // answer for a tag without a colon.
  ASSERT_TRUE(list.ReadNode(
      Root("<FileList><Directory Name=\"&lt;ApplicationDir&gt;\"><File Name=\"app.exe\" "
           "Size=\"1\"/></Directory></FileList>"),
      ""));
  ASSERT_EQ(list.Files().size(), 1u);
  // Joined with a plain +, because the folder brings its separator along; a second one added by
  // the list would fail here.
  EXPECT_EQ(list.Files()[0].local_path, client_paths_.client_folder + "app.exe");
}

}  // namespace
}  // namespace items
