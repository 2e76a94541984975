/*
 * Runs the FTP client against loopback servers: logging in, finding files, downloading and
 * failing. The fixture opens a session, a test logs in through it for a connection, and the
 * connection opens files that ReadBody drains. The last error and the last server reply are read
 * through free functions, not from the object that failed, so tests look at them before making
 * another call. The path and content of app.dll are shared by several tests, and large.bin covers
 * transfers longer than one read.
 */
#include <gtest/gtest.h>

#include "platform/internet.h"
#include "unit/platform/internet_fixture.h"

namespace {

using internet_test::ReadBody;
using platform::FtpMode;
using platform::InternetConnection;
using platform::InternetRequest;

// app.dll holds CR LF, a lone LF, NUL and high bytes: any text-mode translation shows.
const std::string kAppDll("line one\r\nline two\n\0\x01\x02\xff", 23);

// The session is opened when the fixture is constructed, while the server ports are loaded later
// in SetUp, so Login works only from a test body. Connections are locals of the test and are gone
// before the session member is destroyed.
class InternetFtpTest : public internet_test::InternetTest {
 protected:
  InternetConnection Login(FtpMode mode = FtpMode::kPassive, const std::string& user = "anonymous",
                           const std::string& password = "velloro@") {
    return session_.ConnectFtp("127.0.0.1", servers_.Port("ftp_port"), user, password, mode);
  }

  platform::InternetSession session_ = platform::InternetSession::Open(internet_test::kAgent);
};

// Runs a test once per transfer mode. In passive mode the client opens the data connection; in
// active mode the server connects back to the client.
class InternetFtpModeTest : public InternetFtpTest, public testing::WithParamInterface<FtpMode> {};

TEST_P(InternetFtpModeTest, BinaryFileArrivesUnchanged) {
  InternetConnection connection = Login(GetParam());
  ASSERT_TRUE(connection.IsOpen())
      << platform::InternetLastError() << " " << platform::InternetLastResponseText();
  InternetRequest file = connection.OpenFtpFile("files/app.dll");
  ASSERT_TRUE(file.IsOpen()) << platform::InternetLastResponseText();
  // The size is asked for before reading and must be the exact 23 bytes, so a count taken after
  // line-end conversion would show here.
  EXPECT_EQ(file.FtpFileSize(), kAppDll.size());
  std::string body;
  ASSERT_TRUE(ReadBody(file, body));
  EXPECT_EQ(body, kAppDll);
  // HTTP queries have no meaning on an FTP file.
  EXPECT_FALSE(file.StatusCode().has_value());
}

INSTANTIATE_TEST_SUITE_P(Modes, InternetFtpModeTest,
                         testing::Values(FtpMode::kPassive, FtpMode::kActive));

TEST_F(InternetFtpTest, RefusedLoginLeavesTheServersReply) {
  InternetConnection connection = Login(FtpMode::kPassive, "bob", "wrong");
  EXPECT_FALSE(connection.IsOpen());
  EXPECT_EQ(platform::InternetLastError(), platform::kInternetErrorLoginFailure);
  EXPECT_NE(platform::InternetLastResponseText().find("530 This FTP server is anonymous only."),
            std::string::npos)
      << platform::InternetLastResponseText();
}

TEST_F(InternetFtpTest, FindGivesSizeAndTimes) {
  InternetConnection connection = Login();
  ASSERT_TRUE(connection.IsOpen());
  const std::optional<platform::FtpFindData> found = connection.FindFtpFile("files/large.bin");
  ASSERT_TRUE(found.has_value()) << platform::InternetLastError();
  EXPECT_EQ(found->size, internet_test::kLargeFileSize);
  // The name comes back without the "files/" that was asked for.
  EXPECT_EQ(found->name, "large.bin");
  // 2020-01-02 03:04:05 UTC. A directory listing, which WinINet reads, gives only the day
  // for a file that old.
  const platform::FileTime expected =
      platform::FileTimeFromSystemTime({2020, 1, 4, 2, 3, 4, 5, 0}).value();
  const platform::FileTime day = 24ull * 3600 * 10000000;
  // Subtracts the smaller time from the larger, so the difference cannot wrap below zero. A
  // listing that gives only the day is 3:04:05 off, well within the 864000000000 ticks of one day.
  EXPECT_LT(
      found->last_write > expected ? found->last_write - expected : expected - found->last_write,
      day);
  // The server supplies a single time, which has to fill all three fields.
  EXPECT_EQ(found->creation, found->last_write);
  EXPECT_EQ(found->last_access, found->last_write);

  EXPECT_FALSE(connection.FindFtpFile("files/missing.dll").has_value());
}

TEST_F(InternetFtpTest, MissingFileDoesNotOpenAndTheReplySaysWhy) {
  InternetConnection connection = Login();
  ASSERT_TRUE(connection.IsOpen());
  InternetRequest file = connection.OpenFtpFile("files/missing.dll");
  EXPECT_FALSE(file.IsOpen());
  // Searching backwards from position 0 can match only at the start, so the reply must begin with
  // the code 550, not merely contain it.
  EXPECT_EQ(platform::InternetLastResponseText().rfind("550", 0), 0u)
      << platform::InternetLastResponseText();
  // The connection is still usable.
  InternetRequest present = connection.OpenFtpFile("files/app.dll");
  EXPECT_TRUE(present.IsOpen());
}

TEST_F(InternetFtpTest, LargeFileIsReadInPieces) {
  InternetConnection connection = Login();
  ASSERT_TRUE(connection.IsOpen());
  InternetRequest file = connection.OpenFtpFile("files/large.bin");
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.FtpFileSize(), internet_test::kLargeFileSize);
  std::string body;
  ASSERT_TRUE(ReadBody(file, body));
  EXPECT_EQ(body.size(), internet_test::kLargeFileSize);
  // The file is 384 full pieces of 8192 bytes plus 123. The pattern repeats every 251 bytes, and
  // 8192 leaves a remainder of 160, so a piece lost or swapped puts later bytes out of step even
  // if the total size is right.
  EXPECT_TRUE(internet_test::IsLargeFileContent(body));
}

