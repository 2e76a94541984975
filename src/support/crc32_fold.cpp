// CRC-32 by folding 128-bit blocks with carry-less multiplication. A block is moved D bits
// further down the message by multiplying its two 64-bit halves with x^(D+32) and x^(D-32)
// mod P (bit-reflected, as the CRC is); the products line up with the block D bits on, so the
// two are XORed and the message shrinks by a block without changing its remainder. The last
// block left over is reduced by the table code.

#include "support/crc32_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELLORO_CRC32_FOLDING 1
#endif

namespace support::crc32_internal {

#ifdef VELLORO_CRC32_FOLDING
namespace {

// x^n mod P, with bit d the coefficient of x^d.
constexpr uint64_t PowerOfXModP(unsigned n) {
  constexpr uint64_t kPolynomial = 0x104C11DB7u;
  uint64_t remainder = 1;
  for (unsigned i = 0; i < n; ++i) {
    remainder <<= 1;
    if (remainder & (1ull << 32))
      remainder ^= kPolynomial;
  }
  return remainder;
}

// x^n mod P as a 33-bit reflected multiplier: bit l stands for x^(32-l).
constexpr uint64_t FoldConstant(unsigned n) {
  const uint64_t remainder = PowerOfXModP(n);
  uint64_t reflected = 0;
  for (unsigned d = 0; d < 32; ++d) {
    if (remainder & (1ull << d))
      reflected |= 1ull << (32 - d);
  }
  return reflected;
}

// Multipliers for the low (earlier) and high halves of a block moved on by `bits`.
struct FoldPair {
  uint64_t low;
  uint64_t high;
};
constexpr FoldPair MakeFoldPair(unsigned bits) {
  return {FoldConstant(bits + 32), FoldConstant(bits - 32)};
}
constexpr FoldPair kFoldBy512 = MakeFoldPair(512);
constexpr FoldPair kFoldBy128 = MakeFoldPair(128);

__attribute__((target("pclmul"))) inline __m128i Fold(__m128i block, __m128i multipliers,
                                                      __m128i onto) {
  const __m128i low = _mm_clmulepi64_si128(block, multipliers, 0x00);
  const __m128i high = _mm_clmulepi64_si128(block, multipliers, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), onto);
}

inline __m128i Load(const uint8_t* data) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
}

}  // namespace

bool FoldingSupported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul");
}

__attribute__((target("pclmul"))) uint32_t FoldUpdate(uint32_t reg, const uint8_t* data,
                                                      size_t length) {
  if (length < 64)
    return SlicingUpdate(reg, data, length);
  const __m128i by512 = _mm_set_epi64x(static_cast<long long>(kFoldBy512.high),
                                       static_cast<long long>(kFoldBy512.low));
  const __m128i by128 = _mm_set_epi64x(static_cast<long long>(kFoldBy128.high),
                                       static_cast<long long>(kFoldBy128.low));

  // The register joins the message as an XOR over its first four bytes.
  __m128i x0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x1 = Load(data + 16);
  __m128i x2 = Load(data + 32);
  __m128i x3 = Load(data + 48);
  data += 64;
  length -= 64;
  // Four independent chains keep the multiplier busy while earlier products complete.
  while (length >= 64) {
    x0 = Fold(x0, by512, Load(data));
    x1 = Fold(x1, by512, Load(data + 16));
    x2 = Fold(x2, by512, Load(data + 32));
    x3 = Fold(x3, by512, Load(data + 48));
    data += 64;
    length -= 64;
  }
  __m128i x = Fold(Fold(Fold(x0, by128, x1), by128, x2), by128, x3);
  while (length >= 16) {
    x = Fold(x, by128, Load(data));
    data += 16;
    length -= 16;
  }

  alignas(16) uint8_t last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
  return SlicingUpdate(SlicingUpdate(0, last, sizeof(last)), data, length);
}

#else

bool FoldingSupported() {
  return false;
}

uint32_t FoldUpdate(uint32_t reg, const uint8_t* data, size_t length) {
  return SlicingUpdate(reg, data, length);
}

#endif

}  // namespace support::crc32_internal
