/*
 * Checks the text files that carry a public key, a secret key or a signature, and the decoding of
 * a release key from slot text. Each file has a first line naming its kind and version, followed
 * by named fields. The tests format a file, parse it back, then alter the good text in one place
 * at a time to see it refused with the right message. Key pairs are generated afresh, so
 * expectations are derived from the pair rather than written down.
 */
#include "config/signing_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "config/release_key.h"

namespace {

using ::testing::HasSubstr;

// A function that returns a value cannot use ASSERT, so a failed generation is recorded and an
// empty pair is handed on.
platform::Ed25519KeyPair Pair() {
  const std::optional<platform::Ed25519KeyPair> pair = platform::GenerateEd25519KeyPair();
  EXPECT_TRUE(pair);
  return pair.value_or(platform::Ed25519KeyPair{});
}

// Changes the first occurrence only. A missing pattern is a failure, since the case would
// otherwise run on unaltered text and prove nothing.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

TEST(SigningFilesTest, EachKindReadsBackWhatWasWritten) {
  const platform::Ed25519KeyPair pair = Pair();
  const config::KeyId id = config::KeyIdOf(pair.public_key);
  EXPECT_EQ(config::KeyIdText(id).size(), 16u);

  const std::string public_text = config::FormatPublicKeyFile(pair.public_key);
  // Pins the written order of the fields, although the reader accepts them in another order, as
  // shown further down.
  EXPECT_THAT(public_text, testing::StartsWith("velloro-public-key 1\nalgorithm: ed25519\n"
                                               "key-id: " +
                                               config::KeyIdText(id) + "\npublic-key: "));
  const auto public_file = config::ParsePublicKeyFile(public_text);
  ASSERT_TRUE(public_file.value) << public_file.error;
  EXPECT_EQ(public_file.value->key, pair.public_key);
  EXPECT_EQ(public_file.value->id, id);

  const auto secret_file = config::ParseSecretKeyFile(config::FormatSecretKeyFile(pair));
  ASSERT_TRUE(secret_file.value) << secret_file.error;
  EXPECT_EQ(secret_file.value->seed, pair.seed);
  EXPECT_EQ(secret_file.value->public_key, pair.public_key);

  platform::Ed25519Signature signature{};
  // Marking the first and last of the 64 bytes makes a shifted or shortened signature show.
  signature[0] = 0xAB;
  signature[63] = 0xCD;
  const std::string signature_text = config::FormatSignatureFile(id, signature);
  const auto signature_file = config::ParseSignatureFile(signature_text);
  ASSERT_TRUE(signature_file.value) << signature_file.error;
  EXPECT_EQ(signature_file.value->key_id, id);
  EXPECT_EQ(signature_file.value->signature, signature);

  // Written on another system: CR LF, fields in another order, no last line break.
  std::string lines[4];
  size_t at = 0;
  for (std::string& line : lines) {
    // Each of the four lines ends in a line break, so the find succeeds and the next line starts
    // one past it.
    const size_t end = signature_text.find('\n', at);
    line = signature_text.substr(at, end - at);
    at = end + 1;
  }
  // The kind line has to stay first; only the three fields after it change places.
  const std::string reordered =
      lines[0] + "\r\n" + lines[3] + "\r\n" + lines[1] + "\r\n" + lines[2];
  const auto other_form = config::ParseSignatureFile(reordered);
  ASSERT_TRUE(other_form.value) << other_form.error;
  EXPECT_EQ(other_form.value->signature, signature);
}

TEST(SigningFilesTest, SignatureFileReaderRefusesEverythingElse) {
  const platform::Ed25519KeyPair pair = Pair();
  platform::Ed25519Signature signature{};
  // A fixed fill makes the base64 predictable, which the padding case below depends on. The last
  // byte, 0x5A, encodes as "Wg=="; replacing g with r alters only the four unused bits, so the
  // decoded bytes would be the same.
  signature.fill(0x5A);
  const std::string good = config::FormatSignatureFile(config::KeyIdOf(pair.public_key), signature);
  const std::string key_id = config::KeyIdText(config::KeyIdOf(pair.public_key));
  // The last space stands before the signature value. 64 bytes give 22 groups of four characters,
  // 88 in all, which leaves out the final line break.
  const std::string base64 = good.substr(good.rfind(' ') + 1, 88);
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "first line"},
      {"velloro-signature 2\n" + good.substr(20), "first line"},
      {"\xEF\xBB\xBF" + good, "first line"},
      {" " + good, "first line"},
      {good + "\n", "line 5 is not"},
      {Replace(good, "\nkey-id", "\n\nkey-id"), "line 3 is not"},
      {Replace(good, "algorithm: ", "algorithm:"), "line 2 is not"},
      {Replace(good, "algorithm: ed25519", "algorithm: "), "line 2 is not"},
      {Replace(good, "ed25519", "ed25519\tx"), "line 2 is not"},
      {Replace(good, "ed25519", "Ed25519"), "algorithm \"Ed25519\""},
      {Replace(good, "algorithm", "comment"), "unknown field \"comment\""},
      {good + "algorithm: ed25519\n", "given twice"},
      {Replace(good, "key-id: " + key_id + "\n", ""), "\"key-id\" is missing"},
      {Replace(good, key_id, key_id.substr(1)), "16 hexadecimal digits"},
      {Replace(good, key_id, key_id.substr(1) + "g"), "16 hexadecimal digits"},
      {Replace(good, base64, base64.substr(4)), "64 bytes"},
      {Replace(good, base64, base64 + "AAAA"), "64 bytes"},
      {Replace(good, base64, base64.substr(0, 40) + " " + base64.substr(40)), "64 bytes"},
      // The same bytes in a form that is not the canonical one: other padding bits.
      {Replace(good, base64, base64.substr(0, 85) + "r=="), "64 bytes"},
      {Replace(good, base64, base64.substr(0, 86)), "64 bytes"},
      {good + std::string(config::kMaxSigningFileSize, 'x'), "longer than 1024 bytes"},
      {Replace(good, "signature: ", std::string("signature: \0", 12)), "line 4 is not"},
  };
  // The unaltered text must parse, or the refusals below could come from something other than the
  // change.
  ASSERT_TRUE(config::ParseSignatureFile(good).value);
  for (const Case& c : cases) {
    const auto parsed = config::ParseSignatureFile(c.text);
    // PrintToString escapes the zero and control characters that some of these texts hold.
    EXPECT_FALSE(parsed.value) << testing::PrintToString(c.text);
    EXPECT_THAT(parsed.error, HasSubstr(c.error)) << testing::PrintToString(c.text);
  }
}

