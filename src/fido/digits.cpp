#include "fido/digits.h"

#include <array>
#include <cstddef>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define VELKO_CRC32_CLMUL 1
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

uint32_t Crc16(std::string_view text, uint32_t start) {
  uint32_t crc = start & 0xFFFF;
  for (char ch : text) crc = Crc16Step(crc, static_cast<unsigned char>(ch));
  return crc;
}

namespace {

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

#ifdef VELKO_CRC32_CLMUL
#define VELKO_CLMUL __attribute__((target("pclmul,sse4.1")))

VELKO_CLMUL inline __m128i Load16(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x carried 128 bits further by the pair of constants k, joined to next.
VELKO_CLMUL inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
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
  __m128i x1 = _mm_xor_si128(Load16(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load16(p + 16), x3 = Load16(p + 32), x4 = Load16(p + 48);
  p += 64, n -= 64;
  for (; n >= 64; p += 64, n -= 64) {
    x1 = Fold(x1, k1k2, Load16(p));
    x2 = Fold(x2, k1k2, Load16(p + 16));
    x3 = Fold(x3, k1k2, Load16(p + 32));
    x4 = Fold(x4, k1k2, Load16(p + 48));
  }
  x1 = Fold(x1, k3k4, x2);
  x1 = Fold(x1, k3k4, x3);
  x1 = Fold(x1, k3k4, x4);
  for (; n >= 16; p += 16, n -= 16) x1 = Fold(x1, k3k4, Load16(p));
  // 128 bits to 64, to 32, then the Barrett reduction.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4),
                     _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00));
  __m128i t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10), low32);
  t = _mm_clmulepi64_si128(t, poly, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}
#endif

}  // namespace

uint32_t Crc32(std::string_view bytes) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  size_t n = bytes.size();
  uint32_t crc = 0xFFFFFFFFu;
#ifdef VELKO_CRC32_CLMUL
  static const bool clmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  if (clmul && n >= 64) {
    const size_t folded = n & ~size_t{15};
    crc = Crc32Folded(p, folded, crc);
    p += folded, n -= folded;
  }
#endif
  return ~Crc32Tables(p, n, crc);
}
