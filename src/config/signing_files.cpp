/*
 * Reads and writes the three kinds of signing file along one shared path. Parsing splits the text
 * with ReadFields, checks algorithm and key id with CheckCommon and decodes the third field with
 * DecodeExactly; the two key files also have their id recomputed from the key. The value is set
 * only after the last check, and a step that fails leaves its reason in the error instead.
 * Formatting goes through Format, which writes the fields in one fixed order although reading
 * takes them in any.
 */
#include "config/signing_files.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "support/base64.h"
#include "support/text.h"

namespace config {
namespace {

constexpr std::string_view kAlgorithmField = "algorithm";
constexpr std::string_view kKeyIdField = "key-id";

// The field lines of `text` after its header, each of `names` exactly once (returned in that
// order); none, with the reason in `error`, for anything else.
template <size_t kCount>
std::optional<std::array<std::string_view, kCount>> ReadFields(
    std::string_view text, std::string_view header,
    const std::array<std::string_view, kCount>& names, std::string& error) {
  if (text.size() > kMaxSigningFileSize) {
    error = "longer than " + std::to_string(kMaxSigningFileSize) + " bytes";
    return std::nullopt;
  }
  std::vector<std::string_view> lines;
  // A final line break leaves nothing behind it and adds no line, but a second one in a row yields
  // an empty line, which the field loop below refuses.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Only one CR is taken off; a second one stays in the line and makes it fail the header
    // comparison or the printable test.
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  // An empty text gives no lines at all, so this is tested before lines[0] is read.
  if (lines.empty() || lines[0] != header) {
    error = "its first line is not \"" + std::string(header) + "\"";
    return std::nullopt;
  }
  std::array<std::string_view, kCount> values{};
  std::array<bool, kCount> seen{};
  for (size_t number = 1; number < lines.size(); ++number) {
    const std::string_view line = lines[number];
    // The first ": " splits the line, so a value may itself contain one. A line that starts with
    // it has no name, and one that ends with it has no value.
    const size_t colon = line.find(": ");
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and count
    // as control characters. Tabs are refused.
    const bool printable = std::all_of(line.begin(), line.end(), [](char c) {
      return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
    });
    if (colon == std::string_view::npos || colon == 0 || colon + 2 == line.size() || !printable) {
      error = "line " + std::to_string(number + 1) + " is not \"name: value\"";
      return std::nullopt;
    }
    const std::string_view name = line.substr(0, colon);
    const auto known = std::find(names.begin(), names.end(), name);
    if (known == names.end()) {
      error = "unknown field \"" + std::string(name) + "\"";
      return std::nullopt;
    }
    // The position in `names` decides where the value goes, which is what makes the order of lines
    // in the file irrelevant.
    const size_t index = static_cast<size_t>(known - names.begin());
    if (seen[index]) {
      error = "the field \"" + std::string(name) + "\" is given twice";
      return std::nullopt;
    }
    seen[index] = true;
    // The values are views into the caller's text and are valid only as long as that text is.
    values[index] = line.substr(colon + 2);
  }
  for (size_t index = 0; index < kCount; ++index) {
    if (!seen[index]) {
      error = "the field \"" + std::string(names[index]) + "\" is missing";
      return std::nullopt;
    }
  }
  return values;
}

// Exactly `out.size()` bytes in canonical Base64 (padded, nothing else in the text).
template <size_t kSize>
bool DecodeExactly(std::string_view text, std::array<uint8_t, kSize>& out) {
  std::string bytes = support::DecodeBase64(text);
  // The size alone would admit several spellings of the same bytes. 32 bytes need 43 digits, which
  // carry 258 bits, so the last digit has 2 spare bits; encoding again and comparing accepts only
  // the spelling the encoder itself writes.
  const bool exact = bytes.size() == kSize && support::EncodeBase64(bytes) == text;
  if (exact)
    std::memcpy(out.data(), bytes.data(), kSize);
  // The bytes may be a secret.
  platform::WipeSecret(bytes.data(), bytes.size());
  return exact;
}

template <size_t kSize>
std::string Encode(const std::array<uint8_t, kSize>& bytes) {
  return support::EncodeBase64(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string Format(std::string_view header, const KeyId& id, std::string_view field,
                   const std::string& value) {
  return std::string(header) + "\n" + std::string(kAlgorithmField) + ": " + kSigningAlgorithm +
         "\n" + std::string(kKeyIdField) + ": " + KeyIdText(id) + "\n" + std::string(field) + ": " +
         value + "\n";
}

// The algorithm and key id fields, common to every kind; false with the reason in `error`.
bool CheckCommon(std::string_view algorithm, std::string_view key_id, KeyId& id,
                 std::string& error) {
  if (algorithm != kSigningAlgorithm) {
    error = "the algorithm \"" + std::string(algorithm) + "\" is not " + kSigningAlgorithm;
    return false;
  }
  // The id is written straight into the caller's file object, which is dropped when this check or
  // a later one fails.
  if (!support::ParseHexText(key_id, id)) {
    error = "the key id \"" + std::string(key_id) + "\" is not 16 hexadecimal digits";
    return false;
  }
  return true;
}

}  // namespace

KeyId KeyIdOf(const platform::Ed25519PublicKey& key) {
  const platform::Sha256Digest digest =
      platform::Sha256Of(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
  KeyId id{};
  std::copy_n(digest.begin(), id.size(), id.begin());
  return id;
}

std::string KeyIdText(const KeyId& id) {
  return support::HexText(id);
}

// The key id is only what the file claims: no key is at hand here to compare it with, and the
// signature is decoded but not verified.
ParsedFile<SignatureFile> ParseSignatureFile(std::string_view text) {
  ParsedFile<SignatureFile> parsed;
  // This order fixes the indexes used below: 0 is the algorithm, 1 the key id and 2 the signature.
  constexpr std::array<std::string_view, 3> kNames = {kAlgorithmField, kKeyIdField, "signature"};
  const auto fields = ReadFields(text, kSignatureFileHeader, kNames, parsed.error);
  if (!fields)
    return parsed;
  SignatureFile file;
  if (!CheckCommon((*fields)[0], (*fields)[1], file.key_id, parsed.error))
    return parsed;
  if (!DecodeExactly((*fields)[2], file.signature)) {
    parsed.error = "the signature is not the Base64 text of 64 bytes";
    return parsed;
  }
  parsed.value = file;
  return parsed;
}

std::string FormatSignatureFile(const KeyId& key_id, const platform::Ed25519Signature& signature) {
  return Format(kSignatureFileHeader, key_id, "signature", Encode(signature));
}

ParsedFile<PublicKeyFile> ParsePublicKeyFile(std::string_view text) {
  ParsedFile<PublicKeyFile> parsed;
  constexpr std::array<std::string_view, 3> kNames = {kAlgorithmField, kKeyIdField, "public-key"};
  const auto fields = ReadFields(text, kPublicKeyFileHeader, kNames, parsed.error);
  if (!fields)
    return parsed;
  PublicKeyFile file;
  if (!CheckCommon((*fields)[0], (*fields)[1], file.id, parsed.error))
    return parsed;
  if (!DecodeExactly((*fields)[2], file.key)) {
    parsed.error = "the public key is not the Base64 text of 32 bytes";
    return parsed;
  }
  // Needs the decoded key, so it comes after DecodeExactly. It catches a file in which the key or
  // the id was replaced without the other.
  if (KeyIdOf(file.key) != file.id) {
    parsed.error = "the key id does not belong to the public key";
    return parsed;
  }
  parsed.value = file;
  return parsed;
}

std::string FormatPublicKeyFile(const platform::Ed25519PublicKey& key) {
  return Format(kPublicKeyFileHeader, KeyIdOf(key), "public-key", Encode(key));
}

ParsedFile<SecretKeyFile> ParseSecretKeyFile(std::string_view text) {
  ParsedFile<SecretKeyFile> parsed;
  constexpr std::array<std::string_view, 3> kNames = {kAlgorithmField, kKeyIdField, "seed"};
  const auto fields = ReadFields(text, kSecretKeyFileHeader, kNames, parsed.error);
  if (!fields)
    return parsed;
  SecretKeyFile file;
  if (!CheckCommon((*fields)[0], (*fields)[1], file.id, parsed.error))
    return parsed;
  // DecodeExactly copies nothing when it fails, so this return has no seed to wipe.
  if (!DecodeExactly((*fields)[2], file.seed)) {
    parsed.error = "the seed is not the Base64 text of 32 bytes";
    return parsed;
  }
  // The file stores no public key. It is derived from the seed, both to check the id and to fill
  // public_key for the caller.
  const std::optional<platform::Ed25519PublicKey> public_key =
      platform::Ed25519PublicKeyOf(file.seed);
  if (!public_key || KeyIdOf(*public_key) != file.id) {
    // From here on `file` holds the secret, so both remaining ways out wipe it.
    platform::WipeSecret(file.seed.data(), file.seed.size());
    parsed.error = public_key ? "the key id does not belong to the key" : "the key cannot be used";
    return parsed;
  }
  file.public_key = *public_key;
  parsed.value = file;
  // parsed.value has its own copy by now, so the wipe must stay after that assignment. The copy in
  // the result is the caller's to wipe.
  platform::WipeSecret(file.seed.data(), file.seed.size());
  return parsed;
}

std::string FormatSecretKeyFile(const platform::Ed25519KeyPair& pair) {
  std::string seed = Encode(pair.seed);
  std::string text = Format(kSecretKeyFileHeader, KeyIdOf(pair.public_key), "seed", seed);
  // The Base64 text gives away the seed as much as its bytes do. The returned text still contains
  // it.
  platform::WipeSecret(seed.data(), seed.size());
  return text;
}

}  // namespace config
