// Remembered passwords in the status file: protected for the user, and what happens to a value
// that cannot be unprotected.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/data_protection.h"
#include "session/client_status.h"
#include "session_fixture.h"
#include "support/base64.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace session {
namespace {

namespace fs = std::filesystem;
using test_support::ReadWholeFile;
using test_support::ScopedEnvironment;
using test_support::WriteWholeFile;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kPassword[] = "correct horse";

class RememberedPasswordTest : public testing::Test, public session_test::SessionFixture {
 protected:
  // Every call builds a new object over the same scratch folder, so a password it returns comes
  // from the status file and not from what an earlier object held in memory.
  std::unique_ptr<ClientStatus> NewStatus() {
    auto status = std::make_unique<ClientStatus>(
        record, log, file_managers, run_context,
        folder.path() + (test_support::IsWindows() ? "\\" : "/"), clock);
    EXPECT_TRUE(status->ShouldCheck());
    return status;
  }
  std::string StatusPath() const { return folder.File(kDefaultStatusFileName); }

  // The PP element's text in the status file; empty when it is not there.
  std::string StoredProxyPassword() const {
    const std::string text = ReadWholeFile(StatusPath());
    const size_t start = text.find("<PP>");
    if (start == std::string::npos)
      return {};
    // The opening tag is four characters long: with it at 0 and the closing tag at 7, the length
    // is 7 - 0 - 4 = 3, taken from position 4. Without a closing tag the result runs to the end of
    // the file.
    return text.substr(start + 4, text.find("</PP>") - start - 4);
  }
  void WriteStoredProxyPassword(const std::string& stored) {
    WriteWholeFile(StatusPath(),
                   "<Configuration>\r\n\t<PP>" + stored + "</PP>\r\n</Configuration>\r\n");
  }
  // The temporary status is gone when the statement ends, so later steps see only what reached the
  // file.
  void RememberPassword() { NewStatus()->SetProxyPassword(kPassword); }
};

TEST_F(RememberedPasswordTest, ChangedBlobIsRefused) {
  RememberPassword();
  std::string blob = support::DecodeBase64(StoredProxyPassword());
  // Keeps the index below in range: size() is unsigned, so subtracting 10 from a missing or very
  // short blob would wrap around.
  ASSERT_GT(blob.size(), 40u);
  // Near the end: Wine's data protection leaves parts of its header unchecked.
  blob[blob.size() - 10] ^= 0x01;
  // Encoded again after the change, so the Base64 stays well formed and the refusal has to come
  // from the protection itself.
  WriteStoredProxyPassword(support::EncodeBase64(blob));
  EXPECT_NE(NewStatus()->ProxyPassword(), kPassword);
  EXPECT_THAT(LogText(), Not(HasSubstr(kPassword)));
}

TEST_F(RememberedPasswordTest, PlainEncodedFormStaysReadable) {
  // The bytes are "hand" in little-endian UTF-16, four units of two bytes. The length 8 must be
  // given, because a string built from the literal alone would end at the first zero byte, after
  // "h".
  WriteStoredProxyPassword(support::EncodeBase64(std::string("h\0a\0n\0d\0", 8)));
  EXPECT_EQ(NewStatus()->ProxyPassword(), "hand");
  // Garbage is not an error either.
  WriteStoredProxyPassword("!!!");
  EXPECT_EQ(NewStatus()->ProxyPassword(), "");
}

TEST_F(RememberedPasswordTest, ClearingForgetsThePassword) {
  RememberPassword();
  NewStatus()->SetProxyPassword("");
  EXPECT_EQ(StoredProxyPassword(), "");
  EXPECT_EQ(NewStatus()->ProxyPassword(), "");
}

TEST_F(RememberedPasswordTest, KeyFileIsPrivateAndMadeUnderTheXdgFolder) {
  if (test_support::IsWindows())
    GTEST_SKIP() << "the key file is the Linux form of the protection";
  // Replaces the fixture's own key path for this test, so that the key is made under
  // XDG_CONFIG_HOME. Both variables must be set before the first password is protected.
  ScopedEnvironment no_override("VELLORO_KEY_FILE", "");
  ScopedEnvironment config("XDG_CONFIG_HOME", folder.File("config"));
  RememberPassword();
  const fs::path key = fs::u8path(folder.File("config")) / "velloro" / "secret.key";
  ASSERT_TRUE(fs::exists(key));
  EXPECT_EQ(fs::status(key).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::file_size(key), 32u);
  EXPECT_EQ(NewStatus()->ProxyPassword(), kPassword);
}

TEST_F(RememberedPasswordTest, BlobOfAnotherKeyOrWithoutKeyIsRefused) {
  if (test_support::IsWindows())
    GTEST_SKIP() << "the key file is the Linux form of the protection";
  RememberPassword();
  {
    ScopedEnvironment other_user("VELLORO_KEY_FILE", folder.File("other.key"));
    // Protecting any text makes the key file at the new path. Without this step the read below
    // would fail for want of a key, not because the key is a different one.
    ASSERT_TRUE(platform::ProtectForUser("make the other key"));
    EXPECT_NE(NewStatus()->ProxyPassword(), kPassword);
  }
  {
    // Reading never makes a key.
    ScopedEnvironment missing("VELLORO_KEY_FILE", folder.File("missing.key"));
    EXPECT_NE(NewStatus()->ProxyPassword(), kPassword);
    EXPECT_FALSE(fs::exists(fs::u8path(folder.File("missing.key"))));
  }
  // The fixture's key path is back once the blocks have ended, and the failed reads must have left
  // the stored blob intact.
  EXPECT_EQ(NewStatus()->ProxyPassword(), kPassword);
}

TEST_F(RememberedPasswordTest, KeyFileOthersCanReachIsRefused) {
  if (test_support::IsWindows())
    GTEST_SKIP() << "the key file is the Linux form of the protection";
  // The same path as the fixture's key_file on Linux, so this is the key that RememberPassword
  // makes and the cases then spoil.
  const std::string key_path = folder.File("keys") + "/secret.key";
  const fs::path key = fs::u8path(key_path);
  RememberPassword();
  struct Case {
    const char* name;
    fs::perms perms;
    bool truncate;
  } cases[] = {
      {"group readable", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
       false},
      {"world writable", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write,
       false},
      {"short", fs::perms::owner_read | fs::perms::owner_write, true},
  };
  const std::string key_bytes = ReadWholeFile(key_path);
  for (const Case& c : cases) {
    if (c.truncate)
      WriteWholeFile(key_path, key_bytes.substr(0, 16));
    fs::permissions(key, c.perms);
    EXPECT_NE(NewStatus()->ProxyPassword(), kPassword) << c.name;
    {
      // Not protected, so kept for this run only and never written.
      auto status = NewStatus();
      status->SetWebsitePassword("fresh");
      EXPECT_EQ(status->WebsitePassword(), "fresh") << c.name;
    }
    EXPECT_THAT(ReadWholeFile(StatusPath()), Not(HasSubstr("<SP>"))) << c.name;
    // Setting the website password must not cost the user the proxy password, even though its blob
    // cannot be unprotected at this moment.
    EXPECT_EQ(StoredProxyPassword().empty(), false) << "a blob read is kept as it was";
    // Restores content and permissions, so that each case spoils one thing only and the last check
    // can read the original blob again.
    WriteWholeFile(key_path, key_bytes);
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(NewStatus()->ProxyPassword(), kPassword);
}

}  // namespace
}  // namespace session
