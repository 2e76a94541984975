// A client with a release key over a real share: the description is verified against the
// signature beside it before it is read, a signed description's expiry and file checksums are
// held to, and each file it lists must arrive with its SHA-256.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "config/signing_files.h"
#include "platform/crypto.h"
#include "platform/paths.h"
#include "platform/platform_session.h"
#include "session/signature_check.h"
#include "support/crc32.h"
#include "support/crc_forgery.h"
#include "support/test_files.h"
#include "update_session_fixture.h"

namespace session {
namespace {

using session_test::Hex;
using test_support::ReadWholeFile;
using test_support::WriteWholeFile;
using testing::HasSubstr;
using testing::Not;

// The array ends in a NUL that is not part of the file. The tests turn it into a std::string
// first, which drops the NUL and gives 41 bytes.
constexpr char kPayload[] = "the released file, as the vendor built it";

std::string Sha256Of(const std::string& bytes) {
  return platform::Sha256Hex(platform::Sha256Of(bytes));
}

// Each test gets a fresh key pair. The public half becomes the client's release key, and the whole
// pair is kept so that the test can sign what the share serves.
class SignedUpdateTest : public session_test::VelloroFixture {
 protected:
  void SetUp() override {
    const std::optional<platform::Ed25519KeyPair> pair = platform::GenerateEd25519KeyPair();
    ASSERT_TRUE(pair);
    pair_ = *pair;
    // The key goes through its text form and back, so the client holds what it would decode from a
    // public key file.
    release_key_ = config::DecodeReleaseKey(config::FormatPublicKeyFile(pair_.public_key));
    ASSERT_EQ(release_key_.state, config::ReleaseKey::State::kKey);
    // The release key is in place before the base fixture sets up; a test that changes it later
    // calls Rebuild afterwards.
    VelloroFixture::SetUp();
    WriteWholeFile(share_.File("new.bin"), kPayload);
  }

  // A silent release of new.bin into the client's folder; `extra` goes into the root, `sha256`
  // is the file's attribute text (none: no attribute).
  [[nodiscard]] std::string Release(const std::string& extra = {},
                                    std::optional<std::string> sha256 = Sha256Of(kPayload)) const {
    // Size, CRC and the default SHA-256 describe kPayload whatever the share holds, so a test can
    // put another file there and leave the description as it is.
    const std::string payload = kPayload;
    // No value leaves the attribute out altogether, which is a different case from an attribute
    // with a wrong text.
    const std::string sha = sha256 ? " SHA256=\"" + *sha256 + "\"" : "";
    return "<?xml version=\"1.0\"?>\n<Velloro><UpdateVersion>2.0</UpdateVersion><UpdateType>"
           "Silent</UpdateType>" +
           extra + "<FileList><Directory Name=\"" + client_.path() + "\"><Directory Name=\"sub\">" +
           "<File Name=\"new.bin\" Size=\"" + std::to_string(payload.size()) + "\" CRC=\"" +
           Hex(support::Crc32Update(0, payload.data(), payload.size())) + "\"" + sha +
           "/></Directory></Directory></FileList></Velloro>\n";
  }

  // Serves `document` with a signature by `seed` over `signed_bytes` (the document itself when
  // empty).
  void ServeSigned(const std::string& document, const platform::Ed25519KeyPair& pair,
                   const std::string& signed_bytes = {}) {
    Serve(document);
    // Passing other bytes in `signed_bytes` gives a genuine signature that does not belong to the
    // served document. An empty string cannot be signed this way, since it selects the document.
    const std::optional<platform::Ed25519Signature> signature =
        platform::SignEd25519(pair.seed, signed_bytes.empty() ? document : signed_bytes);
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(signature);
    // The key identifier comes from the pair passed in, so signing with a foreign pair also names
    // a foreign key in the signature file.
    WriteWholeFile(share_.File("update.xml.sig"),
                   config::FormatSignatureFile(config::KeyIdOf(pair.public_key), *signature));
  }

  // Where the share's downloader looks for the signature, as it logs it.
  [[nodiscard]] std::string SignatureSource() const {
    // The log shows the path with backslashes on every platform, so the expected text is converted
    // to match.
    std::string path = share_.File("update.xml.sig");
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
  }