TEST(SigningFilesTest, KeyFilesMustHoldTheirOwnKeyId) {
  const platform::Ed25519KeyPair pair = Pair();
  const platform::Ed25519KeyPair other = Pair();
  const std::string own = config::KeyIdText(config::KeyIdOf(pair.public_key));
  // A real id of another key is well formed, so the refusal has to come from comparing it with the
  // key and not from the digit check.
  const std::string foreign = config::KeyIdText(config::KeyIdOf(other.public_key));
  const auto public_file = config::ParsePublicKeyFile(
      Replace(config::FormatPublicKeyFile(pair.public_key), own, foreign));
  EXPECT_THAT(public_file.error, HasSubstr("does not belong"));
  const auto secret_file =
      config::ParseSecretKeyFile(Replace(config::FormatSecretKeyFile(pair), own, foreign));
  EXPECT_THAT(secret_file.error, HasSubstr("does not belong"));
  // One kind is never taken for another.
  EXPECT_THAT(config::ParsePublicKeyFile(config::FormatSecretKeyFile(pair)).error,
              HasSubstr("first line"));
  // Checked in both directions, as the two kinds have separate parsers.
  EXPECT_THAT(config::ParseSecretKeyFile(config::FormatPublicKeyFile(pair.public_key)).error,
              HasSubstr("first line"));
}

TEST(ReleaseKeyTest, SlotTextGivesNoKeyAKeyOrAnUnreadableKey) {
  // A slot that is absent and one that is empty mean the same: no key is set, and none is
  // required.
  EXPECT_EQ(config::DecodeReleaseKey(std::nullopt).state, config::ReleaseKey::State::kNone);
  EXPECT_EQ(config::DecodeReleaseKey("").state, config::ReleaseKey::State::kNone);
  EXPECT_FALSE(config::DecodeReleaseKey("").Required());

  const platform::Ed25519KeyPair pair = Pair();
  const config::ReleaseKey key =
      config::DecodeReleaseKey(config::FormatPublicKeyFile(pair.public_key));
  EXPECT_EQ(key.state, config::ReleaseKey::State::kKey);
  // The inner key is the raw public key inside the parsed file.
  EXPECT_EQ(key.key.key, pair.public_key);
  EXPECT_TRUE(key.Required());

  // Anything else fails closed: such a client trusts no description.
  for (const std::string& text : {std::string("x"), config::FormatSecretKeyFile(pair),
                                  config::FormatPublicKeyFile(pair.public_key).substr(0, 60)}) {
    // The cut at 60 bytes falls inside the key id: 21 + 19 bytes for two lines, 8 for the field
    // name, then 12 of the 16 digits.
    const config::ReleaseKey broken = config::DecodeReleaseKey(text);
    EXPECT_EQ(broken.state, config::ReleaseKey::State::kUnreadable) << text;
    // Required() must stay true here; answering false would treat a damaged key like an absent
    // one.
    EXPECT_TRUE(broken.Required());
    EXPECT_FALSE(broken.error.empty());
  }
}

}  // namespace
