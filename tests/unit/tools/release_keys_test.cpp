// The vendor tool's release keys, run as a real process: "keys" makes a pair, "sign --key" writes
// the detached signature, "embed --public-key" puts the key in a client and "show" names it;
// and every refusal of those commands.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/release_key.h"
#include "config/signing_files.h"
#include "platform/crypto.h"
#include "platform/platform_session.h"
#include "platform/record_slot.h"
#include "platform/xml_dom.h"
#include "support/scoped_environment.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using test_support::IsWindows;
using test_support::ReadWholeFile;
using test_support::ScopedTempFolder;
using test_support::WriteWholeFile;
using ::testing::HasSubstr;

// Line ends are already reduced to line feeds here, which lets the tests search for texts such as
// "\nrelease_key=none\n" on both platforms.
struct ToolResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string Quote(const std::string& text) {
  return "\"" + text + "\"";
}

// The output goes to out.txt and err.txt in the caller's folder, and each run overwrites them, so
// a test must not keep files of its own under those names. Arguments are quoted but not escaped
// and may not contain double quotes.
ToolResult RunTool(const ScopedTempFolder& folder, const std::vector<std::string>& arguments) {
  std::string command =
      Quote(test_support::ProgramPath(test_support::BuildFolder(), "velloro-config"));
  for (const std::string& argument : arguments) {
    command += ' ';
    command += Quote(argument);
  }
  command += " > " + Quote(folder.File("out.txt")) + " 2> " + Quote(folder.File("err.txt"));
  // cmd.exe /c drops the outermost pair of quotes of a line that starts with one.
  if (IsWindows())
    command = Quote(command);
  const int status = std::system(command.c_str());
  // Both files are read only after std::system has returned, when the tool has finished writing.
  // On Linux the exit code is in bits 8 to 15 of the status, so 512 means 2.
  ToolResult result{IsWindows() ? status : (status >> 8) & 0xFF,
                    ReadWholeFile(folder.File("out.txt")), ReadWholeFile(folder.File("err.txt"))};
  for (std::string* text : {&result.out, &result.err}) {
    // Only the carriage return of each pair is erased, and the search goes on from the line feed
    // that moved into its place.
    for (size_t at = text->find("\r\n"); at != std::string::npos; at = text->find("\r\n", at))
      text->erase(at, 1);
  }
  return result;
}

// Changes the first occurrence only. A text that is not found fails the test and comes back
// unchanged, so a case built on a wrong assumption about the file's format does not pass
// unnoticed.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

// A release description whose one file carries the SHA256 clients with a key demand.
std::string Description(const std::string& extra = {},
                        const std::string& file_attributes = " SHA256=\"" + std::string(64, 'a') +
                                                             "\"") {
  // The extra elements land between UpdateVersion and FileList. Passing an empty second argument
  // drops the default SHA256 attribute, which is how a description that cannot be signed with a
  // key is made. The default is 64 hexadecimal digits, the length of a SHA-256 in text.
  return "<?xml version=\"1.0\"?>\n<Velloro>\n  <UpdateVersion>2.0</UpdateVersion>\n" + extra +
         "  <FileList><Directory Name=\"d\"><File Name=\"a.dll\" Size=\"3\" CRC=\"1\"" +
         file_attributes + "/></Directory></FileList>\n</Velloro>\n";
}

class ReleaseKeysTest : public testing::Test {
 protected:
  // Makes a fresh key pair for each test by running the tool itself. This is SetUp and not a
  // constructor because the ASSERT macros need a function they can return from; a fatal failure
  // here also keeps the test body from running with an empty key.
  void SetUp() override {
    platform::PrepareThisThread();
    const ToolResult made = RunTool(folder_, {"keys", "--out", key_});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    public_key_ = ReadWholeFile(key_ + ".pub");
    ASSERT_EQ(made.out, public_key_) << "the public key is printed as written";
    const auto parsed = config::ParsePublicKeyFile(public_key_);
    ASSERT_TRUE(parsed.value) << parsed.error;
    key_file_ = *parsed.value;
  }

