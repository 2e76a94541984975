// The permission manager's installation of a signed release, in this process: what it takes,
// what it refuses, and that what it installs is the vendor's bytes whatever the client left in
// its download folder. The service's folders are a scratch folder of the test's.

#include "service/release_installation.h"

#include "service/staging_ahead.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/signing_files.h"
#include "platform/crypto.h"
#include "platform/file_system.h"
#include "support/crc32.h"
#include "support/followed_link.h"
#include "support/host_fakes.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using test_support::JoinPath;
using test_support::ReadWholeFile;
using test_support::WriteWholeFile;
using testing::HasSubstr;

// The two contents differ in length, 25 and 41 bytes, and app.dat is read back whole, so a test
// can tell which one lies there. Tests that need a forgery of the same size build it from kNew's
// length.
constexpr char kOld[] = "the application as it was";
constexpr char kNew[] = "the application as the vendor released it";

// Gives eight upper-case digits with leading zeros, so 0x1A2B becomes "00001A2B"; the ninth char
// of the buffer is for the terminator.
std::string Hex(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof(text), "%08X", value);
  return text;
}

// Plays the vendor, the user and the service at once: it holds the signing key pair, the user's
// download folder and the state folder of a permission manager for Widget. Tests go through
// TakeAndInstall() when one call is enough, and build the installation from Context() when they
// need to act between taking and installing.
class ReleaseInstallationTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::optional<platform::Ed25519KeyPair> pair = platform::GenerateEd25519KeyPair();
    ASSERT_TRUE(pair);
    pair_ = *pair;
    // The public key goes through its file format and back, so the key the installation checks
    // against comes from text and not straight from the generator. The state is asserted because
    // without a key the refusals tested below would have another cause.
    release_key_ = config::DecodeReleaseKey(config::FormatPublicKeyFile(pair_.public_key));
    ASSERT_EQ(release_key_.state, config::ReleaseKey::State::kKey);
    const std::u16string name = u"Widget";
    // std::copy writes the six characters and no terminator; that has to come from the
    // value-initialised record_{}.
    std::copy(name.begin(), name.end(), record_.application_name);
    // Names this permission manager's folder below StateRoot(): the tests look in "77" for
    // "staging", "ahead" and "installed-version".
    record_.permission_manager_number = 77;
    fs::create_directories(fs::u8path(App()));
    fs::create_directories(fs::u8path(Downloads()));
    WriteWholeFile(JoinPath(App(), "app.dat"), kOld);
    // No client.exe is written; its path is enough to tell which folder is the application's.
    paths_ = platform::ClientPaths::Of(JoinPath(App(), "client.exe"), folder_.File("temp") + "/");
  }

  [[nodiscard]] std::string App() const { return folder_.File("app"); }
  [[nodiscard]] std::string Downloads() const { return folder_.File("user-downloads"); }
  [[nodiscard]] std::string StateRoot() const { return folder_.File("state"); }

  // A release of app.dat into the application's folder; `extra` goes into the root.
  [[nodiscard]] static std::string Release(const std::string& extra = "<Product>Widget</Product>",
                                           const std::string& version = "2.0",
                                           const std::string& bytes = kNew) {
    // Size, CRC and SHA256 are computed from `bytes`, so the entry is consistent by construction
    // and a test spoils just the part it is about. As the first file of the list, app.dat is
    // downloaded as UpdateFile1. The angle brackets of the directory name are escaped because a
    // bare "<" is not allowed in an XML attribute.
    return "<?xml version=\"1.0\"?>\n<Velloro><UpdateVersion>" + version +
           "</UpdateVersion><UpdateType>Silent</UpdateType>" + extra +
           "<FileList><Directory Name=\"&lt;ApplicationDir&gt;\"><File Name=\"app.dat\" Size=\"" +
           std::to_string(bytes.size()) + "\" CRC=\"" +
           Hex(support::Crc32Update(0, bytes.data(), bytes.size())) + "\" SHA256=\"" +
           platform::Sha256Hex(platform::Sha256Of(bytes)) +
           "\"/></Directory></FileList></Velloro>\n";
  }
  // Signs exactly the bytes of `document`, so a test that edits the text has to do so before
  // calling this, or the signature no longer matches. The key's id goes into the file along with
  // the signature.
  [[nodiscard]] std::string Signature(const std::string& document) const {
    const std::optional<platform::Ed25519Signature> signature =
        platform::SignEd25519(pair_.seed, document);
    return config::FormatSignatureFile(config::KeyIdOf(pair_.public_key), *signature);
  }

  // Callers that build an installation keep the result in a local declared before it, so the
  // context outlives the installation that was given it.
  [[nodiscard]] service::ServiceContext Context() {
    return {record_, release_key_, paths_, system_info_, clock_, StateRoot(), 0};
  }

  // Takes `document` signed by the vendor on a fresh connection and installs it from the
  // user's downloads; the refusal, or the log of the installation, in `said`.
  bool TakeAndInstall(const std::string& document, std::string& said) {
    const service::ServiceContext context = Context();
    // A new object for each call carries nothing over from the last one; what a second call knows
    // of the first, such as the installed version, it must have read from StateRoot().
    service::ReleaseInstallation installation(context);
    // An empty string means the release was taken. Otherwise Install() is not reached and `said`
    // keeps the refusal, so a false result can come with either a refusal or an installation's
    // log.
    said = installation.TakeRelease(document, Signature(document));
    if (!said.empty())
      return false;
    const PermissionManager::InstallOutcome outcome = installation.Install(Downloads());
    said = outcome.log_text;
    return outcome.installed;
  }

  // Declared first and so destroyed last, after the members that hold paths into it.
  test_support::ScopedTempFolder folder_;
  // The vendor's keys, made anew for each test in SetUp(). The installation gets just the public
  // half, through release_key_.
  platform::Ed25519KeyPair pair_{};
  config::ReleaseKey release_key_;
  config::ClientConfiguration record_{};
  platform::ClientPaths paths_;
  platform::SystemInfo system_info_;
  test_support::FakeClock clock_;
};

