// libsodium behind the signatures of platform/crypto.h, the same calls on both targets, and
// what both SHA-256 back ends share.

#include "platform/crypto.h"

#include <sodium.h>

#include "support/text.h"

namespace platform {
namespace {

static_assert(kEd25519PublicKeySize == crypto_sign_PUBLICKEYBYTES);
static_assert(kEd25519SeedSize == crypto_sign_SEEDBYTES);
static_assert(kEd25519SignatureSize == crypto_sign_BYTES);

// sodium_init is safe to call from every thread and at every use; it picks the fastest
// implementations once.
bool Ready() {
  return sodium_init() >= 0;
}

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The full secret key libsodium signs with, wiped when it goes.
class SecretKey {
 public:
  SecretKey() = default;
  ~SecretKey() { WipeSecret(bytes_.data(), bytes_.size()); }
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  unsigned char* data() { return bytes_.data(); }

 private:
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> bytes_{};
};

}  // namespace

std::optional<Ed25519KeyPair> GenerateEd25519KeyPair() {
  if (!Ready())
    return std::nullopt;
  Ed25519KeyPair pair{};
  randombytes_buf(pair.seed.data(), pair.seed.size());
  const std::optional<Ed25519PublicKey> public_key = Ed25519PublicKeyOf(pair.seed);
  if (!public_key) {
    WipeSecret(pair.seed.data(), pair.seed.size());
    return std::nullopt;
  }
  pair.public_key = *public_key;
  return pair;
}

std::optional<Ed25519PublicKey> Ed25519PublicKeyOf(const Ed25519Seed& seed) {
  if (!Ready())
    return std::nullopt;
  Ed25519PublicKey public_key{};
  SecretKey secret;
  if (crypto_sign_seed_keypair(public_key.data(), secret.data(), seed.data()) != 0)
    return std::nullopt;
  return public_key;
}

std::optional<Ed25519Signature> SignEd25519(const Ed25519Seed& seed, std::string_view message) {
  if (!Ready())
    return std::nullopt;
  Ed25519PublicKey public_key{};
  SecretKey secret;
  if (crypto_sign_seed_keypair(public_key.data(), secret.data(), seed.data()) != 0)
    return std::nullopt;
  Ed25519Signature signature{};
  if (crypto_sign_detached(signature.data(), nullptr, Bytes(message), message.size(),
                           secret.data()) != 0) {
    return std::nullopt;
  }
  return signature;
}

bool VerifyEd25519(const Ed25519PublicKey& key, std::string_view message,
                   const Ed25519Signature& signature) {
  return Ready() && crypto_sign_verify_detached(signature.data(), Bytes(message), message.size(),
                                                key.data()) == 0;
}

void WipeSecret(void* data, size_t size) {
  sodium_memzero(data, size);
}

Sha256Digest Sha256Of(std::string_view bytes) {
  Sha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return hash.Finish();
}

std::string Sha256Hex(const Sha256Digest& digest) {
  return support::HexText(digest);
}

std::optional<Sha256Digest> ParseSha256Hex(std::string_view text) {
  Sha256Digest digest{};
  if (!support::ParseHexText(text, digest))
    return std::nullopt;
  return digest;
}

}  // namespace platform
