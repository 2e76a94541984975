#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

template <size_t kSize>
std::array<uint8_t, kSize> FromHex(const std::string& hex) {
  // Takes two characters per byte, so "9d61" gives 0x9d, then 0x61. The text needs at least 2 *
  // kSize digits: if it ends early, substr or stoi throws. Characters beyond that are ignored, so
  // the array size must match the constant.
  std::array<uint8_t, kSize> bytes{};
  for (size_t i = 0; i < kSize; ++i)
    bytes[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return bytes;
}

// RFC 8032, 7.1, tests 1 and 2.
constexpr char kSeed1[] = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
constexpr char kPublic1[] = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
constexpr char kSignature1[] =
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9"
    "b46bd25bf5f0595bbe24655141438e7a100b";
constexpr char kSeed2[] = "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb";
constexpr char kPublic2[] = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";
constexpr char kSignature2[] =
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f1"
    "1d8c387b2eaeb4302aeeb00d291612bb0c00";

TEST(Ed25519Test, KnownVectorsSignAndVerify) {
  struct Case {
    const char* seed;
    const char* public_key;
    std::string message;
    const char* signature;
  } cases[] = {{kSeed1, kPublic1, "", kSignature1}, {kSeed2, kPublic2, "\x72", kSignature2}};
  for (const Case& c : cases) {
    const auto seed = FromHex<32>(c.seed);
    const auto public_key = FromHex<32>(c.public_key);
    const auto expected = FromHex<64>(c.signature);
    EXPECT_EQ(platform::Ed25519PublicKeyOf(seed), public_key);
    // Ed25519 signing is deterministic: the same seed and message give the same 64 bytes, which is
    // why a signature can be compared with a constant.
    EXPECT_EQ(platform::SignEd25519(seed, c.message), expected);
    EXPECT_TRUE(platform::VerifyEd25519(public_key, c.message, expected));
  }
}

TEST(Ed25519Test, AnyChangeFailsTheVerification) {
  const auto public_key = FromHex<32>(kPublic2);
  const auto signature = FromHex<64>(kSignature2);
  EXPECT_FALSE(platform::VerifyEd25519(public_key, "\x73", signature));
  EXPECT_FALSE(platform::VerifyEd25519(public_key, "", signature));
  // The explicit length of 2 keeps the trailing NUL; built from the bare literal, the string would
  // end before it and equal the signed message.
  EXPECT_FALSE(platform::VerifyEd25519(public_key, std::string("\x72\0", 2), signature));
  EXPECT_FALSE(platform::VerifyEd25519(FromHex<32>(kPublic1), "\x72", signature));
  // A signature is two 32-byte halves, R and then S. These positions are the first and last byte
  // of each half, so a flipped bit is tried at both ends of both.
  for (const size_t at : {size_t{0}, size_t{31}, size_t{32}, size_t{63}}) {
    auto changed = signature;
    changed[at] ^= 0x01;
    EXPECT_FALSE(platform::VerifyEd25519(public_key, "\x72", changed)) << at;
  }
  // A key of small order (the identity point) verifies nothing, not even a forged pair.
  platform::Ed25519PublicKey identity{};
  // The identity point is encoded as y = 1 in little-endian, hence a single 1 in the first byte.
  // With R also the identity and S zero, the equation S*B = R + k*A holds for every message, so
  // only a check on the key itself can refuse this pair.
  identity[0] = 1;
  platform::Ed25519Signature forged{};
  forged[0] = 1;
  EXPECT_FALSE(platform::VerifyEd25519(identity, "anything", forged));
}

TEST(Ed25519Test, GeneratedPairsDifferAndWork) {
  const std::optional<platform::Ed25519KeyPair> first = platform::GenerateEd25519KeyPair();
  const std::optional<platform::Ed25519KeyPair> second = platform::GenerateEd25519KeyPair();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->seed, second->seed);
  EXPECT_EQ(platform::Ed25519PublicKeyOf(first->seed), first->public_key);
  const std::optional<platform::Ed25519Signature> signature =
      platform::SignEd25519(first->seed, "update.xml bytes");
  ASSERT_TRUE(signature);
  EXPECT_TRUE(platform::VerifyEd25519(first->public_key, "update.xml bytes", *signature));
  EXPECT_FALSE(platform::VerifyEd25519(second->public_key, "update.xml bytes", *signature));
}

// FIPS 180-2's examples, the empty message and a message of a million "a" (which fills many
// blocks) as whole messages.
TEST(Sha256Test, KnownDigests) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::Sha256Hex(platform::Sha256Of(c.message)), c.digest) << c.message.size();
}

// Pieces that end inside a block, exactly at its end and just past it must all leave the same
// state as the whole message: the block buffering is where a digest fed in pieces goes wrong.
TEST(Sha256Test, AnyPiecesGiveTheDigestOfTheWhole) {
  std::string data(300000, '\0');
  uint32_t state = 12345;
  for (char& c : data) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  const platform::Sha256Digest whole = platform::Sha256Of(data);
  for (const size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{4097}}) {
    platform::Sha256 hash;
    for (size_t at = 0; at < data.size(); at += piece) {
      hash.Update(data.data() + at, std::min(piece, data.size() - at));
      hash.Update(data.data(), 0);
    }
    EXPECT_EQ(hash.Finish(), whole) << piece;
  }
  // A million "a" in pieces of 999 and a shorter last one, against the known digest.
  const std::string a(999, 'a');
  platform::Sha256 hash;
  size_t fed = 0;
  for (; fed + a.size() <= 1000000; fed += a.size())
    hash.Update(a.data(), a.size());
  hash.Update(a.data(), 1000000 - fed);
  EXPECT_EQ(platform::Sha256Hex(hash.Finish()),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256Test, HexReadsBackAndRefusesAnythingElse) {
  const platform::Sha256Digest digest = platform::Sha256Of("abc");
  const std::string hex = platform::Sha256Hex(digest);
  EXPECT_EQ(platform::ParseSha256Hex(hex), digest);
  std::string upper = hex;
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(platform::ParseSha256Hex(upper), digest);
  // Appending from index 1 here, and from index 2 for "0x", keeps both strings at 64 characters,
  // so a length check alone cannot refuse them. A number parser that skips spaces or accepts a
  // prefix would let them through.
  const std::string spaced = std::string(" ").append(hex, 1);
  const std::string prefixed = std::string("0x").append(hex, 2);
  for (const std::string& bad :
       {hex.substr(1), hex + "0", spaced, hex.substr(0, 63) + "g", std::string(), prefixed}) {
    EXPECT_FALSE(platform::ParseSha256Hex(bad)) << bad;
  }
}

}  // namespace
