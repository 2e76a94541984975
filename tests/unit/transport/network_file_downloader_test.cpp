// The "file:" downloader over a real folder standing in for the share.

#include "transport/network_file_downloader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/system_error_text.h"
#include "platform/file_system.h"
#include "platform/platform_session.h"
#include "support/captured_log.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace transport {
namespace {

using test_support::ScopedTempFolder;
using test_support::WriteWholeFile;

// Handed to the downloaders here as their second service. It returns its argument unchanged, so
// text that passes through it can be compared letter for letter.
std::string Same(const std::string& text) {
  return text;
}

constexpr char kDocument[] = "<Velloro><UpdateVersion>2.0</UpdateVersion></Velloro>";

// Every test starts with a fresh folder holding update.xml at the top and sub/app.dll with the 13
// bytes "library bytes"; the tests add or rewrite files as they need.
class NetworkFileDownloaderTest : public testing::Test {
 protected:
  void SetUp() override {
    platform::PrepareThisThread();
    WriteWholeFile(share_.File("update.xml"), kDocument);
    // The folder has to be newly made: any other result ends the setup here, before app.dll is
    // written into it.
    ASSERT_EQ(platform::MakeDirectory(share_.File("sub")), platform::MakeDirectoryResult::kCreated);
    WriteWholeFile(test_support::JoinPath(share_.File("sub"), "app.dll"), "library bytes");
  }

  // A downloader whose document is `document` in the share, in the record's "/" form.
  NetworkFileDownloader MakeDownloader(const std::string& document = "update.xml") {
    // No separate files location is set, so files are looked up beside the document: "sub/app.dll"
    // is found below the share's folder.
    ServerPair pair;
    pair.config.scheme = "file:";
    pair.config.host_path = share_.File(document);
    return NetworkFileDownloader(pair, {log_.log(), Same});
  }

  static std::string ReadAll(IFileDownloader& downloader) {
    std::string bytes;
    // Deliberately smaller than the files: 13 bytes take reads of 4, 4, 4 and 1, and a fifth that
    // returns 0 ends the loop. This shows that each read goes on where the last one stopped.
    char buffer[4];
    while (const uint32_t count = downloader.ReadDownloadFile(buffer, sizeof buffer))
      bytes.append(buffer, count);
    return bytes;
  }

  ScopedTempFolder share_;
  test_support::CapturedLog log_;
};

// Read no further than one byte past the limit, whichever way the document is asked for.
TEST_F(NetworkFileDownloaderTest, DocumentOverTheSizeLimitIsRefused) {
  test_support::ScopedEnvironment limit(xml::kDocumentSizeLimitVariable, "1000");
  WriteWholeFile(share_.File("at.xml"), test_support::DescriptionOfSize(1000));
  WriteWholeFile(share_.File("over.xml"), test_support::DescriptionOfSize(1001));
  NetworkFileDownloader at = MakeDownloader("at.xml");
  // Exactly 1000 bytes is still within the limit, for the parsed document as well as for its raw
  // bytes.
  EXPECT_TRUE(at.LoadDocument());
  EXPECT_EQ(at.LoadDocumentBytes()->size(), 1000u);
  EXPECT_EQ(log_.Fresh(), "");

  NetworkFileDownloader over = MakeDownloader("over.xml");
  // The message names the document as GetConfigSource gives it, with backslashes, and not in the
  // form that was put into the pair.
  const std::string refusal = "\tThe update XML file is refused:\t" + over.GetConfigSource() +
                              "\r\n\tReason:\tlarger than 1000 bytes, the most the update "
                              "client reads (VELLORO_MAX_DOCUMENT_SIZE)\r\n";
  EXPECT_FALSE(over.LoadDocument());
  EXPECT_EQ(log_.Fresh(), refusal);
  // The same refusal is logged once more, because this downloader reads the file anew on every
  // call. The HTTP downloader keeps its first result and logs once.
  EXPECT_FALSE(over.LoadDocumentBytes());
  EXPECT_EQ(log_.Fresh(), refusal);
}

TEST_F(NetworkFileDownloaderTest, LoadsTheDocumentAnewOnEveryCall) {
  NetworkFileDownloader downloader = MakeDownloader();
  std::optional<xml::Document> first = downloader.LoadDocument();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->SelectSingleNode("Velloro/UpdateVersion")->Text(), "2.0");

  // The file changes while the same downloader lives on; a remembered first result would still say
  // 2.0.
  WriteWholeFile(share_.File("update.xml"),
                 "<Velloro><UpdateVersion>3.0</UpdateVersion></Velloro>");
  std::optional<xml::Document> second = downloader.LoadDocument();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->SelectSingleNode("Velloro/UpdateVersion")->Text(), "3.0");
  EXPECT_EQ(log_.Entries(), "");
}