// Three further releases follow the first installation, each through a new ReleaseInstallation, so
// the version they are held against is the one on disk.
TEST_F(ReleaseInstallationTest, InstallsTheVendorsBytesAndRemembersTheVersion) {
  WriteWholeFile(JoinPath(Downloads(), "UpdateFile1"), kNew);
  std::string log;
  ASSERT_TRUE(TakeAndInstall(Release(), log)) << log;
  EXPECT_EQ(ReadWholeFile(JoinPath(App(), "app.dat")), kNew);
  EXPECT_THAT(log, HasSubstr("\tMoving files to directories\r\n"));
  // Its staging folder is gone with the backup; the user's download is the user's business.
  EXPECT_EQ(platform::LookUpPath(JoinPath(JoinPath(StateRoot(), "77"), "staging")),
            platform::PathKind::kMissing);
  // The file holds the bare version, with no line break after it.
  EXPECT_EQ(ReadWholeFile(JoinPath(JoinPath(StateRoot(), "77"), "installed-version")), "2.0");

  // The same release again is not older; an older one is refused now.
  WriteWholeFile(JoinPath(Downloads(), "UpdateFile1"), kNew);
  std::string said;
  EXPECT_TRUE(TakeAndInstall(Release(), said)) << said;
  // 1.9 is below the recorded 2.0, while the equal 2.0 just before passed: the comparison refuses
  // what is older, not what is the same.
  EXPECT_FALSE(TakeAndInstall(Release("<Product>Widget</Product>", "1.9"), said));
  EXPECT_EQ(said,
            "The release's version (1.9) is older than the one this permission manager "
            "installed last (2.0).");
  // Nor is one whose version cannot be held against it.
  EXPECT_FALSE(TakeAndInstall(Release("<Product>Widget</Product>", ""), said));
  // The empty parentheses are where the version would stand. A release without one is refused
  // because otherwise leaving the version out would get round the comparison with 2.0.
  EXPECT_THAT(said, HasSubstr("The release names no version () to hold against"));
}

