// Reads arbitrary bytes as the signature file an update server sends beside a description (and,
// since the reader is shared, as a public key file and the key slot's text). Whatever is read
// must be written back to a text that reads the same, and a signature that was read is checked
// as the client checks one.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/release_key.h"
#include "config/signing_files.h"
#include "platform/crypto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const config::ParsedFile<config::SignatureFile> signature = config::ParseSignatureFile(text);
  if (signature.value.has_value() == !signature.error.empty())
    abort();
  if (signature.value) {
    const std::string written =
        config::FormatSignatureFile(signature.value->key_id, signature.value->signature);
    const config::ParsedFile<config::SignatureFile> again = config::ParseSignatureFile(written);
    if (!again.value || again.value->key_id != signature.value->key_id ||
        again.value->signature != signature.value->signature) {
      abort();
    }
    // The RFC 8032 key of its first test: no signature but that one verifies over "".
    static const platform::Ed25519PublicKey key = {0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7,
                                                   0xd5, 0x4b, 0xfe, 0xd3, 0xc9, 0x64, 0x07, 0x3a,
                                                   0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6, 0x23, 0x25,
                                                   0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a};
    (void)platform::VerifyEd25519(key, text, signature.value->signature);
  }

  const config::ParsedFile<config::PublicKeyFile> public_key = config::ParsePublicKeyFile(text);
  if (public_key.value &&
      config::ParsePublicKeyFile(config::FormatPublicKeyFile(public_key.value->key)).value->key !=
          public_key.value->key) {
    abort();
  }
  const config::ReleaseKey release_key = config::DecodeReleaseKey(text);
  if (release_key.state == config::ReleaseKey::State::kKey && !public_key.value)
    abort();
  return 0;
}
