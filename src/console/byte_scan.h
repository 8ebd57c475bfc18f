// Finding the first of a few byte values in a run of bytes, sixteen bytes
// at a time where the processor has SSE2 and eight at a time elsewhere:
// the scans of log lines and of text on its way to a stream.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace console {

// The first byte in [first, last) that is one of `Bytes`, or `last`.
template <unsigned char... Bytes, class Char>
const Char* find_byte(const Char* first, const Char* last) {
  static_assert(sizeof(Char) == 1);
#if defined(__SSE2__)
  while (last - first >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first));
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(static_cast<char>(Bytes))))), ...);
    if (const int mask = _mm_movemask_epi8(hits); mask != 0) return first + std::countr_zero(static_cast<unsigned>(mask));
    first += 16;
  }
#endif
  constexpr std::uint64_t ones = 0x0101010101010101u;
  constexpr std::uint64_t highs = 0x8080808080808080u;
  if constexpr (std::endian::native == std::endian::little) {
    while (last - first >= 8) {
      std::uint64_t word;
      std::memcpy(&word, first, 8);
      // A byte of `word ^ (ones * b)` is zero where `word` holds b; the
      // lowest flag set marks the first such byte exactly.
      std::uint64_t flags = 0;
      ((flags |= ((word ^ (ones * Bytes)) - ones) & ~(word ^ (ones * Bytes)) & highs), ...);
      if (flags != 0) return first + (std::countr_zero(flags) >> 3);
      first += 8;
    }
  }
  for (; first != last; ++first) {
    const auto byte = static_cast<unsigned char>(*first);
    if (((byte == Bytes) || ...)) return first;
  }
  return last;
}

}  // namespace console
