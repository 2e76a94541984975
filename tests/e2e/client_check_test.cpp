// The real client's check and silent download run over HTTP and HTTPS against the loopback
// servers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_fixture.h"
#include "platform/file_system.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace {

using e2e_test::Find;
using testing::HasSubstr;
using testing::Not;

// Joined to the server's address behind a slash, so the path has none of its own. The tests that
// use this document look only at the check, not at a download.
constexpr char kDocument[] = "e2e/update.xml";
// The same release marked silent, with its file beside it, so that the client fetches it.
constexpr char kSilentDocument[] = "e2e-silent/update.xml";
constexpr char kUntrustedText[] =
    "\tSecurity error:\tThere is no trust authority for the CA root certificate in the HTTPS "
    "request\r\n";

class ClientCheckTest : public e2e_test::ClientFixture {
 protected:
  // The scheme, address and path are joined just as SetServer hands them to the client in two
  // fields, so a test can look in the log for the exact address that it configured.
  [[nodiscard]] std::string Url(const std::string& scheme, const std::string& port_key,
                                const std::string& path) const {
    return scheme + "127.0.0.1:" + servers_.Text(port_key) + "/" + path;
  }

  // The pair's configuration server at 127.0.0.1:PORT/PATH.
  void SetServer(const std::string& pair, const std::string& scheme, const std::string& port_key,
                 const std::string& path) {
    Set(pair + ".config.scheme", scheme);
    Set(pair + ".config.host", "127.0.0.1:" + servers_.Text(port_key) + "/" + path);
    // The primary pair needs no such field. A test that leaves the backup out sees "No backup
    // server listed." in the log once the primary has failed.
    if (pair == "backup")
      Set("backup.listed", "1");
  }
};

TEST_F(ClientCheckTest, HttpServerOffersTheUpdate) {
  SetServer("primary", "http://", "http_port", kDocument);
  const std::string log = RunClient();
  EXPECT_THAT(log, HasSubstr("\tCheckBackground mode detected\r\n"));
  // The three lines are searched for as one text, so nothing may be logged between them. The
  // returned position then anchors the later searches, which makes the order of the entries part
  // of the test.
  const size_t check = Find(log,
                            "\r\nChecking requirement for update\r\n"
                            "\tCurrent version:\t1.0\r\n"
                            "\tRemote version :\t2.0\r\n");
  const size_t processing = Find(log, "\r\nProcessing...\r\n", check);
  // "<ApplicationDir>" of the served document is the client's own folder.
  Find(log,
       "\tChecking file:\t" + test_support::JoinPath(client_.path(), "e2e-new.dll") +
           "\r\n\tFile added\r\n",
       processing);
  EXPECT_THAT(log, Not(HasSubstr("Primary server error")));
  EXPECT_THAT(log, Not(HasSubstr("Update will not be undertaken")));
}

TEST_F(ClientCheckTest, HttpServerOffersNothingNewer) {
  SetServer("primary", "http://", "http_port", kDocument);
  // SetUp has already put inbuilt_version=1.0 in the list, and this later entry has to win, as the
  // expected "Current version: 2.0.0" shows. The remote 2.0 must not count as newer than 2.0.0,
  // although the two texts differ.
  settings_.push_back("inbuilt_version=2.0.0");
  const std::string log = RunClient();
  EXPECT_THAT(log, HasSubstr("\r\nChecking requirement for update\r\n"
                             "\tCurrent version:\t2.0.0\r\n"
                             "\tRemote version :\t2.0\r\n"
                             "\tA software update is not available\r\n"));
  EXPECT_THAT(log, Not(HasSubstr("Processing...")));
}

