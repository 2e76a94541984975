// The update check over a real share folder, a real client folder and the real session parts.

#include "session/update_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/file_system.h"
#include "support/file_guards.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"
#include "support/text.h"
#include "update_session_fixture.h"

namespace session {
namespace {

using session_test::Set;
using test_support::WriteWholeFile;
using testing::HasSubstr;
using testing::Not;

using VelloroTest = session_test::VelloroFixture;

// The whole log is compared, so bringing up a session may write this one line and nothing more.
TEST_F(VelloroTest, ConstructionNamesTheDownloadFolder) {
  const std::string folder = test_support::JoinPath(temp_.path(), "VelloroFiles");
  EXPECT_EQ(Session().download_folder(), folder);
  EXPECT_EQ(log_.Entries(), "\tDownloading files to:\t" + folder + "\r\n");
}

// The folder is tried in three states: closed from the start, open to others before the check, and
// opened after a check that passed. Each state gets its own Rebuild, because a session keeps the
// answer of its first check.
TEST_F(VelloroTest, ASharedTemporaryFolderHoldsAClosedOneAndAnUnsafeOneStopsTheUpdate) {
  if (test_support::IsWindows())
    GTEST_SKIP() << "the user's temporary folder is the user's own on Windows";
  ASSERT_TRUE(test_support::SetMode(temp_.path(), 01777));  // as /tmp is
  Rebuild();
  const std::string own = temp_.File("velloro-" + std::to_string(test_support::EffectiveUser()));
  EXPECT_EQ(Session().download_folder(), own + "/VelloroFiles");
  // The mask drops the file type bits, so only the permission, set-id and sticky bits are compared
  // with 0700.
  EXPECT_EQ(test_support::ModeOf(own) & 07777, 0700u);

  // Found open to others when the check starts: nothing is read from it or fetched into it.
  Serve("<Velloro><UpdateVersion>2.0</UpdateVersion>" + FileList(false) + "</Velloro>");
  ASSERT_TRUE(test_support::SetMode(own, 0777));
  Rebuild();
  EXPECT_FALSE(Session().CheckForUpdate());
  // The log is compared in full: with no source lines in it, the check has ended before looking
  // for the servers.
  EXPECT_EQ(log_.Entries(), "\tDownloading files to:\t" + own + "/VelloroFiles\r\n" +
                                "\tThe download folder cannot be used safely:\t" + own +
                                " can be written by other users\r\n"
                                "\r\nUpdate will not be undertaken\r\n");

  // Opened up between the check and the download run: the run stops before the first file.
  ASSERT_TRUE(test_support::SetMode(own, 0700));
  Rebuild();
  // This check must succeed while the folder is still closed, so that the run has a file to fetch
  // when the mode changes.
  ASSERT_TRUE(Session().CheckForUpdate());
  ASSERT_TRUE(test_support::SetMode(own, 0777));
  (void)log_.Fresh();
  Session().StartDownload(nullptr);
  // The run has to be over before its result and its log are read.
  Session().WaitForDownloadRun();
  EXPECT_EQ(Session().transfer_succeeded, 0);
  const std::string log = log_.Fresh();
  EXPECT_THAT(log, HasSubstr("\tThe download folder cannot be used safely:\t" + own +
                             " can be written by other users\r\n"
                             "\tFile transfer error occured\r\n"));
  EXPECT_THAT(log, Not(HasSubstr("Download file")));
  // Not even the subfolder for the downloads is made inside the opened folder.
  EXPECT_EQ(platform::LookUpPath(own + "/VelloroFiles"), platform::PathKind::kMissing);
  ASSERT_TRUE(test_support::SetMode(own, 0700));
}

TEST_F(VelloroTest, FindServersLogsBothSources) {
  Serve("<Velloro/>");
  Velloro& session = Session();
  (void)log_.Fresh();
  EXPECT_TRUE(session.FindServers());
  EXPECT_EQ(session.server_found(), 1);
  EXPECT_EQ(session.internet_available(), 1);
  std::string config_source = share_.File("update.xml");
  // The fixture sets no separate source for the update files, so the folder that holds update.xml
  // is expected for them.
  std::string files_source = share_.path();
  // The log shows both sources with backslashes, so the expected paths are converted to match on
  // systems that use forward slashes.
  for (std::string* text : {&config_source, &files_source}) {
    for (char& c : *text)
      c = c == '/' ? '\\' : c;
  }
  EXPECT_EQ(log_.Fresh(), "\t-> Config file source:\t" + config_source +
                              "\r\n\t-> Update files source:\t" + files_source + "\r\n");
}

// Each row runs a full check in a fresh client and compares the answer, the log and the item list,
// so a wrong decision shows even where the returned value happens to agree.
TEST_F(VelloroTest, VersionDecisions) {
  struct Case {
    const char* name;
    const char* installed;
    const char* offered;  // null: no UpdateVersion element
    bool files_match;
    bool needed;
  };
  const Case cases[] = {
      {"missing numbers count as 0", "1.2.0.0", "1.2", false, false},
      {"numbers compare as numbers", "1.10", "1.9", false, false},
      {"a word after the numbers is no version", "1.0", "2.0 beta", false, false},
      {"newer with a file to fetch", "1.0", "2.0", false, true},
      {"newer but every file matches", "1.0", "2.0", true, false},
      {"no version announced", "1.0", nullptr, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(record_, "inbuilt_version", c.installed);
    // A status folder of its own: a status file left by the previous case would set the
    // installed version.
    Rebuild();
    const std::string version =
        c.offered ? std::string("<UpdateVersion>") + c.offered + "</UpdateVersion>" : "";
    Serve("<Velloro>" + version + FileList(c.files_match) + "</Velloro>");
    (void)log_.Fresh();

    EXPECT_EQ(Session().CheckForUpdate(), c.needed);
    const std::string log = log_.Fresh();
    if (c.offered) {
      EXPECT_THAT(log, HasSubstr("\r\nChecking requirement for update\r\n"));
      EXPECT_THAT(log, HasSubstr("\tCurrent version:\t" + std::string(c.installed) + "\r\n"));
      EXPECT_THAT(log, HasSubstr("\tRemote version :\t" + std::string(c.offered) + "\r\n"));
      // The announced text is kept as written, even "2.0 beta", which does not count as a version.
      EXPECT_EQ(process_->status.RemoteVersion(), c.offered);
    } else {
      // Without an announced version the comparison is skipped, so neither version line is logged.
      EXPECT_THAT(log, Not(HasSubstr("version")));
    }
    // The table has no column for this, so it is derived: the row with matching files is newer
    // although nothing is needed. A row with matching files and an older offer would break the
    // derivation.
    const bool newer = c.needed || c.files_match;
    if (newer) {
      EXPECT_THAT(log, HasSubstr("\r\nProcessing...\r\n"));
      EXPECT_THAT(log, Not(HasSubstr("A software update is not available")));
    } else {
      EXPECT_THAT(log, HasSubstr("\tA software update is not available\r\n"));
      EXPECT_THAT(log, Not(HasSubstr("Processing...")));
    }
    // The list names one file. It becomes an item when the files are processed and its CRC
    // differs, and stays out when it matches or when processing is never reached.
    EXPECT_EQ(process_->download_items.FileCount(), c.needed ? 1u : 0u);
    EXPECT_EQ(Session().description_read(), 1);
  }
}

// The page is well-formed, so it loads as XML and is turned down only for its root element. A
// document that does not parse gets a different message.
TEST_F(VelloroTest, AnHtmlPageInPlaceOfTheDocumentShowsItsText) {
  // With 300 characters here, the page's text is certain to exceed the 256 that are shown.
  const std::string body(300, 'x');
  Serve("<html><head><title>404 Not Found</title></head><body><p>" + body + "</p></body></html>");
  EXPECT_FALSE(Session().CheckForUpdate());
  const std::string log = log_.Entries();
  const size_t section = log.find("\r\nXML update file not found or is corrupt\r\n");
  ASSERT_NE(section, std::string::npos) << log;
  // 43 is the length of the section line searched for above: 39 characters of text and two line
  // breaks of two each.
  const std::string shown = log.substr(section + 43);
  // The page's text, cut to 256 characters, then a blank line.
  const std::string text_start = "\t404 Not Found";
  ASSERT_TRUE(shown.starts_with(text_start)) << shown;
  const size_t line_end = shown.find("\r\n");
  // The leading tab is left out of the count, and the length is taken in UTF-16 units, not in
  // bytes.
  EXPECT_EQ(support::Utf16Length(shown.substr(1, line_end - 1)), 256u) << shown;
  EXPECT_EQ(shown.substr(line_end, 5), "\r\n\t\r\n");
  EXPECT_THAT(log, Not(HasSubstr("Checking requirement")));
}

// The log must end at the section line, so the short text "tiny" is not shown.
TEST_F(VelloroTest, ADocumentWithoutTheRootAndNoTextShowsNothingMore) {
  Serve("<Other>tiny</Other>");
  EXPECT_FALSE(Session().CheckForUpdate());
  EXPECT_THAT(log_.Entries(), testing::EndsWith("\r\nXML update file not found or is corrupt\r\n"));
}

TEST_F(VelloroTest, UnreachableServerAbandonsAndRemovesTheDownloadFolder) {
  // The folder "gone" is never created, so the document's address cannot be reached.
  Set(record_, "primary.config.host", share_.File("gone") + "/update.xml");
  Rebuild();
  const std::string folder = test_support::JoinPath(temp_.path(), "VelloroFiles");
  // The result kCreated also shows that a new client has not made the folder by itself. It is
  // filled here so that its removal can be seen, including a file left by an earlier download.
  ASSERT_EQ(platform::MakeDirectory(folder), platform::MakeDirectoryResult::kCreated);
  WriteWholeFile(test_support::JoinPath(folder, "UpdateFile1"), "partial");

  EXPECT_FALSE(Session().FindServers());
  EXPECT_EQ(Session().server_found(), 0);
  EXPECT_FALSE(Session().CheckForUpdate());
  const std::string log = log_.Entries();
  EXPECT_THAT(log, HasSubstr("\tNo backup server listed.\r\n"));
  EXPECT_THAT(log, testing::EndsWith("\r\nUpdate will not be undertaken\r\n"));
  // Giving up removes the folder together with the partial file in it.
  EXPECT_EQ(platform::LookUpPath(folder), platform::PathKind::kMissing);
  EXPECT_EQ(Session().description_read(), 0);
  EXPECT_FALSE(Session().description().version.has_value()) << "no description read";

  // The answer is kept: a second call neither looks for the servers nor logs.
  (void)log_.Fresh();
  EXPECT_FALSE(Session().CheckForUpdate());
  EXPECT_EQ(log_.Fresh(), "");
}

TEST_F(VelloroTest, DocumentNotLoadableFromAReachableServer) {
  // UpdateVersion is never closed, so the file is found on the server but fails to parse.
  Serve("<Velloro><UpdateVersion>2.0</Velloro>");
  EXPECT_FALSE(Session().CheckForUpdate());
  EXPECT_THAT(log_.Entries(),
              testing::EndsWith("\tUnable to load XML configuration. Check that file exists on "
                                "server (paste address into IE or explorer).\r\n"
                                "\r\nUpdate will not be undertaken\r\n"));
}

TEST_F(VelloroTest, TestDocumentIsReadWithoutItsItems) {
  // The offered 2.0 is newer than this, so the negative answer below cannot come from the version.
  Set(record_, "inbuilt_version", "1.0");
  Rebuild();
  const std::string test_document = client_.File("test.xml");
  WriteWholeFile(test_document,
                 "<Velloro><UpdateVersion>2.0</UpdateVersion>" + FileList(false) + "</Velloro>");
  // The servers are never asked: the configured share does not even exist.
  WriteWholeFile(share_.File("update.xml"), "");
  Session().SetTestDocument(test_document);
  EXPECT_EQ(Session().test_document(), 1);

  // The same versions and file list give a positive answer when served from the share, as in the
  // version table. Here the list is passed over, so the item count stays 0.
  EXPECT_FALSE(Session().CheckForUpdate()) << "no items read, so nothing to fetch";
  const std::string log = log_.Entries();
  EXPECT_THAT(log, HasSubstr("\tRemote version :\t2.0\r\n"));
  EXPECT_THAT(log, Not(HasSubstr("Processing...")));
  // Both lines that FindServers writes contain this word, so its absence shows that the servers
  // were not looked for.
  EXPECT_THAT(log, Not(HasSubstr("source")));
  EXPECT_EQ(process_->download_items.FileCount(), 0u);
  EXPECT_EQ(Session().description_read(), 1);
}

// A missing test document ends the check in the same way as an unreachable server, with no
// fallback to the configured share.
TEST_F(VelloroTest, MissingTestDocumentAbandons) {
  Session().SetTestDocument(client_.File("missing.xml"));
  EXPECT_FALSE(Session().CheckForUpdate());
  EXPECT_THAT(log_.Entries(), testing::EndsWith("\r\nUpdate will not be undertaken\r\n"));
  EXPECT_EQ(Session().description_read(), 0);
}

}  // namespace
}  // namespace session
