// The FTP downloader against the loopback vsftpd servers (anonymous, 127.0.0.1 and 127.0.0.2).

#include "transport/ftp_file_downloader.h"

#include <gtest/gtest.h>

#include <string>

#include "http_downloader_fixture.h"
#include "log/system_error_text.h"

namespace transport_test {
namespace {

using transport::FTPFileDownloader;

// Logged once for each passive login, so counting it counts the logins. Active mode logs nothing
// in its place.
constexpr char kPassiveLine[] = "\tUsing a passive ftp connection mode\r\n";

// The search resumes one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

class FtpDownloaderTest : public DownloaderServersTest {
 protected:
  // Leaves separate_files alone, so files come from the document's own server and folder unless
  // SeparateFiles is called.
  transport::ServerPair FtpPair(const std::string& config_host, uint32_t passive = 1) const {
    transport::ServerPair pair;
    pair.config.scheme = "ftp://";
    pair.config.host_path = config_host;
    pair.config.passive = passive;
    return pair;
  }
  // Copies the config server as it is now, login and passive mode included, and then changes the
  // host. Later changes to pair.config do not reach pair.files, so the order of calls matters.
  static void SeparateFiles(transport::ServerPair& pair, const std::string& files_host) {
    pair.separate_files = 1;
    pair.files = pair.config;
    pair.files.host_path = files_host;
  }
};

TEST_F(FtpDownloaderTest, Utf16DocumentLoadsInBothModesAndTheSameTextInUtf8DoesNot) {
  const struct {
    const char* document;
    uint32_t passive;
    bool loads;
  } cases[] = {
      {"127.0.0.1/conf/list.xml", 1, true},
      {"127.0.0.1/conf/list.xml", 0, true},
      {"127.0.0.1/conf/list-utf8.xml", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.document) + (c.passive ? " passive" : " active"));
    FTPFileDownloader downloader(FtpPair(c.document, c.passive), Services(), Options());
    // Asked before Connect(), so the source text must not depend on a connection.
    EXPECT_EQ(downloader.GetConfigSource(), std::string("ftp://") + c.document);
    ASSERT_TRUE(downloader.Connect()) << log_.Entries();
    EXPECT_EQ(log_.Fresh(), c.passive ? kPassiveLine : "");
    // The second round shows that a load, whether it succeeded or not, leaves the connection
    // usable and gives the same answer again.
    for (int call = 0; call < 2; ++call) {
      std::optional<xml::Document> document = downloader.LoadDocument();
      EXPECT_EQ(document.has_value(), c.loads) << "call " << call;
      if (document) {
        EXPECT_EQ(document->SelectSingleNode("Velloro/UpdateVersion")->Text(), "2.5");
      }
    }
  }
}

TEST_F(FtpDownloaderTest, FileServerOnTheSameHostSharesTheLogin) {
  transport::ServerPair pair = FtpPair("127.0.0.1/conf/list.xml");
  SeparateFiles(pair, "127.0.0.1/files/");
  FTPFileDownloader downloader(pair, Services(), Options());
  ASSERT_TRUE(downloader.Connect());
  // One line means the file server reused the document's login.
  EXPECT_EQ(Count(log_.Fresh(), kPassiveLine), 1u);
  // A bare name, a leading backslash and a leading slash must all lead to the same file below
  // files/.
  for (const char* path : {"app.dll", "\\app.dll", "/app.dll"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(downloader.OpenDownloadFile(path)) << log_.Entries();
    EXPECT_EQ(downloader.GetFileSize(), 23);
    // 2021-03-04 05:06:07 UTC; a listing of a file that old gives only the day.
    platform::FileTime creation = 0, access = 0, write = 0;
    ASSERT_TRUE(downloader.GetFileTimes(creation, access, write));
    // The fields run year, month, weekday, day, so the first 4 is Thursday and the second the day
    // of the month.
    const platform::FileTime expected =
        platform::FileTimeFromSystemTime({2021, 3, 4, 4, 5, 6, 7, 0}).value();
    // One day in file time units of 100 ns.
    const platform::FileTime day = 24ull * 3600 * 10000000;
    // File times are unsigned, so the smaller is taken from the larger; the other way round would
    // wrap to a huge number.
    EXPECT_LT(write > expected ? write - expected : expected - write, day);
    EXPECT_EQ(creation, write);
    // The length is given because the content has a zero byte in it: 10 + 9 bytes of text and 4 of
    // binary make 23.
    EXPECT_EQ(ReadAll(downloader), std::string("line one\r\nline two\n\0\x01\x02\xff", 23));
  }
  // The document is still read on the same login.
  EXPECT_TRUE(downloader.LoadDocument().has_value());
}

TEST_F(FtpDownloaderTest, FileServerOnAnotherHostLogsInTwiceAndServesFromItsRoot) {
  transport::ServerPair pair = FtpPair("127.0.0.1/conf/list.xml");
  SeparateFiles(pair, servers_.Text("ftp2_host"));
  FTPFileDownloader downloader(pair, Services(), Options());
  ASSERT_TRUE(downloader.Connect());
  // Each host needs a login of its own.
  EXPECT_EQ(Count(log_.Fresh(), kPassiveLine), 2u);
  ASSERT_TRUE(downloader.OpenDownloadFile("other.txt"));
  EXPECT_EQ(ReadAll(downloader), "on the second host\n");
  EXPECT_FALSE(downloader.OpenDownloadFile("app.dll")) << "not on the second host";
}

TEST_F(FtpDownloaderTest, MissingFileIsAServerError) {
  FTPFileDownloader downloader(FtpPair("127.0.0.1/files/list.xml"), Services(), Options());
  ASSERT_TRUE(downloader.Connect());
  (void)log_.Fresh();
  EXPECT_FALSE(downloader.OpenDownloadFile("missing.dll"));
  // A search pinned to position 0, so the entry has to start with this text.
  EXPECT_EQ(log_.Fresh().rfind("\tFTP server error:\t", 0), 0u);
  EXPECT_EQ(downloader.GetFileSize(), -1);
  platform::FileTime time = 0;
  // One variable serves for all three times, since only the return value matters here.
  EXPECT_FALSE(downloader.GetFileTimes(time, time, time));
}

TEST_F(FtpDownloaderTest, RefusedLoginShowsTheServersReply) {
  transport::ServerPair pair = FtpPair("127.0.0.1/conf/list.xml");
  pair.config.user_name = "bob";
  pair.config.password = "wrong";
  FTPFileDownloader downloader(pair, Services(), Options());
  EXPECT_FALSE(downloader.Connect());
  const std::string log = log_.Entries();
  EXPECT_NE(log.find("\t\r\n530 This FTP server is anonymous only."), std::string::npos) << log;
}

TEST_F(FtpDownloaderTest, SecondHostRefusingTheLoginFailsConnect) {
  transport::ServerPair pair = FtpPair("127.0.0.1/conf/list.xml");
  SeparateFiles(pair, servers_.Text("ftp2_host") + "/");
  // Set after the copy, so the document's server still gets the anonymous login and only the
  // second one can refuse.
  pair.files.user_name = "bob";
  FTPFileDownloader downloader(pair, Services(), Options());
  EXPECT_FALSE(downloader.Connect());
}

// The server's reply wins over the code: 12015 yields the reply when there is one and the fixed
// login text when it is empty. A code without a text of its own, such as 12029, falls back to the
// system's.
TEST(FtpErrorTextTest, ReplyThenLoginFailureThenSystemText) {
  EXPECT_EQ(transport::FtpErrorText(12015, "530 Login incorrect."), "\r\n530 Login incorrect.");
  EXPECT_EQ(transport::FtpErrorText(12015, ""),
            "Unable to log on to the FTP server with the given credentials.");
  EXPECT_EQ(transport::FtpErrorText(12029, ""),
            "FTP transfer errors occured. " + clientlog::SystemErrorText(12029) + ".");
}

}  // namespace
}  // namespace transport_test