  // The identifier of the client's own key as the log writes it, whichever pair signed the
  // document.
  [[nodiscard]] std::string KeyId() const {
    return config::KeyIdText(config::KeyIdOf(pair_.public_key));
  }

  platform::Ed25519KeyPair pair_{};
};

TEST_F(SignedUpdateTest, SignedReleaseIsVerifiedAndEachFileCheckedBySha256) {
  ServeSigned(Release("<Expires>2100-01-01T00:00:00Z</Expires>"), pair_);
  ASSERT_TRUE(Session().CheckForUpdate()) << log_.Entries();
  // Fresh() gives only the entries added since it was last called, so `check` covers the check and
  // `run` below covers the download alone.
  const std::string check = log_.Fresh();
  EXPECT_THAT(check, HasSubstr("\tSignature checking required\r\n"
                               "\tSignature verified with key:\t" +
                               KeyId() + "\r\n"));
  EXPECT_THAT(check, HasSubstr("\tUpdate XML file expires:\t2100-01-01T00:00:00Z\r\n"));
  EXPECT_THAT(check, HasSubstr("\r\nProcessing...\r\n"));

  Session().StartDownload(nullptr);
  EXPECT_EQ(Session().transfer_succeeded, 1);
  const std::string run = log_.Fresh();
  EXPECT_THAT(run, HasSubstr("\tFile download success:\tnew.bin, "));
  EXPECT_THAT(run, HasSubstr("\tFile SHA-256 verified:\tnew.bin\r\n"));
}

// Each refusal comes before the description is read: no version check, no item.
TEST_F(SignedUpdateTest, WhatASignedClientRefuses) {
  // A second valid pair, so that its signature is sound and only the key is the wrong one.
  const std::optional<platform::Ed25519KeyPair> other = platform::GenerateEd25519KeyPair();
  ASSERT_TRUE(other);
  const std::string good = Release();
  std::string changed = good;
  // The first "2.0" in the document is the UpdateVersion, since the XML declaration holds "1.0".
  // One changed character is enough to break the signature.
  changed.replace(changed.find("2.0"), 3, "2.1");
  // The moment the test clock stands at.
  ASSERT_EQ(ParseUtcTime("2023-11-14T22:13:20Z"), clock_.seconds);
  // `serve` puts the case's files on the share when the loop calls it, not when the table is
  // built. `log` is a part of the expected log, so it may be just the telling line.
  struct Case {
    const char* name;
    std::function<void()> serve;
    std::string log;
  } cases[] = {
      {"no signature", [&] { Serve(good); },
       "\r\nThe update XML file is not signed, but the update client was built with a release "
       "key. Update will terminate.\r\n\tNo signature at:\t" +
           SignatureSource() + "\r\n"},
      {"not a signature file",
       [&] {
         Serve(good);
         WriteWholeFile(share_.File("update.xml.sig"), "<html>Not found</html>");
       },
       "\r\nThe signature of the update XML file cannot be read. Update will terminate.\r\n"
       "\tSignature file:\t" +
           SignatureSource() + "\r\n\tReason:\tits first line is not \"velloro-signature 1\"\r\n"},
      {"another key", [&] { ServeSigned(good, *other); },
       "\r\nThe update XML file is signed with another key than the update client's. Update "
       "will terminate.\r\n\tSignature key:\t" +
           config::KeyIdText(config::KeyIdOf(other->public_key)) + "\r\n\tClient key:\t" + KeyId() +
           "\r\n"},
      {"changed after signing", [&] { ServeSigned(changed, pair_, good); },
       "\r\nThe signature of the update XML file does not match the file, possibly due to file "
       "tampering. Update will terminate.\r\n"},
      {"expired this second",
       [&] { ServeSigned(Release("<Expires>2023-11-14T22:13:20Z</Expires>"), pair_); },
       "\r\nThe update XML file expired at 2023-11-14T22:13:20Z and is no longer accepted: it "
       "may be an old release sent again. Update will terminate.\r\n"},
      {"an Expires that is no moment",
       [&] { ServeSigned(Release("<Expires>2030-02-30T00:00:00Z</Expires>"), pair_); },
       "\tExpires:\t2030-02-30T00:00:00Z\r\n"},
      {"a file without SHA256", [&] { ServeSigned(Release({}, std::nullopt), pair_); },
       "\r\nA file of the update XML file has no SHA256 checksum, which a signed release must "
       "give for every file. Update will terminate.\r\n\tFile:\tnew.bin\r\n"},
      {"a file with a short SHA256",
       [&] { ServeSigned(Release({}, Sha256Of(kPayload).substr(1)), pair_); }, "\tFile:\tnew.bin"},
  };
  // The expiry case uses the clock's own second, so an expiry equal to the present time is already
  // too late. The short SHA-256 has 63 of its 64 digits and is refused like a missing one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a rebuilt session, so that one refusal cannot affect the next, and
    // only then serves its files.
    Rebuild();
    c.serve();
    EXPECT_FALSE(Session().CheckForUpdate());
    const std::string log = log_.Entries();
    EXPECT_THAT(log, HasSubstr(c.log));
    // An accepted description logs "Processing..." after its signature is verified, so these
    // absences show that the run stopped earlier.
    EXPECT_THAT(log, Not(HasSubstr("Checking requirement for update")));
    EXPECT_THAT(log, Not(HasSubstr("Processing...")));
    EXPECT_EQ(Session().description_read(), 1);
  }
}

// The clock stands at 22:13:20, which leaves one second. Together with the "expired this second"
// case this fixes the limit: a description is accepted only while the clock is before its expiry.
TEST_F(SignedUpdateTest, ASecondBeforeItExpiresItIsTaken) {
  ServeSigned(Release("<Expires>2023-11-14T22:13:21Z</Expires>"), pair_);
  EXPECT_TRUE(Session().CheckForUpdate()) << log_.Entries();
}

TEST_F(SignedUpdateTest, AnUnreadableKeySlotTrustsNoDescription) {
  // The first line is that of a key file but the algorithm is not accepted. A key that cannot be
  // decoded must lead to a refusal, not to a client that behaves as if it had no key.
  release_key_ = config::DecodeReleaseKey("velloro-public-key 1\nalgorithm: rsa\n");
  Rebuild();
  // The description is properly signed with pair_, so the unreadable key is the only reason left
  // to refuse it.
  ServeSigned(Release(), pair_);
  EXPECT_FALSE(Session().CheckForUpdate());
  EXPECT_THAT(log_.Entries(),
              HasSubstr("\r\nThe release key of the update client cannot be read, so no update "
                        "XML file can be trusted. Update will terminate.\r\n\tReason:\t"));
}

// CRC-32 can be matched by four chosen bytes; the SHA-256 cannot. The bad file an earlier run
// left complete in the download folder is not taken for downloaded either.
TEST_F(SignedUpdateTest, AFileMatchingOnlyTheCrcIsNeverInstalled) {
  const std::string payload = kPayload;
  // 37 filler bytes plus the four that steer the checksum make the 41 bytes of the payload, so
  // size and CRC both agree with the description and only the SHA-256 differs.
  const std::string forged =
      test_support::WithCrc32(std::string(payload.size() - 4, 'X'),
                              support::Crc32Update(0, payload.data(), payload.size()));
  ASSERT_EQ(forged.size(), payload.size());
  WriteWholeFile(share_.File("new.bin"), forged);
  ServeSigned(Release(), pair_);
  ASSERT_TRUE(Session().CheckForUpdate());
  (void)log_.Fresh();
  Session().StartDownload(nullptr);
  EXPECT_EQ(Session().transfer_succeeded, 0);
  const std::string run = log_.Fresh();
  EXPECT_THAT(
      run, HasSubstr("\r\nFile SHA-256 error. Exiting.\r\n\tFile:\tnew.bin\r\n"
                     "\tExpected SHA-256:\t" +
                     Sha256Of(kPayload) + "\r\n\tDetected SHA-256:\t" + Sha256Of(forged) + "\r\n"));
  EXPECT_THAT(run, Not(HasSubstr("File download success")));

  // The next run finds the whole forged file in the download folder and fetches it again.
  const std::string left = test_support::JoinPath(DownloadFolder(), "UpdateFile1");
  // The refused file stays in the download folder, and the rest of the test depends on finding it
  // there.
  ASSERT_EQ(ReadWholeFile(left), forged);
  WriteWholeFile(share_.File("new.bin"), kPayload);
  // Rebuild gives a new session but leaves the download folder's files in place, as a later run of
  // the client would find them.
  Rebuild();
  ASSERT_TRUE(Session().CheckForUpdate());
  // The check still takes the leftover for a finished download. It is StartDownload that finds the
  // mismatch, fetches the file again and replaces it.
  EXPECT_THAT(log_.Fresh(), HasSubstr("\tFile already downloaded\r\n"));
  Session().StartDownload(nullptr);
  EXPECT_EQ(Session().transfer_succeeded, 1);
  EXPECT_THAT(log_.Fresh(), HasSubstr("\tDownloaded file does not match; it is fetched again:\t" +
                                      platform::NormalizePath(left) + "\r\n"));
  EXPECT_EQ(ReadWholeFile(left), kPayload);
}

TEST(UtcTimeTest, OnlyWholeUtcMomentsOfTheCalendar) {
  // The start of 1970 is a valid result of 0, which the optional keeps apart from a text that was
  // refused.
  EXPECT_EQ(ParseUtcTime("1970-01-01T00:00:00Z"), 0);
  // 2000 is a leap year because 400 divides it; 2100 is not, so its 29 February is among the
  // refused texts below.
  EXPECT_EQ(ParseUtcTime("2000-02-29T12:00:00Z"), 951825600);
  // One second more than a signed 32-bit count can hold, so the result has to be 64 bits wide.
  EXPECT_EQ(ParseUtcTime("2038-01-19T03:14:08Z"), int64_t{1} << 31);
  EXPECT_EQ(ParseUtcTime("9999-12-31T23:59:59Z"), 253402300799);
  // Each text breaks one rule: a missing or different part of the fixed form, a day, month or time
  // out of range, or a moment before 1970. A leap second (:60) and 24:00 are refused too, and
  // "+023" and "1a" are cases that a lenient number parser would let through.
  for (const char* text :
       {"", "2023-11-14", "2023-11-14T22:13:20", "2023-11-14T22:13:20z", "2023-11-14 22:13:20Z",
        "2023-11-14T22:13:20+00:00", "2023-11-14T22:13:20.5Z", " 2023-11-14T22:13:20Z",
        "2100-02-29T00:00:00Z", "2023-04-31T00:00:00Z", "2023-13-01T00:00:00Z",
        "2023-00-01T00:00:00Z", "2023-11-00T00:00:00Z", "2023-11-14T24:00:00Z",
        "2023-11-14T23:60:00Z", "2023-11-14T23:59:60Z", "1969-12-31T23:59:59Z",
        "+023-11-14T22:13:20Z", "2023-1a-14T22:13:20Z"}) {
    EXPECT_FALSE(ParseUtcTime(text)) << text;
  }
}

// The product counts only as a direct child of a Velloro root, once, and with text other than
// white space. Surrounding white space is trimmed and entities and CDATA are resolved. Two
// elements give no product instead of the first one.
TEST(ProductOfTest, TheRootsOneProductElementNamesTheProduct) {
  struct Case {
    const char* document;
    std::optional<std::string> product;
  } cases[] = {
      {"<Velloro><Product>Sample App</Product><A/></Velloro>", "Sample App"},
      {"<Velloro>\n  <A/>\n  <Product>\n    Caf\xC3\xA9 &amp; &lt;Co&gt;\n  </Product>\n</Velloro>",
       "Caf\xC3\xA9 & <Co>"},
      {"<Velloro><Product><![CDATA[A<B]]></Product></Velloro>", "A<B"},
      {"<Velloro><A/></Velloro>", std::nullopt},
      {"<Velloro><Texts><Product>Nested</Product></Texts></Velloro>", std::nullopt},
      {"<Velloro><Product/></Velloro>", std::nullopt},
      {"<Velloro><Product>  </Product></Velloro>", std::nullopt},
      {"<Velloro><Product>One</Product><Product>Two</Product></Velloro>", std::nullopt},
      {"<Other><Product>Wrong root</Product></Other>", std::nullopt},
  };
  // This test has no fixture to prepare the thread, so it does so itself before creating XML
  // documents.
  platform::PrepareThisThread();
  for (const Case& c : cases) {
    std::optional<xml::Document> document = xml::Document::Create();
    // The optional is tested before it is dereferenced, and the ASSERT ends the test before
    // ProductOf could be given a document that did not load.
    ASSERT_TRUE(document && document->LoadBytes(c.document)) << c.document;
    EXPECT_EQ(ProductOf(*document), c.product) << c.document;
  }
}

}  // namespace
}  // namespace session
