#pragma once

// Ed25519 signatures from libsodium on both targets (Debian's package on Linux, the same source
// built for mingw on Windows), so that what the vendor tool signs on one target every client
// verifies alike. Failures are results: a library that cannot start (no random source) gives
// none. SHA-256 comes from whatever hashes fastest on the target with the CPU's SHA
// instructions (posix/sha256.cpp, win32/sha256.cpp); it cannot fail.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr size_t kEd25519PublicKeySize = 32;
inline constexpr size_t kEd25519SeedSize = 32;
inline constexpr size_t kEd25519SignatureSize = 64;
inline constexpr size_t kSha256Size = 32;

using Ed25519PublicKey = std::array<uint8_t, kEd25519PublicKeySize>;
// The secret half of a key pair: the seed both halves are derived from.
using Ed25519Seed = std::array<uint8_t, kEd25519SeedSize>;
using Ed25519Signature = std::array<uint8_t, kEd25519SignatureSize>;
using Sha256Digest = std::array<uint8_t, kSha256Size>;

struct Ed25519KeyPair {
  Ed25519Seed seed;
  Ed25519PublicKey public_key;
};

// A new key pair from the system's random source.
[[nodiscard]] std::optional<Ed25519KeyPair> GenerateEd25519KeyPair();
// The public key that belongs to `seed`.
[[nodiscard]] std::optional<Ed25519PublicKey> Ed25519PublicKeyOf(const Ed25519Seed& seed);
// The detached signature of `message` by the key pair of `seed`.
[[nodiscard]] std::optional<Ed25519Signature> SignEd25519(const Ed25519Seed& seed,
                                                          std::string_view message);
// Whether `signature` is the key's over exactly `message`. Non-canonical signatures and keys of
// small order are refused.
[[nodiscard]] bool VerifyEd25519(const Ed25519PublicKey& key, std::string_view message,
                                 const Ed25519Signature& signature);

// Overwrites memory that held a secret so that the compiler cannot leave it out.
void WipeSecret(void* data, size_t size);

// SHA-256 fed in pieces, for files read once for several checks. Pieces of any size give the
// same digest as the whole; 8 KiB pieces cost no more than 1 MiB ones.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* data, size_t size);
  // The digest of everything fed; the object is spent afterwards.
  [[nodiscard]] Sha256Digest Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

[[nodiscard]] Sha256Digest Sha256Of(std::string_view bytes);

// Lower-case hexadecimal, two digits a byte.
[[nodiscard]] std::string Sha256Hex(const Sha256Digest& digest);
// Exactly 64 hexadecimal digits of either case; none for anything else.
[[nodiscard]] std::optional<Sha256Digest> ParseSha256Hex(std::string_view text);

}  // namespace platform
