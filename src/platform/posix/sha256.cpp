// SHA-256 from OpenSSL's libcrypto, which libcurl loads anyway: its EVP digest picks the CPU's
// SHA instructions at run time (about four times libsodium's speed where they exist).

#include <openssl/err.h>
#include <openssl/evp.h>
#include <sodium.h>

#include "platform/crypto.h"

namespace platform {

static_assert(kSha256Size == crypto_hash_sha256_BYTES);

// OpenSSL's digest when it started; libsodium's otherwise. A configuration that leaves no
// provider of SHA-256 (or no memory for the context) must not cost the client its checks, and
// libsodium's digest cannot fail to start.
struct Sha256::State {
  State() = default;
  ~State() { EVP_MD_CTX_free(context); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  EVP_MD_CTX* context = nullptr;
  // A failed update or final: OpenSSL's SHA-256 only moves bytes once started, so this is not
  // expected to happen; were it to, the digest is spoiled rather than the process ended.
  bool failed = false;
  crypto_hash_sha256_state fallback{};
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  if (state_->context != nullptr &&
      EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) == 1) {
    return;
  }
  EVP_MD_CTX_free(state_->context);
  state_->context = nullptr;
  // The failure stays on this thread's error queue otherwise, where libcurl's TLS would read it
  // as its own.
  ERR_clear_error();
  crypto_hash_sha256_init(&state_->fallback);
}

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, size_t size) {
  if (state_->context == nullptr) {
    crypto_hash_sha256_update(&state_->fallback, static_cast<const unsigned char*>(data), size);
  } else if (size != 0 && EVP_DigestUpdate(state_->context, data, size) != 1) {
    state_->failed = true;
  }
}

Sha256Digest Sha256::Finish() {
  Sha256Digest digest{};
  if (state_->context == nullptr) {
    crypto_hash_sha256_final(&state_->fallback, digest.data());
    return digest;
  }
  unsigned int size = 0;
  if (state_->failed || EVP_DigestFinal_ex(state_->context, digest.data(), &size) != 1 ||
      size != digest.size()) {
    // All zeros: no input is known to hash to it, so every comparison with it fails.
    digest.fill(0);
  }
  return digest;
}

}  // namespace platform
