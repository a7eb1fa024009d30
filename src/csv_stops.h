// Where the record reader's stops lie: the bytes that end a run of plain
// data (the delimiter, the quote, the backslash, CR, LF).  The input is
// looked at 64 bytes at a time, and a mask with a bit for each of them
// tells which are stops, so that the reader goes from stop to stop.
//
// Two ways make the mask: SSE2, 16 bytes to a compare, where the compiler
// has it, and eight bytes to a 64-bit word everywhere.  Both are compiled
// on every machine, so that the tests hold each to the byte-at-a-time
// reading; the reader uses the first of them that the machine has.
#ifndef RCHECK_CSV_STOPS_H
#define RCHECK_CSV_STOPS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using word = std::uint64_t;
constexpr std::size_t span = 64;
// The stops of a reader, N of them (four or five): each is a byte,
// repeated in every byte of a word.

constexpr word repeated(char c) {
  return word{0x0101010101010101} * static_cast<unsigned char>(c);
}

// The mask of one byte at a time, for a span cut short by the end of the
// input, and as the reading that the others are held to.
inline word bytewise_marks(const word *s, std::size_t stops, const char *p,
                           std::size_t n) {
  word m = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const word c = repeated(p[k]);
    for (std::size_t j = 0; j < stops; ++j)
      if (c == s[j])
        m |= word{1} << k;
  }
  return m;
}

// Eight bytes to a word.
template <std::size_t N> class word_marks {
public:
  static constexpr std::size_t stops = N;
  explicit word_marks(const word *s) { std::memcpy(s_, s, sizeof s_); }

  // Bit k set where p[k] is a stop, for the span bytes at p.
  word mark(const char *p) const {
    word m = 0;
    for (std::size_t k = 0; k < span; k += 8) {
      word w;
      std::memcpy(&w, p + k, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      w = __builtin_bswap64(w); // the first byte in memory the lowest
#endif
      word z = 0;
      for (const word stop : s_)
        z |= zero_bytes(w ^ stop);
      // The high bit of each byte gathered into the top byte.
      m |= ((z >> 7) * word{0x0102040810204080} >> 56) << k;
    }
    return m;
  }

private:
  // 0x80 in each byte of v that is zero, 0 in every other; exact for every
  // byte, since no carry crosses from one byte into the next.
  static constexpr word zero_bytes(word v) {
    constexpr word low7 = 0x7F7F7F7F7F7F7F7F;
    return ~(((v & low7) + low7) | v | low7);
  }

  word s_[N];
};

#if defined(__SSE2__)
// Sixteen bytes to a compare.
template <std::size_t N> class sse2_marks {
public:
  static constexpr std::size_t stops = N;
  explicit sse2_marks(const word *s) {
    for (std::size_t k = 0; k < N; ++k)
      v_[k] = _mm_set1_epi64x(static_cast<long long>(s[k]));
  }

  word mark(const char *p) const {
    word m = 0;
    for (std::size_t k = 0; k < span; k += 16) {
      const __m128i x =
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
      __m128i e = _mm_cmpeq_epi8(x, v_[0]);
      for (std::size_t j = 1; j < N; ++j)
        e = _mm_or_si128(e, _mm_cmpeq_epi8(x, v_[j]));
      m |= word{static_cast<unsigned>(_mm_movemask_epi8(e))} << k;
    }
    return m;
  }

private:
  __m128i v_[N];
};
template <std::size_t N> using fast_marks = sse2_marks<N>;
#else
template <std::size_t N> using fast_marks = word_marks<N>;
#endif

// Goes from stop to stop in p[0, n): the mask of the span from at on is
// made once and used for every stop in it.
template <class Marks> class stops_in {
public:
  stops_in(const Marks &m, const word *s, const char *p, std::size_t n)
      : marks_(&m), stops_(s), p_(p), n_(n) {}

  // The first stop at or after i, or n.  Inlined wherever it is called,
  // so that the mask stays in registers.
  [[gnu::always_inline]] std::size_t next(std::size_t i) {
    for (;;) {
      if (i - at_ >= span) {
        at_ = i;
        bits_ = n_ - i >= span
                    ? marks_->mark(p_ + i)
                    : bytewise_marks(stops_, Marks::stops, p_ + i, n_ - i);
      }
      const word m = bits_ >> (i - at_);
      if (m != 0)
        return i + static_cast<std::size_t>(__builtin_ctzll(m));
      if (at_ + span >= n_)
        return n_;
      i = at_ + span;
    }
  }

private:
  const Marks *marks_;
  const word *stops_;
  const char *p_;
  std::size_t n_;
  // Where the span of bits_ begins; at first none is made, and i - at_
  // is at least span for every i.
  std::size_t at_ = std::size_t{0} - span;
  word bits_ = 0;
};

#endif