// Needs two files in a fixed order: app.dat is replaced first, then the second file fails, so
// there is something to put back.
TEST_F(ReleaseInstallationTest, AFailedInstallationPutsBackTheFilesAsTheyWere) {
  const std::string app_file = JoinPath(App(), "app.dat");
  // A mode that a newly created file would hardly get by default, so a file put back without its
  // old mode shows up in the check below. Windows has no such modes, hence the condition.
  if (!test_support::IsWindows())
    fs::permissions(fs::u8path(app_file), fs::perms(0640));
  // The second file's folder is a file: it cannot be placed, and the first is put back.
  WriteWholeFile(JoinPath(App(), "notdir"), "a file");
  std::string document = Release();
  const std::string second = "<File Name=\"notdir/inner.dat\" Size=\"1\" SHA256=\"" +
                             platform::Sha256Hex(platform::Sha256Of("y")) + "\"/>";
  // Put before the closing tag, the entry comes second in the same directory and so belongs to
  // UpdateFile2. The document is signed later, in TakeAndInstall(), so this change does not spoil
  // the signature.
  document.insert(document.find("</Directory>"), second);
  WriteWholeFile(JoinPath(Downloads(), "UpdateFile1"), kNew);
  WriteWholeFile(JoinPath(Downloads(), "UpdateFile2"), "y");
  std::string log;
  EXPECT_FALSE(TakeAndInstall(document, log));
  // Without this line the test would also pass if app.dat had never been touched, since it holds
  // kOld either way.
  EXPECT_THAT(log, HasSubstr("\tThe files replaced so far were put back\r\n"));
  EXPECT_EQ(ReadWholeFile(app_file), kOld);
  if (!test_support::IsWindows()) {
    EXPECT_EQ(fs::status(fs::u8path(app_file)).permissions(), fs::perms(0640))
        << "put back with its own mode";
  }
  // Nothing of it waits in the service's folder, and no version was recorded.
  EXPECT_EQ(platform::LookUpPath(JoinPath(JoinPath(StateRoot(), "77"), "installed-version")),
            platform::PathKind::kMissing);
}

// Each row fails for one reason, named by its `refusal`. All rows share the fixture, which works
// because no row may install anything or record a version.
TEST_F(ReleaseInstallationTest, RefusesWhatTheVendorDidNotSignForThisProduct) {
  const std::string good = Release();
  struct Row {
    const char* name;
    std::string document;
    std::string signature;
    const char* refusal;  // a part of it
  };
  const std::optional<platform::Ed25519KeyPair> other = platform::GenerateEd25519KeyPair();
  ASSERT_TRUE(other);
  // A valid signature of the very same document, so the key alone is at fault.
  const std::string by_other = config::FormatSignatureFile(
      config::KeyIdOf(other->public_key), *platform::SignEd25519(other->seed, good));
  std::string tampered = good;
  // The first "2.0" in the text is the UpdateVersion, as the XML declaration says "1.0". The
  // document stays well-formed, and the row pairs it with the signature made for the text before
  // the change.
  tampered.replace(tampered.find("2.0"), 3, "9.0");
  // An empty signature asks the loop to sign the row's document with the vendor's key, so that the
  // refusal comes from what the document says. The row "unsigned" is the exception and really
  // hands over nothing.
  const std::vector<Row> rows = {
      {"unsigned", good, "", "The signature of the update XML file cannot be read."},
      {"another key", good, by_other, "signed with another key than the update client's"},
      {"changed after signing", tampered, Signature(good), "does not match the file"},
      {"expired", Release("<Product>Widget</Product><Expires>2020-01-01T00:00:00Z</Expires>"), "",
       "expired at 2020-01-01T00:00:00Z"},
      {"no product", Release(""), "", "The release names no product"},
      {"another product", Release("<Product>Gadget</Product>"), "",
       "The release is one of Gadget; this permission manager installs only releases of Widget."},
      {"a file without SHA-256",
       "<?xml version=\"1.0\"?>\n<Velloro><Product>Widget</Product>"
       "<FileList><File Name=\"x\" Size=\"1\"/></FileList></Velloro>\n",
       "", "has no SHA256 checksum"},
  };
  // The right download lies ready, so a missing file cannot be what stops the installation.
  WriteWholeFile(JoinPath(Downloads(), "UpdateFile1"), kNew);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const service::ServiceContext context = Context();
    service::ReleaseInstallation installation(context);
    // The row is told apart by its name, so renaming "unsigned" would give it a good signature and
    // make it fail.
    const std::string signature = row.signature.empty() && std::string(row.name) != "unsigned"
                                      ? Signature(row.document)
                                      : row.signature;
    EXPECT_THAT(installation.TakeRelease(row.document, signature), HasSubstr(row.refusal));
    // Nothing taken, nothing installed.
    const PermissionManager::InstallOutcome outcome = installation.Install(Downloads());
    // Called on the same object that refused the release: a refusal must leave it as if nothing
    // had been handed over, not with a half-taken release.
    EXPECT_FALSE(outcome.installed);
    EXPECT_THAT(outcome.log_text, HasSubstr("No signed release was handed over first"));
    EXPECT_EQ(ReadWholeFile(JoinPath(App(), "app.dat")), kOld);
  }
}

