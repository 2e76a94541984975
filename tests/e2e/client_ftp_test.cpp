// The real client over FTP. Its logins always go to port 21, where the loopback fixture runs
// two more vsftpd servers (127.0.0.1 and 127.0.0.2, the trees of the other two) when it may;
// without them these tests are skipped with the fixture's reason.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client_fixture.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace {

using e2e_test::Count;
using e2e_test::Find;
using testing::HasSubstr;
using testing::Not;

constexpr char kPassiveLine[] = "\tUsing a passive ftp connection mode\r\n";

class ClientFtpTest : public e2e_test::ClientFixture {
 protected:
  void SetUp() override {
    ClientFixture::SetUp();
    if (HasFatalFailure())
      return;
    if (servers_.Text("ftp21") != "1")
      GTEST_SKIP() << "no FTP servers on port 21: " << servers_.Text("ftp21_reason");
    host_ = servers_.Text("ftp21_host");
    second_host_ = servers_.Text("ftp21_second_host");
    closed_host_ = servers_.Text("ftp21_closed_host");
    // The network counts as up wherever these tests run, whatever the machine's interfaces:
    // a probe site answers.
    probe_sites_.emplace("VELLORO_PROBE_SITES",
                         "http://127.0.0.1:" + servers_.Text("http_port") + "/");
  }

  // The pair's configuration server at ftp://HOST_PATH.
  void SetServer(const std::string& pair, const std::string& host_path, int passive = 0) {
    Set(pair + ".config.scheme", "ftp://");
    Set(pair + ".config.host", host_path);
    Set(pair + ".config.passive", std::to_string(passive));
    if (pair == "backup")
      Set("backup.listed", "1");
  }

  // A file server of the pair's own at ftp://HOST_PATH.
  void SetFileServer(const std::string& pair, const std::string& host_path, int passive = 0) {
    Set(pair + ".separate_files", "1");
    Set(pair + ".files.scheme", "ftp://");
    Set(pair + ".files.host", host_path);
    Set(pair + ".files.passive", std::to_string(passive));
  }

  [[nodiscard]] std::string Document(const std::string& name) const {
    return host_ + "/conf/e2e/" + name;
  }

  // The log's entry for the document's file, which "<ApplicationDir>" puts in the client's
  // folder.
  [[nodiscard]] std::string FileAdded(const std::string& name) const {
    return "\tChecking file:\t" + test_support::JoinPath(client_.path(), name) +
           "\r\n\tFile added\r\n";
  }

  // A file as the server of `root_key` ("ftp_root" or "ftp2_root") serves it.
  [[nodiscard]] std::string ServedFile(const std::string& root_key, const std::string& path) const {
    // Wine reaches the servers' folders through its drive for the Linux root.
    const std::string root = (test_support::IsWindows() ? "Z:" : "") + servers_.Text(root_key);
    return test_support::ReadWholeFile(root + "/" + path);
  }

  // The silent release's run in `log`: both its files fetched in their order and installed in
  // the client's folder, and their content is what FOLDER of the server of `root_key` holds.
  void ExpectSilentRun(const std::string& log, const std::string& root_key,
                       const std::string& folder) {
    const size_t run = Find(log,
                            "\r\nDownloading files\r\n\tNo. file requests:\t2\r\n"
                            "\tDownload file:\te2e-new.dll, 7\r\n");
    const size_t second = Find(log, "\tDownload file:\te2e-big.bin, 300000\r\n", run);
    ExpectInstalled(log, second);
    EXPECT_THAT(log, Not(HasSubstr("File transfer error occured")));
    EXPECT_EQ(InstalledFile("e2e-new.dll"), ServedFile(root_key, folder + "/e2e-new.dll"));
    const std::string big = InstalledFile("e2e-big.bin");
    EXPECT_EQ(big.size(), 300000u);
    EXPECT_TRUE(big == ServedFile(root_key, folder + "/e2e-big.bin")) << "content differs";
  }

  std::string host_;
  std::string second_host_;
  std::string closed_host_;
  std::optional<test_support::ScopedEnvironment> probe_sites_;
};

TEST_F(ClientFtpTest, ServerOffersTheUpdate) {
  SetServer("primary", Document("update.xml"));
  const std::string log = RunClient();
  EXPECT_THAT(log, HasSubstr("\tCheckBackground mode detected\r\n"));
  const size_t check = Find(log,
                            "\r\nChecking requirement for update\r\n"
                            "\tCurrent version:\t1.0\r\n"
                            "\tRemote version :\t2.0\r\n");
  const size_t processing = Find(log, "\r\nProcessing...\r\n", check);
  Find(log, FileAdded("e2e-new.dll"), processing);
  // An active-mode login says nothing.
  EXPECT_THAT(log, Not(HasSubstr(kPassiveLine)));
  EXPECT_THAT(log, Not(HasSubstr("Primary server error")));
  EXPECT_THAT(log, Not(HasSubstr("Update will not be undertaken")));
}

