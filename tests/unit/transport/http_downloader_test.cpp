// The HTTP downloader against the loopback servers, without credentials (those cases run in
// helper processes: see http_credentials_test.cpp).

#include "transport/http_file_downloader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "http_downloader_fixture.h"
#include "platform/internet.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace transport_test {
namespace {

using transport::HTTPFileDownloader;

// 2021-03-04 05:06:07 UTC, hello.txt's time on the servers.
std::optional<platform::FileTime> HelloTime() {
  // The fields follow the Windows SYSTEMTIME order: year, month, day of week, day, hour, minute,
  // second, millisecond. The first 4 is therefore Thursday and the second the day of the month.
  return platform::FileTimeFromSystemTime({2021, 3, 4, 4, 5, 6, 7, 0});
}

// Adds nothing to the shared fixture; it only gives these tests their own suite name. The
// inherited SetUp fails a test when the loopback servers were not started.
class HttpDownloaderTest : public DownloaderServersTest {};

TEST_F(HttpDownloaderTest, ConnectsLoadsTheDocumentOnceAndDownloadsWithTimesAndSize) {
  HTTPFileDownloader downloader(Pair("http://", "list.xml", "http_port"), Services(), Options());
  const std::string host = "http://127.0.0.1:" + servers_.Text("http_port");
  EXPECT_EQ(downloader.GetConfigSource(), host + "/list.xml");
  EXPECT_EQ(downloader.GetFilesSource(), host);
  ASSERT_TRUE(downloader.Connect());
  std::optional<xml::Document> document = downloader.LoadDocument();
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->SelectSingleNode("Velloro/UpdateVersion")->Text(), "2.5");
  EXPECT_TRUE(downloader.LoadDocument().has_value());