// A missing document is the server's failure, logged by the caller; one that is there but
// refused by the parser says so, with the parser's reason.
TEST_F(NetworkFileDownloaderTest, MissingDocumentGivesNoneAndARefusedOneSaysWhy) {
  EXPECT_FALSE(MakeDownloader("missing.xml").LoadDocument());
  EXPECT_EQ(log_.Fresh(), "");
  // Two kinds of refusal: elements that are never closed, and a document whose entities expand
  // beyond measure, which must be turned down and not expanded.
  WriteWholeFile(share_.File("broken.xml"), "<Velloro><UpdateVersion>");
  WriteWholeFile(share_.File("blow-up.xml"), test_support::EntityBlowUpDocument("Velloro"));
  for (const char* name : {"broken.xml", "blow-up.xml"}) {
    SCOPED_TRACE(name);
    NetworkFileDownloader downloader = MakeDownloader(name);
    EXPECT_FALSE(downloader.LoadDocument());
    const std::string logged = log_.Fresh();
    // Only the beginning is fixed, since the rest is the parser's own wording; the check below
    // just asks that it names a line.
    EXPECT_EQ(logged.rfind("\tThe update XML file is refused:\t" + downloader.GetConfigSource() +
                               "\r\n\tReason:\tthe XML parser refused it: ",
                           0),
              0u)
        << logged;
    EXPECT_NE(logged.find("(line "), std::string::npos) << logged;
  }
}

TEST_F(NetworkFileDownloaderTest, SourcesUseBackslashes) {
  ServerPair pair;
  pair.config.scheme = "file:";
  pair.config.host_path = "//server/share/app/update.xml";
  // With this set, the files source comes from `pair.files` instead of the document's folder.
  pair.separate_files = 1;
  // The text ends in two backslashes and both must go, while the two at the front stay, because
  // they mark a network path.
  pair.files.host_path = "\\\\server\\share\\files\\\\";
  NetworkFileDownloader downloader(pair, {log_.log(), Same});
  EXPECT_EQ(downloader.GetConfigSource(), "\\\\server\\share\\app\\update.xml");
  EXPECT_EQ(downloader.GetFilesSource(), "\\\\server\\share\\files");
  // The space stays a space: a share path is not a URL, so nothing is percent-encoded.
  EXPECT_EQ(downloader.CanonicalizeUrl("\\\\server\\share\\files\\a b.dll"),
            "\\\\server\\share\\files\\a b.dll");
}

// The result is appended to a files source without a trailing backslash, so one leading backslash
// joins them: "\\server\share\files" and "\sub\app.dll".
TEST(ShareRelativePathTest, MakesOneLeadingBackslashAndNoDoubles) {
  struct Case {
    const char* relative;
    const char* share_form;
  };
  // Slashes become backslashes and each run shrinks to one, so "//sub///app.dll" gives
  // "\sub\app.dll". An empty path stays empty and does not turn into a lone backslash.
  const Case cases[] = {
      {"sub/app.dll", "\\sub\\app.dll"},
      {"\\\\sub\\\\app.dll", "\\sub\\app.dll"},
      {"\\sub\\app.dll", "\\sub\\app.dll"},
      {"//sub///app.dll", "\\sub\\app.dll"},
      {"app.dll", "\\app.dll"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShareRelativePath(c.relative), c.share_form) << c.relative;
  }
}

TEST_F(NetworkFileDownloaderTest, OpensReadsAndClosesFilesBelowTheFilesSource) {
  NetworkFileDownloader downloader = MakeDownloader();
  // Forward, doubled and mixed separators all have to lead to the same file, on Linux as well.
  for (const char* relative : {"sub/app.dll", "\\\\sub\\\\app.dll", "/sub\\app.dll"}) {
    ASSERT_TRUE(downloader.OpenDownloadFile(relative)) << relative;
    EXPECT_EQ(downloader.GetFileSize(), 13) << relative;
    EXPECT_EQ(ReadAll(downloader), "library bytes") << relative;
    EXPECT_TRUE(downloader.CloseDownloadFile());
  }
  EXPECT_FALSE(downloader.CloseDownloadFile()) << "nothing open any more";
}

TEST_F(NetworkFileDownloaderTest, FileTimesAreThoseOfTheOpenFile) {
  NetworkFileDownloader downloader = MakeDownloader();
  platform::FileTime creation = 1, access = 1, write = 1;
  EXPECT_FALSE(downloader.GetFileTimes(creation, access, write)) << "no file open";

  const std::string path = test_support::JoinPath(share_.File("sub"), "app.dll");
  // 2006-03-07 09:05:02 UTC.
  constexpr platform::FileTime kWritten = 127860879020000000ull;
  {
    platform::File file = platform::File::Open(
        path, platform::kGenericWrite, platform::kOpenExisting, platform::kFileAttributeNormal);
    // The creation time is passed as 0 and not compared afterwards; only write and access are.
    ASSERT_TRUE(file.SetTimes(0, kWritten, kWritten));
  }
  ASSERT_TRUE(downloader.OpenDownloadFile("sub/app.dll"));
  ASSERT_TRUE(downloader.GetFileTimes(creation, access, write));
  EXPECT_EQ(write, kWritten);
  // Compared before anything is read, since reading may move a file's access time.
  EXPECT_EQ(access, kWritten);
  ASSERT_TRUE(downloader.CloseDownloadFile());
  EXPECT_FALSE(downloader.GetFileTimes(creation, access, write));
}