TEST_F(ClientCheckTest, WebsiteCredentialsOfTheRecord) {
  struct Case {
    std::string password;
    bool accepted;
  };
  const Case cases[] = {{servers_.Text("website_password"), true}, {"wrong", false}};
  // Each pass starts again from the fixture's own settings. Without the copy, the second pass
  // would add its server and the wrong password behind the entries of the first. Both passes share
  // one client folder, and the second expects no "Checking requirement", so it relies on the log
  // starting afresh with each run.
  const std::vector<std::string> common = settings_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    settings_ = common;
    SetServer("primary", "http://", "http_port", std::string("private/") + kDocument);
    settings_.push_back("primary.config.user=" + servers_.Text("website_user"));
    settings_.push_back("primary.config.password=" + c.password);
    const std::string log = RunClient();
    // The first challenge is met with the record's credentials; a second one would need the
    // dialog, which a background check never shows.
    const size_t user =
        Find(log, "\t-- Website username:\t" + servers_.Text("website_user") + "\r\n");
    if (c.accepted) {
      Find(log, "\tRemote version :\t2.0\r\n", user);
      EXPECT_THAT(log, Not(HasSubstr("Terminating")));
    } else {
      const size_t refused =
          Find(log, "\tDisplay of website authentication window will not occur. Terminating...\r\n",
               user);
      Find(log,
           "\tPrimary server error:\t" +
               Url("http://", "http_port", std::string("private/") + kDocument) + "\r\n",
           refused);
      EXPECT_THAT(log, Not(HasSubstr("Checking requirement")));
    }
  }
}

TEST_F(ClientCheckTest, SilentUpdateIsFetchedAndInstalledOverHttp) {
  SetServer("primary", "http://", "http_port", kSilentDocument);
  const std::string log = RunClient();
  // The 7 is the file's size in bytes, the length of the "e2e new" that is compared at the end. A
  // change to the served file has to be carried through to these texts.
  const size_t run = Find(log,
                          "\r\nDownloading files\r\n\tNo. file requests:\t1\r\n"
                          "\tDownload file:\te2e-new.dll, 7\r\n");
  const size_t success = Find(log, "\tFile download success:\te2e-new.dll, 1746063566\r\n", run);
  ExpectInstalled(log, success);
  EXPECT_EQ(InstalledFile("e2e-new.dll"), "e2e new");
}

TEST_F(ClientCheckTest, SilentUpdateUnpacksAnArchiveIntoTheClientsFolder) {
  SetServer("primary", "http://", "http_port", "e2e-zip/update.xml");
  const std::string log = RunClient();
  // The text stops after the comma, so the number that the client logs for the archive is left
  // open here.
  const size_t success = Find(log, "\tFile download success:\tbundle.zip, ");
  ExpectInstalled(log, success);
  // The search starts at the download again, because ExpectInstalled returns no position. It asks
  // for the unzip line directly below the "Moving files" line; two of the three files are then
  // compared by content.
  Find(log, "\tMoving files to directories\r\n\tUnzipped 3 file(s)\r\n", success);
  EXPECT_EQ(InstalledFile("e2e-readme.txt"), "unpacked");
  std::string plugin;
  // 200 copies of a 12-character text make 2400 bytes, including the space at the very end, which
  // the comparison needs as well.
  for (int i = 0; i < 200; ++i)
    plugin += "plugin code ";
  EXPECT_EQ(InstalledFile(test_support::JoinPath("plugins", "e2e-plugin.dll")), plugin);
  // InstalledFile would give "" both for a missing file and for an empty one, so the path itself
  // is looked up.
  EXPECT_EQ(platform::LookUpPath(client_.File("bundle.zip")), platform::PathKind::kMissing)
      << "no file under the archive's own name";
}

TEST_F(ClientCheckTest, SilentUpdateWhoseFileIsMissingOnTheServer) {
  SetServer("primary", "http://", "http_port", "e2e-absent/update.xml");
  const std::string log = RunClient();
  const size_t run = Find(log, "\tDownload file:\te2e-new.dll, 7\r\n");
  Find(log, "\tFile transfer error occured\r\n", run);
  EXPECT_THAT(log, Not(HasSubstr("File download success")));
  // ExpectInstalled takes this line as the start of the installation part, so its absence shows
  // that the run did not get that far after the failed transfer.
  EXPECT_THAT(log, Not(HasSubstr("File transfer status")));
  EXPECT_EQ(FetchedFile(), "") << "created, and nothing written into it";
  EXPECT_EQ(InstalledFile("e2e-new.dll"), "") << "nothing installed";
}

