// SHA-256 from OpenSSL's libcrypto, built from Debian's source for mingw (scripts/fetch_openssl).
// Measured under Wine on a CPU with SHA instructions, 1 GiB in 8 KiB and 1 MiB pieces:
// OpenSSL 2.0 GiB/s, Nettle 3.8 with its SHA-NI code 1.7, libsodium 0.43, CNG (BCryptHash)
// 0.31. The SHA256_ calls are OpenSSL's older interface, kept through 3.x: they run the same
// code as the EVP digest at the same speed and link only that (28 KiB in a small program),
// where EVP_sha256() pulls in the providers and all their algorithms (3.3 MiB, against the
// client's 1.6 MiB). They cannot fail.

// The SHA256_ interface is marked deprecated in favour of EVP; see above.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include "platform/crypto.h"

namespace platform {

static_assert(kSha256Size == SHA256_DIGEST_LENGTH);

struct Sha256::State {
  SHA256_CTX context;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  SHA256_Init(&state_->context);
}

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, size_t size) {
  SHA256_Update(&state_->context, data, size);
}

Sha256Digest Sha256::Finish() {
  Sha256Digest digest{};
  SHA256_Final(digest.data(), &state_->context);
  return digest;
}

}  // namespace platform