// The release itself is good in each row; what differs is the file that lies in the user's folder.
TEST_F(ReleaseInstallationTest, ADownloadThatIsNotTheReleasesChangesNothing) {
  // 41 bytes like kNew, so comparing sizes does not find the difference and the checksums have to.
  const std::string same_size(std::string(kNew).size(), 'x');
  struct Row {
    const char* name;
    // Brings the download into the row's state just before the installation.
    std::function<void()> lay;
  };
  // The order matters little to the first two rows, which overwrite the file, but "missing"
  // removes what the row before it left.
  const std::vector<Row> rows = {
      {"other bytes of the same size",
       [&] { WriteWholeFile(JoinPath(Downloads(), "UpdateFile1"), same_size); }},
      {"longer",
       [&] { WriteWholeFile(JoinPath(Downloads(), "UpdateFile1"), std::string(kNew) + "!"); }},
      {"missing", [&] { (void)platform::RemoveFile(JoinPath(Downloads(), "UpdateFile1")); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.lay();
    std::string log;
    EXPECT_FALSE(TakeAndInstall(Release(), log));
    EXPECT_THAT(log, HasSubstr("\tThe download of this file is not the release's:\t"));
    EXPECT_THAT(log, HasSubstr("Nothing was changed; this update is not installed."));
    EXPECT_EQ(ReadWholeFile(JoinPath(App(), "app.dat")), kOld);
    // The service's own copy must be gone after a refusal too, not just after a success.
    EXPECT_EQ(platform::LookUpPath(JoinPath(JoinPath(StateRoot(), "77"), "staging")),
              platform::PathKind::kMissing);
  }
}

// The bytes behind both links are the vendor's, so size and checksums would accept them; the
// refusal can come from the link alone.
TEST_F(ReleaseInstallationTest, ALinkOnTheWayIsNotFollowed) {
  // Where the vendor's bytes lie, reached through a link as the download folder, or as the
  // download itself.
  const std::string elsewhere = folder_.File("elsewhere");
  fs::create_directories(fs::u8path(elsewhere));
  WriteWholeFile(JoinPath(elsewhere, "UpdateFile1"), kNew);
  // The link takes the folder's name, so the real folder has to go first.
  fs::remove_all(fs::u8path(Downloads()));
  {
    const test_support::PlantedLink folder_link(test_support::LinkKind::kSymbolic, elsewhere,
                                                Downloads());
    // Making symbolic links can need a right that the account running the tests lacks, as on
    // Windows; the test is then skipped, not failed.
    if (!folder_link.made())
      GTEST_SKIP() << folder_link.why_not();
    std::string log;
    EXPECT_FALSE(TakeAndInstall(Release(), log));
    // A link is logged like a download with wrong contents, so the log line alone does not tell
    // the two apart.
    EXPECT_THAT(log, HasSubstr("\tThe download of this file is not the release's:\t"));
    EXPECT_EQ(ReadWholeFile(JoinPath(App(), "app.dat")), kOld);
  }
  fs::create_directories(fs::u8path(Downloads()));
  const test_support::PlantedLink file_link(test_support::LinkKind::kSymbolic,
                                            JoinPath(elsewhere, "UpdateFile1"),
                                            JoinPath(Downloads(), "UpdateFile1"));
  // Asserted, not skipped: the first link could be made, so this one should be as well.
  ASSERT_TRUE(file_link.made()) << file_link.why_not();
  std::string log;
  EXPECT_FALSE(TakeAndInstall(Release(), log));
  EXPECT_EQ(ReadWholeFile(JoinPath(App(), "app.dat")), kOld);
}

// StageAhead() copies a download before the installation is asked for. The rows change the
// download between the two calls and check that the result depends on the release's checksums and
// not on which bytes were copied early.
TEST_F(ReleaseInstallationTest, ACopyMadeAheadNeverDecidesWhatIsInstalled) {
  // As long as kNew, so that its size does not give it away.
  const std::string trojan(std::string(kNew).size(), 'x');
  const std::string download = JoinPath(Downloads(), "UpdateFile1");
  const std::string ahead = JoinPath(JoinPath(StateRoot(), "77"), "ahead");
  struct Row {
    const char* name;
    std::string announced;  // what the download holds when it is announced
    std::string installed;  // and when INSTALL comes
    bool installs;
  };
  // In the second row the early copy may hold the wrong bytes, and the installation must then turn
  // to the download itself, which is right by that time. In the third neither source matches, and
  // app.dat stays as it was.
  const std::vector<Row> rows = {
      {"the vendor's bytes", kNew, kNew, true},
      {"other bytes announced, the vendor's by the installation", trojan, kNew, true},
      {"other bytes throughout", trojan, trojan, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // An earlier row may have installed kNew, so the starting state is laid again. The version
    // recorded by that row does no harm, as 2.0 is not older than 2.0.
    WriteWholeFile(JoinPath(App(), "app.dat"), kOld);
    WriteWholeFile(download, row.announced);
    {
      const service::ServiceContext context = Context();
      service::ReleaseInstallation installation(context);
      const std::string document = Release();
      ASSERT_EQ(installation.TakeRelease(document, Signature(document)), "");
      // The announcement is accepted even when the bytes are wrong; contents are judged when they
      // are to be installed.
      ASSERT_EQ(installation.StageAhead(Downloads(), "UpdateFile1"), "");
      // The row's outcome is the same whether the copy was made before or after this write: if it
      // caught the new bytes they equal the download, and if it caught the old ones they are
      // checked like any other.
      WriteWholeFile(download, row.installed);
      const PermissionManager::InstallOutcome outcome = installation.Install(Downloads());
      EXPECT_EQ(outcome.installed, row.installs) << outcome.log_text;
      EXPECT_EQ(ReadWholeFile(JoinPath(App(), "app.dat")), row.installs ? kNew : kOld);
    }
    // The connection's copies go with it.
    EXPECT_TRUE(fs::is_empty(fs::u8path(ahead)));
  }
}

// Names are compared as a whole, not resolved as paths or read as numbers: "UpdateFile01" is not
// file 1, and "../UpdateFile1" does not reach another folder.
TEST_F(ReleaseInstallationTest, OnlyTheReleasesDownloadsAreCopiedAhead) {
  const service::ServiceContext context = Context();
  service::ReleaseInstallation installation(context);
  EXPECT_EQ(installation.StageAhead(Downloads(), "UpdateFile1"),
            "no signed release was handed over first");
  const std::string document = Release();
  ASSERT_EQ(installation.TakeRelease(document, Signature(document)), "");
  // The release lists one file.
  for (const char* name : {"UpdateFile2", "UpdateFile0", "UpdateFile01", "UpdateFile", "app.dat",
                           "../UpdateFile1", "UpdateFile1/.."}) {
    EXPECT_EQ(installation.StageAhead(Downloads(), name),
              "no download of the release has that name")
        << name;
  }
  // No download was ever written here, so the empty answer means that the announcement was
  // accepted, not that a copy succeeded. The second call is refused because a name counts once per
  // connection.
  EXPECT_EQ(installation.StageAhead(Downloads(), "UpdateFile1"), "");
  EXPECT_EQ(installation.StageAhead(Downloads(), "UpdateFile1"), "it was announced before");
}

// Stands for a service that ended without removing its copies. The repair removes the whole
// "ahead" folder, whereas a connection that ends normally leaves it empty.
TEST_F(ReleaseInstallationTest, TheCopiesOfAStoppedServiceAreRemovedAtItsStart) {
  const std::string left = JoinPath(JoinPath(JoinPath(StateRoot(), "77"), "ahead"), "4242-1");
  fs::create_directories(fs::u8path(left));
  WriteWholeFile(JoinPath(left, "UpdateFile1"), kNew);
  (void)service::RepairStoppedServiceInstallation(Context());
  EXPECT_EQ(platform::LookUpPath(JoinPath(JoinPath(StateRoot(), "77"), "ahead")),
            platform::PathKind::kMissing);
}

// Uses StagingAhead alone, without a signed release, so that the test decides when the copy is
// finished and what is asked of it.
TEST(StagingAheadTest, TheCopyIsOfTheBytesAsTheyWereWhenCopied) {
  const test_support::ScopedTempFolder folder;
  const std::string downloads = folder.File("downloads");
  fs::create_directories(fs::u8path(downloads));
  const std::string download = JoinPath(downloads, "UpdateFile1");
  const std::string staged = folder.File("staged");
  WriteWholeFile(download, kNew);
  items::FileEntry entry;
  entry.temporary_name = "UpdateFile1";
  entry.size = static_cast<int32_t>(std::string(kNew).size());
  entry.sha256 = platform::Sha256Of(kNew);
  // Same size and checksum as the announced file; just the name differs, so the lookup by name is
  // what must fail.
  items::FileEntry not_announced = entry;
  not_announced.temporary_name = "UpdateFile2";
  const std::string parent = folder.File("ahead");
  {
    // The second limit is in bytes. The 41 bytes of the first file count against the 1000, which
    // leaves 959, too few for the 2000 bytes announced later.
    service::StagingAhead ahead(parent, {2, 1000});
    // The download must not be overwritten until the TakeInto() below has waited for the copy; in
    // the other order the copy could catch the new bytes.
    ASSERT_EQ(ahead.Add(downloads, "UpdateFile1"), "");
    // Waits for the copy, and finds none of a file never announced.
    EXPECT_FALSE(ahead.TakeInto(not_announced, staged));
    // What the user does with the download from now on changes nothing.
    WriteWholeFile(download, std::string(std::string(kNew).size(), 'x'));
    // Right name, wrong checksum: the copy is refused and nothing is left at `staged`. The refusal
    // does not use the copy up, as the call with the right entry still gets it.
    items::FileEntry other = entry;
    other.sha256 = platform::Sha256Of("something else");
    EXPECT_FALSE(ahead.TakeInto(other, staged));
    EXPECT_EQ(platform::LookUpPath(staged), platform::PathKind::kMissing);
    ASSERT_TRUE(ahead.TakeInto(entry, staged));
    EXPECT_EQ(ReadWholeFile(staged), kNew);
    // A file larger than what is left of the release's bytes is not copied whole.
    WriteWholeFile(JoinPath(downloads, "UpdateFile2"), std::string(2000, 'y'));
    // Accepted like the first; that the file is too large shows when the copy is asked for.
    ASSERT_EQ(ahead.Add(downloads, "UpdateFile2"), "");
    not_announced.size = 2000;
    EXPECT_FALSE(ahead.TakeInto(not_announced, folder.File("staged2")));
  }
  // The block has destroyed `ahead` by now. That empties the parent folder but leaves it in place.
  EXPECT_TRUE(fs::is_empty(fs::u8path(parent)));
}

// Signature, product, size and checksum are all right, and the download is there, so the directory
// <Desktop> is the one thing left to refuse.
TEST_F(ReleaseInstallationTest, AUsersOwnFolderIsNotTheServicesBusiness) {
  const std::string document =
      "<?xml version=\"1.0\"?>\n<Velloro><UpdateVersion>2.0</UpdateVersion>"
      "<Product>Widget</Product><FileList><Directory Name=\"&lt;Desktop&gt;\"><File "
      "Name=\"app.dat\" Size=\"1\" SHA256=\"" +
      platform::Sha256Hex(platform::Sha256Of("x")) + "\"/></Directory></FileList></Velloro>\n";
  WriteWholeFile(JoinPath(Downloads(), "UpdateFile1"), "x");
  std::string log;
  EXPECT_FALSE(TakeAndInstall(document, log));
  EXPECT_THAT(log, HasSubstr("The release puts files into a user's own folder"));
}

}  // namespace