  // Whether `signature_path` is this key's signature over exactly the bytes of `path`.
  [[nodiscard]] bool SignedByTheKey(const std::string& path, const std::string& signature_path) {
    // The three conditions are checked in order and stop at the first that fails: the file parses,
    // it names this key's id, and the signature verifies over the file's current bytes. Any later
    // change to the signed file therefore turns the result to false.
    const auto signature = config::ParseSignatureFile(ReadWholeFile(signature_path));
    return signature.value && signature.value->key_id == key_file_.id &&
           platform::VerifyEd25519(key_file_.key, ReadWholeFile(path), signature.value->signature);
  }

  // Declared first because the paths below are built from it during construction.
  ScopedTempFolder folder_;
  std::string key_ = folder_.File("vendor.key");
  std::string public_key_;
  config::PublicKeyFile key_file_;
  std::string doc_ = folder_.File("update.xml");
};

TEST_F(ReleaseKeysTest, KeysMakesAPairWhoseSecretOnlyItsOwnerReads) {
  const auto secret = config::ParseSecretKeyFile(ReadWholeFile(key_));
  ASSERT_TRUE(secret.value) << secret.error;
  // The secret key file carries the public key too, and it has to be the one written to the .pub
  // file, or signatures made with the one would not verify with the other.
  EXPECT_EQ(secret.value->public_key, key_file_.key);
  // Mode 0600: no access for group and others. Windows has no such permission bits to compare, so
  // the check is for the other platforms.
  if (!IsWindows()) {
    EXPECT_EQ(fs::status(fs::u8path(key_)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
  // A second pair is another key, and an existing file is never replaced.
  const ToolResult again = RunTool(folder_, {"keys", "--out", key_});
  EXPECT_EQ(again.exit_code, 2);
  EXPECT_THAT(again.err, HasSubstr("exists already"));
  // The refused run must leave the public half alone as well, since a new .pub beside the old
  // secret key would no longer be its pair.
  EXPECT_EQ(ReadWholeFile(key_ + ".pub"), public_key_);
  ASSERT_EQ(RunTool(folder_, {"keys", "--out", folder_.File("other.key")}).exit_code, 0);
  // Two runs that gave the same key would mean that the key does not come from fresh random data.
  EXPECT_NE(ReadWholeFile(folder_.File("other.key.pub")), public_key_);
}

TEST_F(ReleaseKeysTest, SignWritesTheSignatureOfTheFinishedFile) {
  WriteWholeFile(doc_, Description());
  // With both options the code has to go into the document before the signature is made. A
  // signature taken first would cover bytes that the inserted SecureCode then changes, and the
  // check below would fail.
  const ToolResult signed_both = RunTool(folder_, {"sign", doc_, "--base", "77", "--key", key_});
  ASSERT_EQ(signed_both.exit_code, 0) << signed_both.err;
  EXPECT_THAT(ReadWholeFile(doc_), HasSubstr("<SecureCode>"));
  EXPECT_TRUE(SignedByTheKey(doc_, doc_ + ".sig"));

  // With --key alone the bytes stay as they are; --out gets a copy and its own signature.
  const std::string out = folder_.File("copy.xml");
  // Read after the first signing, so the copy is compared with a document that already holds a
  // SecureCode.
  const std::string before = ReadWholeFile(doc_);
  ASSERT_EQ(RunTool(folder_, {"sign", doc_, "--key", key_, "--out", out}).exit_code, 0);
  EXPECT_EQ(ReadWholeFile(out), before);
  EXPECT_EQ(ReadWholeFile(doc_), before);
  EXPECT_TRUE(SignedByTheKey(out, out + ".sig"));

  // Signing with the base alone leaves the old signature stale, and says so.
  const ToolResult base_only = RunTool(folder_, {"sign", doc_, "--base", "78"});
  // A stale signature is a warning, not a refusal: the command succeeds and the old .sig file
  // stays where it is.
  ASSERT_EQ(base_only.exit_code, 0) << base_only.err;
  EXPECT_THAT(base_only.err, HasSubstr("update.xml.sig\" no longer matches"));
  // Another base gives another SecureCode, so the document's bytes differ from those the old
  // signature covers.
  EXPECT_FALSE(SignedByTheKey(doc_, doc_ + ".sig"));
}

// What the client takes, the tool signs: a text of more than 10 MB among it.
TEST_F(ReleaseKeysTest, ALongTextIsSignedAsClientsTakeIt) {
  // 12 * 1024 * 1024 is 12,582,912 characters in a single text node, well past 10 MB.
  WriteWholeFile(doc_,
                 Description("  <Licence>" + std::string(12 * 1024 * 1024, 'x') + "</Licence>\n"));
  const ToolResult result = RunTool(folder_, {"sign", doc_, "--base", "5", "--key", key_});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(SignedByTheKey(doc_, doc_ + ".sig"));
}

TEST_F(ReleaseKeysTest, EmbedPutsTheKeyInTheClientAndShowNamesIt) {
  // The built client serves as input only; the results go to copies in the test's own folder, so
  // other tests find it unchanged.
  const std::string client =
      test_support::ProgramPath(test_support::BuildFolder(), "velloro-client");
  const std::string copy = folder_.File(IsWindows() ? "keyed.exe" : "keyed");
  const ToolResult embedded = RunTool(folder_, {"embed", client, "--out", copy, "--set",
                                                "log_file=x.log", "--public-key", key_ + ".pub"});
  ASSERT_EQ(embedded.exit_code, 0) << embedded.err;
  const std::string id = config::KeyIdText(key_file_.id);
  // The line feeds around the text tie it to one whole line of the output, so a longer id or
  // another key name ending the same way does not match.
  EXPECT_THAT(RunTool(folder_, {"show", copy}).out, HasSubstr("\nrelease_key=" + id + "\n"));
  EXPECT_THAT(RunTool(folder_, {"show", client}).out, HasSubstr("\nrelease_key=none\n"));
  // The slot holds the public key file's text, and nothing outside the two slots changed.
  const std::string bytes = ReadWholeFile(copy);
  // The marker forms the last bytes of the slot, so the start is found by going to the marker's
  // end and back by the slot's size. As an example, a 16-byte marker at offset 1496 ending a
  // 512-byte slot gives 1496 + 16 - 512 = 1000.
  const size_t marker = bytes.find(platform::kKeySlotMarker);
  ASSERT_NE(marker, std::string::npos);
  const size_t slot = marker + platform::kKeySlotMarkerLength - platform::kKeySlotSize;
  // One byte more than the text is compared, so that the terminating zero is checked too.
  EXPECT_EQ(bytes.substr(slot, public_key_.size() + 1), public_key_ + '\0');
  // The key is written over existing bytes. A changed size would mean that data was inserted and
  // everything behind it had moved.
  EXPECT_EQ(bytes.size(), ReadWholeFile(client).size());

  // Embedding again without --public-key keeps the key the client carries.
  const std::string again = folder_.File(IsWindows() ? "again.exe" : "again");
  // The input is the keyed copy, not the plain client, and only the settings are given anew.
  ASSERT_EQ(RunTool(folder_, {"embed", copy, "--out", again, "--set", "log_file=y.log"}).exit_code,
            0);
  EXPECT_THAT(RunTool(folder_, {"show", again}).out, HasSubstr("\nrelease_key=" + id + "\n"));
}

TEST_F(ReleaseKeysTest, RefusalsSayWhyAndWriteNothing) {
  const std::string client =
      test_support::ProgramPath(test_support::BuildFolder(), "velloro-client");
  // A client built before there was a key slot: its marker is gone.
  std::string old_bytes = ReadWholeFile(client);
  // The marker is overwritten with as many other bytes, so the file keeps its size and offsets and
  // lacks nothing but the marker.
  old_bytes.replace(old_bytes.find(platform::kKeySlotMarker), platform::kKeySlotMarkerLength,
                    std::string(platform::kKeySlotMarkerLength, 'Z'));
  const std::string old_client = folder_.File("old-client");
  WriteWholeFile(old_client, old_bytes);
  const std::string broken_key = folder_.File("broken.key");
  // One extra character makes the seed too long while the rest of the key file stays as the tool
  // wrote it.
  WriteWholeFile(broken_key, Replace(ReadWholeFile(key_), "seed: ", "seed: A"));
  WriteWholeFile(folder_.File("no-sha.xml"), Description({}, ""));
  WriteWholeFile(folder_.File("bad-expires.xml"), Description("  <Expires>31.12.2030</Expires>\n"));
  WriteWholeFile(folder_.File("expired.xml"),
                 Description("  <Expires>2001-01-01T00:00:00Z</Expires>\n"));
  // A description that can be signed, so the cases that use it are refused for their arguments or
  // key files alone.
  WriteWholeFile(doc_, Description());
  const std::string out = folder_.File("out");
  // Each message is a part of the expected error text and tells the refusals apart, since they
  // share exit code 2. Where an option is given twice the repetition is what gets reported, even
  // in the last case, whose second key file is also of the wrong kind.
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"keys"}, "usage: velloro-config keys --out FILE"},
      {{"keys", "--out"}, "usage"},
      {{"keys", "--out", key_}, "exists already"},
      {{"sign", doc_}, "--base, --key or both"},
      {{"sign", doc_, "--key"}, "needs a value"},
      {{"sign", doc_, "--key", key_, "--key", key_}, "repeated"},
      {{"sign", doc_, "--key", folder_.File("missing.key")}, "cannot read the key"},
      {{"sign", doc_, "--key", key_ + ".pub"}, "is not a secret key file"},
      {{"sign", doc_, "--key", broken_key}, "is not a secret key file"},
      {{"sign", folder_.File("no-sha.xml"), "--key", key_, "--out", out}, "the File \"a.dll\" of"},
      {{"sign", folder_.File("bad-expires.xml"), "--key", key_, "--out", out},
       "the Expires \"31.12.2030\""},
      {{"sign", folder_.File("expired.xml"), "--key", key_, "--out", out},
       "expired at 2001-01-01T00:00:00Z"},
      {{"embed", client, "--out", out, "--public-key", key_}, "(it is a secret key: give the .pub"},
      {{"embed", client, "--out", out, "--public-key", doc_}, "is not a public key file"},
      {{"embed", client, "--out", out, "--public-key", folder_.File("none.pub")},
       "cannot read the public key"},
      {{"embed", old_client, "--out", out, "--public-key", key_ + ".pub"},
       "the client was built before signed releases"},
      {{"embed", client, "--out", out, "--public-key", key_ + ".pub", "--public-key", key_},
       "repeated"},
  };
  for (const auto& c : cases) {
    const ToolResult result = RunTool(folder_, c.arguments);
    EXPECT_EQ(result.exit_code, 2) << testing::PrintToString(c.arguments);
    EXPECT_THAT(result.err, HasSubstr(c.message)) << testing::PrintToString(c.arguments);
  }
  // Checked once after the loop, which covers all the cases that name this output path. None of
  // them may leave a file, not even a partial one.
  EXPECT_FALSE(fs::exists(fs::u8path(out))) << "nothing is written on a refused command";
  EXPECT_FALSE(fs::exists(fs::u8path(doc_ + ".sig")));
  EXPECT_EQ(ReadWholeFile(doc_), Description());
  // Three answers are possible for this line: a key id, "none" for an empty slot, and "no slot"
  // for a client that has no place for a key.
  EXPECT_THAT(RunTool(folder_, {"show", old_client}).out, HasSubstr("\nrelease_key=no slot\n"));
}

}  // namespace
