// Server selection over real folders: the primary share, the backup share, and shares that are
// not there.

#include "transport/server_selection.h"

#include <gtest/gtest.h>

#include <string>

#include "config/client_configuration.h"
#include "config/record_fields.h"
#include "log/system_error_text.h"
#include "support/captured_log.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "transport/ftp_file_downloader.h"
#include "transport/network_file_downloader.h"

namespace transport {
namespace {

using test_support::ScopedTempFolder;

// ASSERT_EQ returns from this helper alone, so a refused field fails the test but its body still
// runs on, with that field unset. The field name in the message tells which call failed.
void Set(config::ClientConfiguration& record, const std::string& field, const std::string& value) {
  ASSERT_EQ(config::SetRecordField(record, field, value), std::nullopt) << field;
}

// The system's reason for a document in a missing folder.
std::string MissingFolderReason() {
  // Windows has its own error, 3, for a path whose folder is missing, apart from 2 for a missing
  // file. Elsewhere 2 covers both.
  return clientlog::SystemErrorText(test_support::IsWindows() ? 3 : 2);
}

// Both folders hold a real document, but the record names only the primary one. A test that wants
// a backup must list it through ListBackup or by setting the fields itself.
class ServerSelectionTest : public testing::Test {
 protected:
  ServerSelectionTest() {
    test_support::WriteWholeFile(primary_.File("update.xml"), "<Velloro/>");
    test_support::WriteWholeFile(backup_.File("update.xml"), "<Velloro/>");
    Set(record_, "primary.config.scheme", "file:");
    Set(record_, "primary.config.host", primary_.File("update.xml"));
  }

  // Without the listed flag the scheme and host set here would be ignored, as the "no backup
  // listed" case below shows.
  void ListBackup(const std::string& host) {
    Set(record_, "backup.listed", "1");
    Set(record_, "backup.config.scheme", "file:");
    Set(record_, "backup.config.host", host);
  }

  // The downloader's form of a host path.
  static std::string ShareForm(std::string path) {
    // The path came in by value, so the caller's string keeps its slashes and can still be used to
    // open the file.
    for (char& c : path) {
      if (c == '/')
        c = '\\';
    }
    return path;
  }