TEST_F(NetworkFileDownloaderTest, WithoutAnOpenFileNothingIsRead) {
  NetworkFileDownloader downloader = MakeDownloader();
  char buffer[8];
  EXPECT_EQ(downloader.ReadDownloadFile(buffer, sizeof buffer), 0u);
  // Without an open file the size is 0 here, whereas the HTTP downloader gives -1.
  EXPECT_EQ(downloader.GetFileSize(), 0);
}

TEST_F(NetworkFileDownloaderTest, AFileThatGrowsIsReadUpToItsSizeAtOpening) {
  NetworkFileDownloader downloader = MakeDownloader();
  ASSERT_TRUE(downloader.OpenDownloadFile("sub/app.dll"));
  {
    // A second handle opens the file for writing while the downloader holds it, which on Windows
    // works only if the downloader's handle shares write access. kOpenAlways keeps the existing
    // content, so the write begins over the old bytes.
    platform::File file = platform::File::Open(
        test_support::JoinPath(share_.File("sub"), "app.dll"), platform::kGenericWrite,
        platform::kOpenAlways, platform::kFileAttributeNormal);
    ASSERT_TRUE(file.IsOpen());
    // Overwrite in place and add more: the reader sees the new bytes only up to 13.
    uint32_t written = 0;
    // 22 bytes: 13 that replace the old content and 9 for " and more".
    ASSERT_TRUE(file.Write("LIBRARY BYTES and more", 22, written));
  }
  EXPECT_EQ(ReadAll(downloader), "LIBRARY BYTES");
  // The size is the one noted at opening and does not follow the file, so size and bytes read stay
  // in step.
  EXPECT_EQ(downloader.GetFileSize(), 13);
}

TEST_F(NetworkFileDownloaderTest, MissingFileFailsAndErrorTextLogsTheReason) {
  NetworkFileDownloader downloader = MakeDownloader();
  // A good file is opened first so that the failing open has something to close; otherwise the
  // read below would prove nothing.
  ASSERT_TRUE(downloader.OpenDownloadFile("sub/app.dll"));
  EXPECT_FALSE(downloader.OpenDownloadFile("sub/missing.dll"));
  char buffer[8];
  EXPECT_EQ(downloader.ReadDownloadFile(buffer, sizeof buffer), 0u)
      << "the previous file is closed";
  // The caller gets a fixed text and the system's reason goes to the log. The code of the failed
  // open must survive the read attempted in between.
  EXPECT_EQ(downloader.GetErrorText(), "File error occured");
  // ERROR_FILE_NOT_FOUND on Windows, ENOENT on Linux: both 2.
  EXPECT_EQ(log_.Entries(), "\t" + clientlog::SystemErrorText(2) + "\r\n");
}

TEST_F(NetworkFileDownloaderTest, ConnectOpensTheDocument) {
  NetworkFileDownloader downloader = MakeDownloader();
  EXPECT_TRUE(downloader.Connect());
  EXPECT_TRUE(downloader.IsInternetAvailable());
  EXPECT_EQ(log_.Entries(), "");
}

TEST_F(NetworkFileDownloaderTest, ConnectToAMissingShareLogsWhereAndWhy) {
  ServerPair pair;
  pair.config.scheme = "file:";
  // The folder itself is missing, not just the document. Windows tells these two apart, which is
  // why the codes below differ.
  pair.config.host_path = share_.File("gone") + "/app/update.xml";
  NetworkFileDownloader downloader(pair, {log_.log(), Same});
  EXPECT_FALSE(downloader.Connect());
  EXPECT_TRUE(downloader.IsInternetAvailable()) << "a server failure, not a missing network";
  const std::string path = downloader.GetConfigSource();
  // ERROR_PATH_NOT_FOUND (3) on Windows, ENOENT (2) on Linux.
  const uint32_t code = test_support::IsWindows() ? 3 : 2;
  EXPECT_EQ(log_.Entries(), "\tUnable to connect to:\t" + path + "\r\n\t" +
                                clientlog::SystemErrorText(code) + "\r\n");
}

TEST_F(NetworkFileDownloaderTest, ReadsFilesThroughAnExtendedPath) {
  if (!test_support::IsWindows())
    GTEST_SKIP() << "\\\\?\\ paths are Windows paths";
  ServerPair pair;
  pair.config.scheme = "file:";
  pair.config.host_path = "\\\\?\\" + share_.File("update.xml");
  NetworkFileDownloader downloader(pair, {log_.log(), Same});
  // Wine has no shares to serve a real UNC path, and its MSXML does not load \\?\ paths, so
  // only the file access is checked here.
  EXPECT_TRUE(downloader.Connect());
  ASSERT_TRUE(downloader.OpenDownloadFile("sub/app.dll"));
  EXPECT_EQ(ReadAll(downloader), "library bytes");
}

}  // namespace
}  // namespace transport