TEST_F(InternetFtpTest, FilesAreReadOneAfterAnotherOnOneLogin) {
  InternetConnection connection = Login();
  ASSERT_TRUE(connection.IsOpen());
  for (int round = 0; round < 3; ++round) {
    // The file is a local of the loop body, so it is closed before the next round opens another.
    // The login has to outlive each finished transfer.
    InternetRequest file = connection.OpenFtpFile("files/app.dll");
    ASSERT_TRUE(file.IsOpen()) << round;
    std::string body;
    ASSERT_TRUE(ReadBody(file, body));
    EXPECT_EQ(body, kAppDll);
  }
}

TEST_F(InternetFtpTest, SecondLoopbackHostIsAServerOfItsOwn) {
  // Host and port both come from the server list, and the file's text names the second host, so
  // reaching the first server by mistake would show.
  InternetConnection connection =
      session_.ConnectFtp(servers_.Text("ftp2_host"), servers_.Port("ftp2_port"), "anonymous",
                          "velloro@", FtpMode::kPassive);
  ASSERT_TRUE(connection.IsOpen()) << platform::InternetLastResponseText();
  InternetRequest file = connection.OpenFtpFile("other.txt");
  ASSERT_TRUE(file.IsOpen());
  std::string body;
  ASSERT_TRUE(ReadBody(file, body));
  EXPECT_EQ(body, "on the second host\n");
}

TEST_F(InternetFtpTest, UnreachableServerFailsToLogIn) {
  InternetConnection connection = session_.ConnectFtp("127.0.0.1", servers_.Port("closed_port"),
                                                      "anonymous", "velloro@", FtpMode::kPassive);
  EXPECT_FALSE(connection.IsOpen());
  // A refused connection must be reported apart from a refused login, which has its own error
  // code.
  EXPECT_EQ(platform::InternetLastError(), platform::kInternetErrorCannotConnect);
}

}  // namespace
