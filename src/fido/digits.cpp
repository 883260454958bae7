#include "fido/digits.h"

#include <array>
#include <cstddef>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define VELKO_CRC_CLMUL 1
#endif

#include "platform/cp437.h"
#include "platform/text.h"

std::string Hex4(long long n) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  unsigned v = static_cast<unsigned>(n & 0xFFFF);
  std::string out(4, '0');
  for (int i = 3; i >= 0; --i) {
    out[static_cast<size_t>(i)] = kHex[v & 0xF];
    v >>= 4;
  }
  return out;
}

std::string Base31(long long n, int width) {
  static constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTU";
  static_assert(kDigits.size() == 31);
  // Negative numbers would have no digit; a 16-bit address word is read as
  // the unsigned number it stands for, as Hex4 does.
  if (n < 0) n &= 0xFFFF;
  std::string digits;
  do {
    digits.insert(digits.begin(), kDigits[static_cast<size_t>(n % 31)]);
    n /= 31;
  } while (n != 0);
  if (width <= 0) return "";
  size_t w = static_cast<size_t>(width);
  if (digits.size() < w) digits.insert(0, w - digits.size(), '0');
  return digits.substr(digits.size() - w);
}

std::string YesNoLetter(long long flag) {
  return flag != 0 ? "J" : "N";
}

std::string BarText(long long n) {
  if (n <= 0) return "";
  std::string out = Repeat("█"_cp.view(), static_cast<size_t>(n / 2));
  if (n % 2 != 0) out += "▌"_cp.view();
  return out;
}

