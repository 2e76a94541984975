#pragma once

// The small text files of signed releases: a vendor's public key, its secret key and the
// detached signature of an update description. Each is a first line naming the kind and
// version, then one "name: value" line per field, in any order, each exactly once:
//
//   velloro-signature 1              velloro-public-key 1         velloro-secret-key 1
//   algorithm: ed25519               algorithm: ed25519           algorithm: ed25519
//   key-id: 0123456789abcdef         key-id: 0123456789abcdef     key-id: 0123456789abcdef
//   signature: BASE64 (64 bytes)     public-key: BASE64 (32)      seed: BASE64 (32 bytes)
//
// Lines end with LF or CR LF; a last line break is optional; nothing else is allowed (no blank
// lines, comments, unknown fields or a byte-order mark), and Base64 must be the canonical form
// of exactly the bytes the field holds. The key id is the first 8 bytes of the SHA-256 of the
// public key: it names the key a signature claims to be made with and is checked against the
// key itself, so a file whose parts do not belong together is refused. The reader takes outside
// input (a signature from the update server) and answers every text with a value or a reason.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/crypto.h"

namespace config {

// No file of these kinds is longer; a longer text is refused before it is looked at.
inline constexpr size_t kMaxSigningFileSize = 1024;

inline constexpr char kSignatureFileHeader[] = "velloro-signature 1";
inline constexpr char kPublicKeyFileHeader[] = "velloro-public-key 1";
inline constexpr char kSecretKeyFileHeader[] = "velloro-secret-key 1";
inline constexpr char kSigningAlgorithm[] = "ed25519";
// What a detached signature's file name adds to the signed file's.
inline constexpr char kSignatureSuffix[] = ".sig";

using KeyId = std::array<uint8_t, 8>;

[[nodiscard]] KeyId KeyIdOf(const platform::Ed25519PublicKey& key);
// 16 lower-case hexadecimal digits.
[[nodiscard]] std::string KeyIdText(const KeyId& id);

struct PublicKeyFile {
  platform::Ed25519PublicKey key{};
  KeyId id{};
};

// Holds the secret: callers wipe it (platform::WipeSecret) when done.
struct SecretKeyFile {
  platform::Ed25519Seed seed{};
  platform::Ed25519PublicKey public_key{};
  KeyId id{};
};

struct SignatureFile {
  KeyId key_id{};
  platform::Ed25519Signature signature{};
};

// A file's content, or why it is not one of its kind.
template <typename T>
struct ParsedFile {
  std::optional<T> value;
  std::string error;  // set when value is empty
};

[[nodiscard]] ParsedFile<SignatureFile> ParseSignatureFile(std::string_view text);
[[nodiscard]] std::string FormatSignatureFile(const KeyId& key_id,
                                              const platform::Ed25519Signature& signature);

// The key id must be the key's own.
[[nodiscard]] ParsedFile<PublicKeyFile> ParsePublicKeyFile(std::string_view text);
[[nodiscard]] std::string FormatPublicKeyFile(const platform::Ed25519PublicKey& key);

// The key id must be that of the public key the seed gives.
[[nodiscard]] ParsedFile<SecretKeyFile> ParseSecretKeyFile(std::string_view text);
[[nodiscard]] std::string FormatSecretKeyFile(const platform::Ed25519KeyPair& pair);

}  // namespace config