TEST_F(ClientCheckTest, BackupPairServesWhenThePrimaryPortIsClosed) {
  SetServer("primary", "http://", "closed_port", kSilentDocument);
  SetServer("backup", "http://", "http_port", kSilentDocument);
  const std::string log = RunClient();
  // A server on this machine needs no network, so the network counts as available.
  const size_t primary =
      Find(log, "\tPrimary server error:\t" + Url("http://", "closed_port", kSilentDocument) +
                    "\r\n\tThe connection to the primary file server has "
                    "failed.\r\n\r\n");
  const size_t backup = Find(log, "\tUsing backup server connections.\r\n", primary);
  // The version must appear after the switch to the backup, which shows that the document came
  // from there and not from the primary. Both pairs use the same path, so only the port tells
  // their addresses apart.
  const size_t check = Find(log, "\tRemote version :\t2.0\r\n", backup);
  Find(log, "\tFile download success:\te2e-new.dll, 1746063566\r\n", check);
  EXPECT_THAT(log, Not(HasSubstr("An internet connection is unavailable.")));
  EXPECT_EQ(InstalledFile("e2e-new.dll"), "e2e new") << "fetched from the backup's file server";
}

TEST_F(ClientCheckTest, UntrustedHttpsServerIsRefusedAndTheBackupUsed) {
  SetServer("primary", "https://", "untrusted_https_port", kDocument);
  SetServer("backup", "http://", "http_port", kDocument);
  const std::string log = RunClient();
  const size_t refused = Find(log, kUntrustedText);
  // A certificate that is refused counts as a failed primary, just as a closed port does, so the
  // check goes on with the backup pair. The security error has to come first, as the reason for
  // the failure.
  const size_t primary =
      Find(log, "\tPrimary server error:\t" + Url("https://", "untrusted_https_port", kDocument),
           refused);
  const size_t backup = Find(log, "\tUsing backup server connections.\r\n", primary);
  Find(log, "\tRemote version :\t2.0\r\n", backup);
}

// Linux trusts the test CA through VELLORO_CA_BUNDLE, Windows through the Root store of the
// test prefix.
TEST_F(ClientCheckTest, HttpsServerOfTheTrustedAuthority) {
  SetServer("primary", "https://", "https_port", kDocument);
  const std::string log = RunClient();
  Find(log, "\tRemote version :\t2.0\r\n");
  EXPECT_THAT(log, Not(HasSubstr("Security error")));
}

TEST_F(ClientCheckTest, HttpsServerIsRefusedWithABundleThatLacksItsAuthority) {
  if (test_support::IsWindows())
    GTEST_SKIP() << "the CA bundle is a setting of the Linux client; WinINet trusts the system's";
  SetServer("primary", "https://", "https_port", kDocument);
  std::string rogue_ca = servers_.Text("ca_bundle");
  // Only the last "ca.pem" is replaced, 6 being its length, so "certs/ca.pem" becomes
  // "certs/rogue_ca.pem" and the folder stays. The name must occur in the path: otherwise rfind
  // gives npos and replace throws.
  rogue_ca.replace(rogue_ca.rfind("ca.pem"), 6, "rogue_ca.pem");
  // Set before RunClient, since the client process receives its environment when it starts.
  test_support::ScopedEnvironment unrelated{"VELLORO_CA_BUNDLE", rogue_ca};
  const std::string refused = RunClient();
  EXPECT_THAT(refused, HasSubstr(kUntrustedText));
  EXPECT_THAT(refused, HasSubstr("\tNo backup server listed.\r\n"));
  EXPECT_THAT(refused, Not(HasSubstr("Checking requirement")));
}

}  // namespace