  ScopedTempFolder primary_;
  ScopedTempFolder backup_;
  // Must stay below primary_: members are initialised in declaration order and this one calls
  // primary_.File. The folder "gone" is never created, so opening the document fails on the
  // folder, which is the reason MissingFolderReason expects.
  std::string missing_ = primary_.File("gone") + "/update.xml";
  config::ClientConfiguration record_{};
  test_support::CapturedLog log_;
};

TEST_F(ServerSelectionTest, ReachablePrimaryIsChosenWithoutLogAndTheBackupIsNeverBuilt) {
  // A backup scheme without a downloader would log if the backup pair were built.
  Set(record_, "backup.listed", "1");
  Set(record_, "backup.config.scheme", "gopher://");
  ServerSelection selection(record_, {log_.log(), nullptr});
  const DownloaderChoice choice = selection.GetDownloader();
  IFileDownloader* downloader = choice.downloader;
  ASSERT_NE(downloader, nullptr);
  EXPECT_TRUE(choice.network_available);
  EXPECT_EQ(downloader->GetConfigSource(), ShareForm(primary_.File("update.xml")));
  // A second call must give the same object and still report the network as available, unlike a
  // second call after both servers failed.
  const DownloaderChoice again = selection.GetDownloader();
  EXPECT_EQ(again.downloader, downloader);
  EXPECT_TRUE(again.network_available);
  EXPECT_EQ(log_.Entries(), "");
}

TEST_F(ServerSelectionTest, MissingPrimaryFallsBackToTheBackup) {
  // Replaces the reachable host the fixture set. The scheme stays "file:", so only the missing
  // folder makes the primary fail.
  Set(record_, "primary.config.host", missing_);
  ListBackup(backup_.File("update.xml"));
  ServerSelection selection(record_, {log_.log(), nullptr});
  const DownloaderChoice choice = selection.GetDownloader();
  IFileDownloader* downloader = choice.downloader;
  ASSERT_NE(downloader, nullptr);
  EXPECT_TRUE(choice.network_available);
  EXPECT_EQ(downloader->GetConfigSource(), ShareForm(backup_.File("update.xml")));
  // The order matters: the failed connection with the system's reason, then the primary's error,
  // and only then the switch to the backup. Reading the log here also empties Fresh, so the check
  // at the end sees only what later calls add.
  EXPECT_EQ(log_.Fresh(), "\tUnable to connect to:\t" + ShareForm(missing_) + "\r\n\t" +
                              MissingFolderReason() +
                              "\r\n"
                              "\tPrimary server error:\t" +
                              ShareForm(missing_) +
                              "\r\n"
                              "\tThe connection to the primary file server has failed.\r\n\r\n"
                              "\tUsing backup server connections.\r\n");

  const DownloaderChoice again = selection.GetDownloader();
  EXPECT_EQ(again.downloader, downloader) << "the backup stays chosen";
  EXPECT_TRUE(again.network_available);
  // Asking for the backup pair directly must return the downloader already in use, not build a
  // second one.
  EXPECT_EQ(selection.CreateServerDownloader(ServerPairKind::kBackup), downloader);
  EXPECT_EQ(log_.Fresh(), "");
}

TEST_F(ServerSelectionTest, BothPairsFailing) {
  struct Case {
    const char* name;
    bool backup_listed;
    // What the log says after the primary's failure; that first part is the same in both cases and
    // is put in front when comparing.
    std::string tail;
  };
  const std::string backup_missing = backup_.File("gone") + "/update.xml";
  const Case cases[] = {
      {"no backup listed", false,
       "\tNo backup server listed.\r\n"
       "\r\nVerify internet/network connection and try again.\r\n"},
      {"backup missing too", true,
       "\tUnable to connect to:\t" + ShareForm(backup_missing) + "\r\n\t" + MissingFolderReason() +
           "\r\n\tBackup server error:\t" + ShareForm(backup_missing) +
           "\r\n\tThe connection to the backup file server has failed.\r\n\r\n"},
  };
  for (const Case& c : cases) {
    // Each case has its own log and its own copy of the record, so neither text nor backup
    // settings carry over from one case to the next.
    test_support::CapturedLog log;
    config::ClientConfiguration record = record_;
    Set(record, "primary.config.host", missing_);
    if (c.backup_listed) {
      Set(record, "backup.listed", "1");
      Set(record, "backup.config.scheme", "file:");
      Set(record, "backup.config.host", backup_missing);
    } else {
      // Servers in the backup blocks count for nothing while the pair is not listed.
      Set(record, "backup.config.scheme", "file:");
      // This document exists, so if the listed flag were ignored the backup would be chosen and
      // the null check below would fail.
      Set(record, "backup.config.host", backup_.File("update.xml"));
    }
    ServerSelection selection(record, {log.log(), nullptr});
    const DownloaderChoice choice = selection.GetDownloader();
    EXPECT_EQ(choice.downloader, nullptr) << c.name;
    // A share needs no network: the failure is the server's.
    EXPECT_TRUE(choice.network_available) << c.name;
    EXPECT_EQ(log.Fresh(), "\tUnable to connect to:\t" + ShareForm(missing_) + "\r\n\t" +
                               MissingFolderReason() + "\r\n\tPrimary server error:\t" +
                               ShareForm(missing_) +
                               "\r\n\tThe connection to the primary file server has failed."
                               "\r\n\r\n" +
                               c.tail)
        << c.name;

    // Once decided, later calls give none at once, and say nothing.
    const DownloaderChoice again = selection.GetDownloader();
    EXPECT_EQ(again.downloader, nullptr) << c.name;
    // The first call reported true and this one reports false, so a caller that needs to know
    // whether the network was there must keep the first answer.
    EXPECT_FALSE(again.network_available) << c.name;
    EXPECT_EQ(log.Fresh(), "") << c.name;
  }
}

TEST(CreateDownloaderTest, TheConfigurationSchemeChoosesTheClassExactly) {
  enum class Kind { kShare, kHttp, kFtp };
  const struct {
    const char* scheme;
    Kind kind;
  } cases[] = {
      {"file:", Kind::kShare},    {"ftp://", Kind::kFtp},  {"http://", Kind::kHttp},
      {"https://", Kind::kHttp},  {"FTP://", Kind::kHttp}, {"File:", Kind::kHttp},
      {"gopher://", Kind::kHttp},
  };
  test_support::CapturedLog log;
  for (const auto& c : cases) {
    ServerPair pair;
    pair.config.scheme = c.scheme;
    pair.config.host_path = "127.0.0.1/app/list.xml";
    const std::unique_ptr<IFileDownloader> downloader =
        CreateDownloader(c.scheme, pair, {log.log(), nullptr});
    ASSERT_NE(downloader, nullptr) << c.scheme;
    const bool ftp = dynamic_cast<FTPFileDownloader*>(downloader.get()) != nullptr;
    const bool http = dynamic_cast<HTTPFileDownloader*>(downloader.get()) != nullptr;
    const bool share = dynamic_cast<NetworkFileDownloader*>(downloader.get()) != nullptr;
    EXPECT_EQ(ftp, c.kind == Kind::kFtp) << c.scheme;
    EXPECT_EQ(http && !ftp, c.kind == Kind::kHttp) << c.scheme;
    EXPECT_EQ(share, c.kind == Kind::kShare) << c.scheme;
  }
}

TEST(BuildServerPairTest, HostPathWithItsOwnPortEmptiesThePortField) {
  config::ClientConfiguration record{};
  Set(record, "primary.config.scheme", "http://");
  Set(record, "primary.config.host", "host:81/folder/list.xml");
  // The host already carries ":81". Keeping this 80 as well would leave two ports for one address,
  // so the pair must drop it.
  Set(record, "primary.config.port", "80");
  Set(record, "primary.separate_files", "1");
  Set(record, "primary.files.host", "files/updates");
  Set(record, "primary.files.port", "8080");
  // A null replacer is accepted, and the host then comes through as it was set.
  const ServerPair pair = BuildServerPair(record, ServerPairKind::kPrimary, nullptr);
  EXPECT_EQ(pair.config.port, "");
  EXPECT_EQ(UrlConfigSource(pair, [](const std::string& t) { return t; }),
            "http://host:81/folder/list.xml");
  // Each block is judged by its own host: "files/updates" has no colon, so 8080 stays although the
  // configuration port was emptied.
  EXPECT_EQ(pair.files.port, "8080") << "a colon only at the start would not count";
}

TEST(BuildServerPairTest, ReplacesVariablesAndCopiesTheChosenPair) {
  config::ClientConfiguration record{};
  Set(record, "backup.config.scheme", "ftp://");
  Set(record, "backup.config.host", "%Host%/list.xml");
  Set(record, "backup.config.user", "anna");
  Set(record, "backup.config.password", "pw");
  Set(record, "backup.config.passive", "1");
  // A decoy: reading the wrong pair would put this host in the result instead of the mirror's.
  Set(record, "primary.config.host", "primary/list.xml");
  // Matches only the complete host text, so the test passes only if the host is handed over whole.
  // Any other text comes back unchanged.
  const auto replace = [](const std::string& text) {
    return text == "%Host%/list.xml" ? std::string("mirror:2121/list.xml") : text;
  };
  const ServerPair pair = BuildServerPair(record, ServerPairKind::kBackup, replace);
  EXPECT_EQ(pair.config.scheme, "ftp://");
  // The port that arrives with the replaced text, 2121, stays inside the host path.
  EXPECT_EQ(pair.config.host_path, "mirror:2121/list.xml");
  EXPECT_EQ(pair.config.user_name, "anna");
  EXPECT_EQ(pair.config.password, "pw");
  EXPECT_EQ(pair.config.passive, 1u);
  // Never set above, so it keeps the zero from the record's empty braces.
  EXPECT_EQ(pair.separate_files, 0u);
  EXPECT_EQ(pair.files.host_path, "") << "derived later by the downloader";
}

}  // namespace
}  // namespace transport