  // Three spellings of one path: bare, with one backslash and with a doubled slash. Each must
  // reach the same file, so separators in front may not end up in the requested address.
  for (const char* path : {"hello.txt", "\\hello.txt", "//hello.txt"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(downloader.OpenDownloadFile(path));
    // "Hello, world" is 12 bytes and the line feed makes 13.
    EXPECT_EQ(downloader.GetFileSize(), 13);
    platform::FileTime creation = 0, access = 0, write = 0;
    ASSERT_TRUE(downloader.GetFileTimes(creation, access, write));
    EXPECT_EQ(write, HelloTime());
    // HTTP's Last-Modified header carries a single time, so creation and access are expected to
    // repeat the write time.
    EXPECT_EQ(creation, write);
    EXPECT_EQ(access, write);
    EXPECT_EQ(ReadAll(downloader), "Hello, world\n");
    EXPECT_TRUE(downloader.CloseDownloadFile());
    // The second close finds nothing open and says so with false. The next pass then opens its
    // file on the same downloader.
    EXPECT_FALSE(downloader.CloseDownloadFile());
  }
  EXPECT_EQ(log_.Entries(), "");
}

TEST_F(HttpDownloaderTest, AMissingFileOpensAndExplainsItselfAs404) {
  HTTPFileDownloader downloader(Pair("http://", "list.xml", "http_port"), Services(), Options());
  ASSERT_TRUE(downloader.Connect());
  // A true result means that the server answered, not that the file exists: the 404 only shows
  // when the error text is asked for.
  ASSERT_TRUE(downloader.OpenDownloadFile("missing.bin"));
  EXPECT_EQ(downloader.GetErrorText(),
            "Likely error; The file does not exist on the update server!");
  EXPECT_EQ(log_.Fresh(), "\tLikely error; The file does not exist on the update server!\r\n");
  // Without a request: status 0.
  downloader.CloseDownloadFile();
  // After the close there is no reply to ask, so the size is -1, the times fail and the error text
  // falls back to the general message with status 0.
  EXPECT_EQ(downloader.GetFileSize(), -1);
  platform::FileTime time = 0;
  EXPECT_FALSE(downloader.GetFileTimes(time, time, time));
  // rfind with position 0 can only match at the very start, so a result of 0 means "begins with
  // this text".
  EXPECT_EQ(downloader.GetErrorText().rfind("HTTP Error 0\r\n\r\nThe file may be missing", 0), 0u);
}

TEST_F(HttpDownloaderTest, ErrorTextOfEachStatus) {
  // The general message for a status without a text of its own; the number is filled in, here 500.
  const std::string other_status =
      "HTTP Error 500\r\n\r\nThe file may be missing, the size does not match the expected size "
      "or your server does not permit downloads with this type of extension (you can check this "
      "by typing http://server/FileName.xxx into your browser and you may get a 404 error).\r\n"
      "See the log file for more details. Update will now exit.";
  // `port_key` picks the server through Pair, and `logged` tells whether GetErrorText is expected
  // to write its text to the log as well as return it.
  struct Case {
    const char* path;
    const char* port_key;
    std::string text;
    bool logged;
  };
  // hello.txt is served normally, so asking for an error after it means that the caller found the
  // content wrong; that text blames the file, not the connection. 401 and 403 share one message,
  // while 407 concerns the proxy and has its own.
  const Case cases[] = {
      {"hello.txt", "http_port",
       "The server call succeeded, but the file is either corrupt or the server does not permit "
       "this file to be downloaded. Ensure you can retreive the file by typing its URL directly "
       "into your browser. Check log for file dump to diagnose error.",
       true},
      {"status/401", "odd_http_port",
       "Access was denied. You cannot access the given server address.", false},
      {"status/403", "odd_http_port",
       "Access was denied. You cannot access the given server address.", false},
      {"status/407", "odd_http_port",
       "Proxy authentication failed. Ensure that you set the correct username/password credentials "
       "for your proxy.",
       false},
      {"status/500", "odd_http_port", other_status, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A new downloader for each case, so that no status is left over from the case before. It is
    // opened without a Connect call.
    HTTPFileDownloader downloader(Pair("http://", "list.xml", c.port_key), Services(), Options());
    ASSERT_TRUE(downloader.OpenDownloadFile(c.path));
    (void)log_.Fresh();
    EXPECT_EQ(downloader.GetErrorText(), c.text);
    // The log was emptied just before GetErrorText, so whatever opening the file wrote is not
    // counted here.
    EXPECT_EQ(log_.Fresh(), c.logged ? "\t" + c.text + "\r\n" : "");
  }
}

TEST_F(HttpDownloaderTest, ChunkedReplyHasNoSizeAndNoTimes) {
  HTTPFileDownloader downloader(Pair("http://", "list.xml", "odd_http_port"), Services(),
                                Options());
  ASSERT_TRUE(downloader.OpenDownloadFile("chunked"));
  // A chunked reply carries no Content-Length, hence -1. Callers must read until 0 bytes come
  // back, as ReadAll does, and not count up to the size.
  EXPECT_EQ(downloader.GetFileSize(), -1);
  platform::FileTime time = 0;
  EXPECT_FALSE(downloader.GetFileTimes(time, time, time));
  EXPECT_EQ(ReadAll(downloader), "first piece;second piece;third piece");
}

TEST_F(HttpDownloaderTest, DocumentThatIsNotThereIsLoggedAndStaysNone) {
  HTTPFileDownloader downloader(Pair("http://", "gone.xml", "http_port"), Services(), Options());
  EXPECT_FALSE(downloader.LoadDocument().has_value());
  EXPECT_EQ(log_.Fresh(),
            "\t\r\n\tErrors try to access:\t" + downloader.GetConfigSource() + "\r\n");
  // A failed load is remembered too: the second call gives none again, without a new attempt or a
  // second log entry.
  EXPECT_FALSE(downloader.LoadDocument().has_value());
  EXPECT_EQ(log_.Fresh(), "") << "only the first call loads";
}

// Refused by the announced length before anything is read, or once one byte more than the
// limit has come when no length is announced (a reply without end would otherwise never
// finish); a signature is cut at its own limit.
TEST_F(HttpDownloaderTest, DocumentOverTheSizeLimitIsRefused) {
  // With a limit of 1000 the first two cases stand on either side of the boundary: 1000 bytes
  // load, 1001 are refused.
  test_support::ScopedEnvironment limit(xml::kDocumentSizeLimitVariable, "1000");
  // `www_root` is a path of the host system; a Windows build under Wine reaches it through drive
  // Z:, which Wine maps to the host's root folder by default.
  const std::string folder =
      (test_support::IsWindows() ? "Z:" : "") + servers_.Text("www_root") + "/size-limit";
  std::filesystem::create_directories(std::filesystem::u8path(folder));
  test_support::WriteWholeFile(folder + "/at.xml", test_support::DescriptionOfSize(1000));
  test_support::WriteWholeFile(folder + "/over.xml", test_support::DescriptionOfSize(1001));
  const struct {
    const char* path;
    const char* port_key;
    bool loads;
  } cases[] = {
      {"size-limit/at.xml", "http_port", true},
      {"size-limit/over.xml", "http_port", false},
      {"size-limit/endless", "odd_http_port", false},
  };
  // Under Wine a reply that never ends holds the request's close for minutes (99 s unloaded,
  // past the test's time-out under load), so there the endless server is left to Linux.
  const bool endless_too = !test_support::IsWindows();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Only this one case is left out on Windows; the two files with an announced length are still
    // checked there.
    if (!endless_too && std::string_view(c.path).ends_with("endless"))
      continue;
    HTTPFileDownloader downloader(Pair("http://", c.path, c.port_key), Services(), Options());
    const std::string source = downloader.GetConfigSource();
    EXPECT_EQ(downloader.LoadDocument().has_value(), c.loads);
    EXPECT_EQ(downloader.LoadDocumentBytes().has_value(), c.loads);
    // The log is read after both loads yet holds a single refusal, so the second call does not
    // fetch or log again. The refusal is followed by the same two entries as for a document that
    // is not there.
    EXPECT_EQ(log_.Fresh(),
              c.loads ? ""
                      : "\tThe update XML file is refused:\t" + source +
                            "\r\n\tReason:\tlarger than 1000 bytes, the most the update client "
                            "reads (VELLORO_MAX_DOCUMENT_SIZE)\r\n\t\r\n\tErrors try to "
                            "access:\t" +
                            source + "\r\n");
  }
  if (endless_too) {
    HTTPFileDownloader endless(Pair("http://", "size-limit/endless", "odd_http_port"), Services(),
                               Options());
    // Unlike the document, a signature that is too long is not refused: reading stops and exactly
    // the limit's number of bytes is handed over.
    EXPECT_EQ(endless.LoadSignatureBytes()->size(), transport::kSignatureReadLimit);
  }
  // The folder lies inside the servers' own root, so it must not stay behind. A failed EXPECT does
  // not leave the test, so this line is still reached after one.
  std::filesystem::remove_all(std::filesystem::u8path(folder));
}

TEST_F(HttpDownloaderTest, SecondExchangeWithTheSameHostKeepsTheConnection) {
  HTTPFileDownloader downloader(Pair("http://", "list.xml", "http_port"), Services(), Options());
  const std::string host = "http://127.0.0.1:" + servers_.Text("http_port");
  // A success counts for the whole host, not for the address: a further call for the same host
  // returns true without asking. It therefore cannot be used to find out whether a file exists.
  ASSERT_TRUE(downloader.ConnectAndManageCredentials(host + "/hello.txt", "", ""));
  // Nothing is sent for the missing file: the request is still the first one's.
  ASSERT_TRUE(downloader.ConnectAndManageCredentials(host + "/missing.bin", "", ""));
  EXPECT_EQ(downloader.GetFileSize(), 13);
}

TEST_F(HttpDownloaderTest, HttpsWithTheTestCa) {
  // Options sets only probe sites, the pause and FTP ports, nothing that loosens the certificate
  // check, so the connection has to pass it in full.
  HTTPFileDownloader downloader(Pair("https://", "list.xml", "https_port"), Services(), Options());
  ASSERT_TRUE(downloader.Connect()) << log_.Entries();
  ASSERT_TRUE(downloader.LoadDocument().has_value());
  ASSERT_TRUE(downloader.OpenDownloadFile("hello.txt"));
  EXPECT_EQ(ReadAll(downloader), "Hello, world\n");
}

TEST_F(HttpDownloaderTest, UntrustedCertificateIsASecurityError) {
  HTTPFileDownloader downloader(Pair("https://", "list.xml", "untrusted_https_port"), Services(),
                                Options());
  EXPECT_FALSE(downloader.Connect());
  // A missing trust authority gets its own "Security error" entry instead of the general
  // HttpSendRequest one that the next two tests expect.
  EXPECT_EQ(log_.Entries(),
            "\tSecurity error:\tThere is no trust authority for the CA root certificate in the "
            "HTTPS request\r\n");
}

// The code's meaning, not "Unknown system error code", on both targets.
TEST_F(HttpDownloaderTest, CertificateForAnotherHostIsExplained) {
  HTTPFileDownloader downloader(Pair("https://", "list.xml", "misnamed_https_port"), Services(),
                                Options());
  EXPECT_FALSE(downloader.Connect());
  const std::string logged = log_.Entries();
  EXPECT_EQ(logged.rfind("\tHttpSendRequest error in ConnectAndManageCredentials:\t", 0), 0u)
      << logged;
  EXPECT_EQ(logged.find("Unknown"), std::string::npos) << logged;
  // On Windows only the beginning and the absence of "Unknown" are checked; the exact wording is
  // fixed for the other target alone.
  if (!test_support::IsWindows()) {
    EXPECT_EQ(logged,
              "\tHttpSendRequest error in ConnectAndManageCredentials:\tThe host name in the "
              "certificate is invalid or does not match\r\n");
  }
}

TEST_F(HttpDownloaderTest, ClosedPortFailsTheSend) {
  HTTPFileDownloader downloader(Pair("http://", "list.xml", "closed_port"), Services(), Options());
  EXPECT_FALSE(downloader.Connect());
  // Only the beginning is compared; the system's reason after it is left open.
  EXPECT_EQ(log_.Entries().rfind("\tHttpSendRequest error in ConnectAndManageCredentials:\t", 0),
            0u)
      << log_.Entries();
}

TEST(HttpDownloaderTextTest, DocumentBytesByByteOrderMark) {
  const struct {
    const char* name;
    // The UTF-16 cases contain zero bytes, so they are built with an explicit length: 2 bytes of
    // mark and 4 characters of 2 bytes make 10. A plain literal would end at the first zero.
    std::string bytes;
    std::string text;
  } cases[] = {
      {"UTF-16LE", std::string("\xFF\xFE<\0a\0/\0>\0", 10), "<a/>"},
      {"UTF-16BE", std::string("\xFE\xFF\0<\0a\0/\0>", 10), "<a/>"},
      {"UTF-8 with mark", "\xEF\xBB\xBF<a>\xC3\xA9</a>", "<a>\xC3\xA9</a>"},
      {"no mark", "<a/>", "<a/>"},
  };
  // The result is UTF-8 without the mark, whatever the input; bytes without a mark come back as
  // they are.
  for (const auto& c : cases)
    EXPECT_EQ(transport::DocumentTextFromBytes(c.bytes), c.text) << c.name;
}

}  // namespace
}  // namespace transport_test