namespace {

// Crc16 sixteen bytes at a time. The CRC is linear (no reflection, no final
// XOR), so sixteen bytes b0..b15 take register r to
//   Z15[(r >> 8) ^ b0] ^ Z14[(r & 0xFF) ^ b1] ^ Z13[b2] ^ … ^ Z0[b15],
// where Zk[x] is Crc16 (from 0) of the byte x followed by k zero bytes:
// sixteen lookups that do not wait for each other, so that the register
// waits on memory once per sixteen bytes instead of once per byte. Z0 comes
// from Crc16Step itself, each further table from the one before by one more
// zero byte.
using Crc16Table = std::array<uint16_t, 256>;
constexpr size_t kCrc16Stride = 16;

constexpr std::array<Crc16Table, kCrc16Stride> MakeCrc16Tables() {
  std::array<Crc16Table, kCrc16Stride> z{};
  for (size_t x = 0; x < 256; ++x)
    z[0][x] = static_cast<uint16_t>(Crc16Step(0, static_cast<unsigned char>(x)));
  for (size_t k = 1; k < kCrc16Stride; ++k)
    for (size_t x = 0; x < 256; ++x) {
      const unsigned r = z[k - 1][x];
      z[k][x] = static_cast<uint16_t>(((r << 8) & 0xFFFF) ^ z[0][r >> 8]);
    }
  return z;
}
// Made by the compiler: a program that needs them once pays nothing for them.
constexpr std::array<Crc16Table, kCrc16Stride> kCrc16Tables = MakeCrc16Tables();

uint32_t Crc16Tables(const uint8_t* b, size_t n, uint32_t crc) {
  const std::array<Crc16Table, kCrc16Stride>& z = kCrc16Tables;
  size_t i = 0;
  for (; i + kCrc16Stride <= n; i += kCrc16Stride) {
    const uint8_t* p = b + i;
    unsigned x = z[15][((crc >> 8) ^ p[0]) & 0xFF] ^ z[14][(crc ^ p[1]) & 0xFF];
    x ^= z[13][p[2]] ^ z[12][p[3]] ^ z[11][p[4]] ^ z[10][p[5]] ^ z[9][p[6]];
    x ^= z[8][p[7]] ^ z[7][p[8]] ^ z[6][p[9]] ^ z[5][p[10]] ^ z[4][p[11]];
    x ^= z[3][p[12]] ^ z[2][p[13]] ^ z[1][p[14]] ^ z[0][p[15]];
    crc = x;
  }
  for (; i < n; ++i) crc = ((crc << 8) & 0xFFFF) ^ z[0][((crc >> 8) ^ b[i]) & 0xFF];
  return crc;
}

// The table-driven CRC-32, eight bytes per step, over the running value crc
// (before its final XOR).
uint32_t Crc32Tables(const uint8_t* p, size_t n, uint32_t crc) {
  static const std::array<std::array<uint32_t, 256>, 8> table = [] {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
      for (size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
  }();
  for (; n >= 8; p += 8, n -= 8) {
    uint32_t lo =
        crc ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    crc = table[7][lo & 0xFF] ^ table[6][(lo >> 8) & 0xFF] ^ table[5][(lo >> 16) & 0xFF] ^
          table[4][lo >> 24] ^ table[3][p[4]] ^ table[2][p[5]] ^ table[1][p[6]] ^ table[0][p[7]];
  }
  for (; n > 0; ++p, --n) crc = (crc >> 8) ^ table[0][(crc ^ *p) & 0xFF];
  return crc;
}

#ifdef VELKO_CRC_CLMUL
#define VELKO_CLMUL __attribute__((target("pclmul,sse4.1,ssse3")))

VELKO_CLMUL inline __m128i Load16(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x carried 128 bits further by the pair of constants k, joined to next.
VELKO_CLMUL inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// The sixteen bytes of x in the opposite order.
VELKO_CLMUL inline __m128i Reversed(__m128i x) {
  return _mm_shuffle_epi8(x, _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
}

// Sixteen bytes as a 128-bit number: the first byte lowest (the bit order of
// a reflected CRC), or with kHighFirst highest (a CRC without reflection).
template <bool kHighFirst>
VELKO_CLMUL inline __m128i LoadLane(const uint8_t* at) {
  const __m128i x = Load16(at);
  return kHighFirst ? Reversed(x) : x;
}

// The n bytes (at least 64, a multiple of 16) folded into one lane, start
// joined to the first: four lanes are folded 64 bytes ahead by the pair of
// constants ahead64, then into one and over the rest 16 bytes at a time by
// ahead16.
template <bool kHighFirst>
VELKO_CLMUL __m128i FoldedLane(const uint8_t* p, size_t n, __m128i start, __m128i ahead64,
                               __m128i ahead16) {
  __m128i x1 = _mm_xor_si128(LoadLane<kHighFirst>(p), start);
  __m128i x2 = LoadLane<kHighFirst>(p + 16), x3 = LoadLane<kHighFirst>(p + 32),
          x4 = LoadLane<kHighFirst>(p + 48);
  p += 64, n -= 64;
  for (; n >= 64; p += 64, n -= 64) {
    x1 = Fold(x1, ahead64, LoadLane<kHighFirst>(p));
    x2 = Fold(x2, ahead64, LoadLane<kHighFirst>(p + 16));
    x3 = Fold(x3, ahead64, LoadLane<kHighFirst>(p + 32));
    x4 = Fold(x4, ahead64, LoadLane<kHighFirst>(p + 48));
  }
  x1 = Fold(x1, ahead16, x2);
  x1 = Fold(x1, ahead16, x3);
  x1 = Fold(x1, ahead16, x4);
  for (; n >= 16; p += 16, n -= 16) x1 = Fold(x1, ahead16, LoadLane<kHighFirst>(p));
  return x1;
}

// Folding with carry-less multiplication over n bytes (at least 64, a
// multiple of 16): four 128-bit lanes are folded 64 bytes ahead, then into
// one lane, and that is reduced to 32 bits (Barrett). The constants are
// powers of x modulo the polynomial, for the reflected bit order.
VELKO_CLMUL uint32_t Crc32Folded(const uint8_t* p, size_t n, uint32_t crc) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  __m128i x1 = FoldedLane<false>(p, n, _mm_cvtsi32_si128(static_cast<int>(crc)), k1k2, k3k4);
  // 128 bits to 64, to 32, then the Barrett reduction.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4),
                     _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00));
  __m128i t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10), low32);
  t = _mm_clmulepi64_si128(t, poly, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

// x^k modulo the polynomial of Crc16 (x^16 + x^15 + x^2 + 1), a number of
// 16 bits: the factor that carries a bit k places further.
constexpr uint64_t Crc16Power(unsigned k) {
  uint32_t r = 1;
  for (unsigned i = 0; i < k; ++i) {
    r <<= 1;
    if ((r & 0x10000) != 0) r ^= 0x18005;
  }
  return r;
}

// Crc16 by folding over n bytes (at least 64, a multiple of 16), from
// register crc. Each 128-bit lane stands for a polynomial; carried d bits
// further, its high and low halves are multiplied by x^(d+64) and x^d modulo
// the polynomial, which keeps it the same modulo the polynomial. Four lanes
// go 64 bytes ahead, then into one; the CRC of the whole is then the CRC of
// the one lane's sixteen bytes (from 0). The start goes into the first two
// bytes, which is what a register starting there does.
VELKO_CLMUL uint32_t Crc16Folded(const uint8_t* p, size_t n, uint32_t crc) {
  const __m128i ahead64 = _mm_set_epi64x(static_cast<long long>(Crc16Power(576)),
                                         static_cast<long long>(Crc16Power(512)));
  const __m128i ahead16 = _mm_set_epi64x(static_cast<long long>(Crc16Power(192)),
                                         static_cast<long long>(Crc16Power(128)));
  const __m128i start = _mm_set_epi64x(static_cast<long long>(uint64_t{crc & 0xFFFF} << 48), 0);
  const __m128i x1 = FoldedLane<true>(p, n, start, ahead64, ahead16);
  alignas(16) uint8_t lane[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lane), Reversed(x1));
  return Crc16Tables(lane, sizeof lane, 0);
}

bool CanFold() {
  static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1") &&
                          __builtin_cpu_supports("ssse3");
  return can;
}
#endif

}  // namespace

uint32_t Crc16(std::string_view text, uint32_t start) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  size_t n = text.size();
  uint32_t crc = start & 0xFFFF;
#ifdef VELKO_CRC_CLMUL
  if (n >= 64 && CanFold()) {
    const size_t folded = n & ~size_t{15};
    crc = Crc16Folded(p, folded, crc);
    p += folded, n -= folded;
  }
#endif
  return Crc16Tables(p, n, crc);
}

uint32_t Crc32(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t n = bytes.size();
  uint32_t crc = 0xFFFFFFFFu;
#ifdef VELKO_CRC_CLMUL
  if (n >= 64 && CanFold()) {
    const size_t folded = n & ~size_t{15};
    crc = Crc32Folded(p, folded, crc);
    p += folded, n -= folded;
  }
#endif
  return ~Crc32Tables(p, n, crc);
}