TEST_F(ClientFtpTest, ServerOffersNothingNewer) {
  SetServer("primary", Document("update.xml"));
  Set("inbuilt_version", "2.0.0");
  const std::string log = RunClient();
  EXPECT_THAT(log, HasSubstr("\r\nChecking requirement for update\r\n"
                             "\tCurrent version:\t2.0.0\r\n"
                             "\tRemote version :\t2.0\r\n"
                             "\tA software update is not available\r\n"));
  EXPECT_THAT(log, Not(HasSubstr("Processing...")));
}

TEST_F(ClientFtpTest, SilentUpdateFetchesEveryFileBesideTheDocument) {
  SetServer("primary", Document("silent.xml"));
  const std::string log = RunClient();
  const size_t processing = Find(log, "\r\nProcessing...\r\n");
  Find(log, FileAdded("e2e-new.dll") + FileAdded("e2e-big.bin"), processing);
  ExpectSilentRun(log, "ftp_root", "conf/e2e");
}

// Passive logins say so, once each: a file server on the document's host shares its login,
// one on another host has a login of its own.
TEST_F(ClientFtpTest, FileServerOnTheSameHostSharesTheLogin) {
  SetServer("primary", Document("silent.xml"), 1);
  SetFileServer("primary", host_ + "/e2e-files", 1);
  const std::string log = RunClient();
  EXPECT_EQ(Count(log, kPassiveLine), 1u) << log;
  ExpectSilentRun(log, "ftp_root", "e2e-files");
}

TEST_F(ClientFtpTest, FileServerOnAnotherHostHasALoginOfItsOwn) {
  SetServer("primary", Document("silent.xml"), 1);
  SetFileServer("primary", second_host_ + "/e2e", 1);
  const std::string log = RunClient();
  EXPECT_EQ(Count(log, kPassiveLine), 2u) << log;
  ExpectSilentRun(log, "ftp2_root", "e2e");
}

TEST_F(ClientFtpTest, BackupPairServesWhenNothingListensOnThePrimaryHost) {
  SetServer("primary", closed_host_ + "/conf/e2e/silent.xml");
  SetServer("backup", Document("silent.xml"));
  const std::string log = RunClient();
  const size_t primary = Find(log, "\tPrimary server error:\tftp://" + closed_host_ +
                                       "/conf/e2e/silent.xml\r\n\tThe connection to the primary "
                                       "file server has failed.\r\n\r\n");
  const size_t backup = Find(log, "\tUsing backup server connections.\r\n", primary);
  Find(log, "\tRemote version :\t2.0\r\n", backup);
  EXPECT_THAT(log, Not(HasSubstr("An internet connection is unavailable.")));
  ExpectSilentRun(log, "ftp_root", "conf/e2e");
}

// Only a failed login turns to the backup pair: a primary that logs in but lacks the document
// ends the check.
TEST_F(ClientFtpTest, MissingDocumentOnTheReachablePrimaryEndsTheCheck) {
  SetServer("primary", Document("missing.xml"));
  SetServer("backup", Document("update.xml"));
  const std::string log = RunClient();
  const size_t refused = Find(log, "\tFTP server error:\t");
  const size_t abandoned = Find(log, "\r\nUpdate will not be undertaken\r\n", refused);
  EXPECT_NE(abandoned, std::string::npos);
  EXPECT_THAT(log, Not(HasSubstr("Primary server error")));
  EXPECT_THAT(log, Not(HasSubstr("Using backup server connections.")));
  EXPECT_THAT(log, Not(HasSubstr("Checking requirement")));
}

TEST_F(ClientFtpTest, DocumentLoadsAsUtf16WithByteOrderMarkButNotAsUtf8) {
  SetServer("primary", Document("update-utf8.xml"));
  const std::string log = RunClient();
  const size_t unloaded = Find(log,
                               "\tUnable to load XML configuration. Check that file exists on "
                               "server (paste address into IE or explorer).\r\n");
  Find(log, "\r\nUpdate will not be undertaken\r\n", unloaded);
  // The file itself was there.
  EXPECT_THAT(log, Not(HasSubstr("FTP server error")));
  EXPECT_THAT(log, Not(HasSubstr("Checking requirement")));
  // The same document in UTF-16 loads: ServerOffersTheUpdate.
}

}  // namespace
