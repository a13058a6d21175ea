#include "platform/codepage/byte_table.h"

#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace merl::codepage {

std::optional<ByteTable> makeByteTable(iconv_t cd) {
  constexpr std::uint16_t kUnmapped = 0x100;
  std::array<std::uint16_t, 256> entries{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(byte);
    char out[8];
    char* inp = &in;
    char* outp = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    std::size_t rc = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    if (rc != static_cast<std::size_t>(-1))
      rc = iconv(cd, nullptr, nullptr, &outp, &outLeft);  // a stateful end would show here
    std::size_t produced = sizeof out - outLeft;
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0) {
      entries[byte] = kUnmapped;
    } else if (produced == 1) {
      entries[byte] = static_cast<unsigned char>(out[0]);
    } else {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      return std::nullopt;  // not one byte per byte after all
    }
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  ByteTable table;
  // With an unmapped byte at most 255 bytes convert, so some byte value is no conversion's
  // result: it marks the unmapped ones.
  std::array<bool, 256> produced{};
  for (std::uint16_t entry : entries) {
    if (entry == kUnmapped) {
      table.hasUnmapped = true;
    } else {
      produced[entry] = true;
    }
  }
  if (table.hasUnmapped)
    while (produced[table.marker]) ++table.marker;
  for (unsigned byte = 0; byte < 256; ++byte)
    table.bytes[byte] =
        entries[byte] == kUnmapped ? table.marker : static_cast<std::uint8_t>(entries[byte]);
  return table;
}

bool translatePlain(const ByteTable& table, const std::uint8_t* source, std::uint8_t* target,
                    std::size_t length) {
  bool seen = false;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t byte = table.bytes[source[i]];
    seen |= byte == table.marker;
    target[i] = byte;
  }
  return seen;
}

namespace {

#if defined(__x86_64__)

// 32 bytes at a time by 16-byte shuffles, which look a byte up by its low nibble and give 0 for
// a byte whose top bit is set. For the lower half of the table, step k subtracts 16 * k with
// signed saturation, so that exactly the bytes whose high nibble is k or more (and below 8) stay
// non-negative and are looked up; the rows are stored as differences (row k xor row k - 1, the
// first row of each half as it is), so that the xor of the rows looked up is the byte's own row.
// The upper half does the same with the top bit flipped.
__attribute__((target("avx2"))) bool translateAvx2(const ByteTable& table,
                                                   const std::uint8_t* source, std::uint8_t* target,
                                                   std::size_t length) {
  // Below one vector, setting the rows up would cost more than it saves.
  if (length < 32) return translatePlain(table, source, target, length);
  __m256i steps[16];
  for (int row = 0; row < 16; ++row) {
    __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.bytes.data() + 16 * row));
    if (row % 8)
      bytes = _mm_xor_si128(
          bytes,
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.bytes.data() + 16 * (row - 1))));
    steps[row] = _mm256_broadcastsi128_si256(bytes);
  }
  const __m256i sixteen = _mm256_set1_epi8(16);
  const __m256i topBit = _mm256_set1_epi8(static_cast<char>(0x80));
  const __m256i marker = _mm256_set1_epi8(static_cast<char>(table.marker));
  __m256i seen = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 32 <= length; i += 32) {
    __m256i lower = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
    __m256i upper = _mm256_xor_si256(lower, topBit);
    __m256i out = _mm256_setzero_si256();
    for (int step = 0; step < 8; ++step) {
      out = _mm256_xor_si256(out, _mm256_shuffle_epi8(steps[step], lower));
      out = _mm256_xor_si256(out, _mm256_shuffle_epi8(steps[8 + step], upper));
      lower = _mm256_subs_epi8(lower, sixteen);
      upper = _mm256_subs_epi8(upper, sixteen);
    }
    seen = _mm256_or_si256(seen, _mm256_cmpeq_epi8(out, marker));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), out);
  }
  const bool seenHere = !_mm256_testz_si256(seen, seen);
  return translatePlain(table, source + i, target + i, length - i) || seenHere;
}

#define MERL_AVX512VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// The four quarters of a table in registers.
struct Table512 {
  __m512i lower0, lower1, upper0, upper1;
};

// 64 bytes: two 128-byte table lookups, one for each value of the top bit, and a blend by that
// bit.
MERL_AVX512VBMI inline __m512i translate64(const Table512& table, __m512i in) {
  const __m512i lower = _mm512_permutex2var_epi8(table.lower0, in, table.lower1);
  const __m512i upper = _mm512_permutex2var_epi8(table.upper0, in, table.upper1);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(in), lower, upper);
}

// The last part block goes through masked loads and stores, which touch no byte outside the
// mask.
MERL_AVX512VBMI bool translateAvx512Vbmi(const ByteTable& table, const std::uint8_t* source,
                                         std::uint8_t* target, std::size_t length) {
  const std::uint8_t* bytes = table.bytes.data();
  const Table512 quarters{_mm512_loadu_si512(bytes), _mm512_loadu_si512(bytes + 64),
                          _mm512_loadu_si512(bytes + 128), _mm512_loadu_si512(bytes + 192)};
  const __m512i marker = _mm512_set1_epi8(static_cast<char>(table.marker));
  constexpr std::size_t kReadAhead = 2048;
  __mmask64 seen = 0;
  std::size_t i = 0;
  for (; i + 64 <= length; i += 64) {
    // A long text comes from beyond the first-level caches; asking for it 2 KiB ahead keeps the
    // loop from waiting on it.
    if (i + kReadAhead < length)
      _mm_prefetch(reinterpret_cast<const char*>(source + i + kReadAhead), _MM_HINT_T0);
    const __m512i out = translate64(quarters, _mm512_loadu_si512(source + i));
    seen |= _mm512_cmpeq_epi8_mask(out, marker);
    _mm512_storeu_si512(target + i, out);
  }
  if (i < length) {
    const __mmask64 rest = ~std::uint64_t{0} >> (64 - (length - i));
    const __m512i out = translate64(quarters, _mm512_maskz_loadu_epi8(rest, source + i));
    seen |= _mm512_mask_cmpeq_epi8_mask(rest, out, marker);
    _mm512_mask_storeu_epi8(target + i, rest, out);
  }
  return seen != 0;
}

#undef MERL_AVX512VBMI

#endif

std::vector<NamedTableRoutine> routinesOfThisCpu() {
  std::vector<NamedTableRoutine> routines{{"plain", translatePlain}};
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) routines.push_back({"avx2", translateAvx2});
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi"))
    routines.push_back({"avx512vbmi", translateAvx512Vbmi});
#endif
  return routines;
}

}  // namespace

std::span<const NamedTableRoutine> tableRoutines() {
  static const std::vector<NamedTableRoutine> routines = routinesOfThisCpu();
  return routines;
}

TableRoutine bestTableRoutine() {
  static const TableRoutine best = tableRoutines().back().routine;
  return best;
}

}  // namespace merl::codepage
