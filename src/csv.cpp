#include "csv.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char quote = '"';
constexpr char backslash = '\\';

// The input is looked at 64 bytes at a time: a mask with a bit for each of
// them tells which are stops (the delimiter, the quote or backslash, CR,
// LF), and the reader goes from stop to stop.  SSE2 compares 16 bytes at
// once; elsewhere a 64-bit word holds eight.
using word = std::uint64_t;
constexpr std::size_t span = 64;

constexpr word repeated(char c) {
  return word{0x0101010101010101} * static_cast<unsigned char>(c);
}

class stop_set {
public:
  explicit stop_set(const word (&s)[4]) : s_{s[0], s[1], s[2], s[3]} {
#if defined(__SSE2__)
    for (std::size_t k = 0; k < 4; ++k)
      v_[k] = _mm_set1_epi64x(static_cast<long long>(s[k]));
#endif
  }

  // Bit k set where p[k] is a stop, for the span bytes at p.
  word mark(const char *p) const {
    word m = 0;
#if defined(__SSE2__)
    for (std::size_t k = 0; k < span; k += 16) {
      const __m128i x =
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
      const __m128i e = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(x, v_[0]), _mm_cmpeq_epi8(x, v_[1])),
          _mm_or_si128(_mm_cmpeq_epi8(x, v_[2]), _mm_cmpeq_epi8(x, v_[3])));
      m |= word{static_cast<unsigned>(_mm_movemask_epi8(e))} << k;
    }
#else
    for (std::size_t k = 0; k < span; k += 8) {
      word w;
      std::memcpy(&w, p + k, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      w = __builtin_bswap64(w); // the first byte in memory the lowest
#endif
      const word z = zero_bytes(w ^ s_[0]) | zero_bytes(w ^ s_[1]) |
                     zero_bytes(w ^ s_[2]) | zero_bytes(w ^ s_[3]);
      // The high bit of each byte gathered into the top byte.
      m |= ((z >> 7) * word{0x0102040810204080} >> 56) << k;
    }
#endif
    return m;
  }

  // The same for the n < span bytes at p.
  word mark_short(const char *p, std::size_t n) const {
    word m = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const word c = repeated(p[k]);
      if (c == s_[0] || c == s_[1] || c == s_[2] || c == s_[3])
        m |= word{1} << k;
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

  word s_[4];
#if defined(__SSE2__)
  __m128i v_[4]; // the stops again, each in every byte of a vector
#endif
};

} // namespace

// Goes from stop to stop in p[0, n): the mask of the span from at on is
// made once and used for every stop in it.
class stops_in {
public:
  stops_in(const stop_set &s, const char *p, std::size_t n)
      : set_(&s), p_(p), n_(n) {}

  // The first stop at or after i, or n.
  std::size_t next(std::size_t i) {
    for (;;) {
      if (i - at_ >= span) {
        at_ = i;
        bits_ = n_ - i >= span ? set_->mark(p_ + i)
                               : set_->mark_short(p_ + i, n_ - i);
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
  const stop_set *set_;
  const char *p_;
  std::size_t n_;
  // Where the span of bits_ begins; at first none is made, and i - at_
  // is at least span for every i.
  std::size_t at_ = std::size_t{0} - span;
  word bits_ = 0;
};

record_reader::record_reader(char delimiter, dialect d)
    : delim_(delimiter),
      dialect_(d), stops_{repeated(delimiter),
                          repeated(d == dialect::tsv ? backslash : quote),
                          repeated('\r'), repeated('\n')} {}

// Takes p[from, n) up to the end of the record in hand, as take() does, and
// returns where it stopped.
std::size_t record_reader::scan(const char *p, std::size_t n, std::size_t from,
                                stops_in &stops, batch_fn whole,
                                void *context) {
  // Where p[0] stands in the record, so that p[i] is at base + i.  Where
  // the record begins after p[0] this wraps around, as unsigned numbers
  // may: base + i is still the distance from the record's start.
  std::size_t base = r_.size - from;
  if (r_.size == 0 && !held_)
    r_.data = p + from;
  const bool tsv = dialect_ == dialect::tsv;
  // The state is kept in a local while the bytes are taken: a member would
  // be read again after every call that might change it.
  state_t st = state_;
  stops_in s = stops; // and so is the mask
  std::size_t i = from;
  for (;;) {
    while (i < n && st != done) {
      switch (st) {
      case start_record:
        // An LF, or in CSV a CR, before anything else is an empty line,
        // which holds no field.
        if (p[i] == '\n' || (p[i] == '\r' && !tsv)) {
          line_break(p[i], base + i);
          r_.eol = 1;
          st = p[i] == '\n' ? done : after_cr;
          ++i;
          break;
        }
        [[fallthrough]]; // its first field begins here
      case start_field:
        field_begin_ = base + i;
        if (p[i] == quote && !tsv) {
          st = in_quotes;
          ++i;
          break;
        }
        st = in_field;
        [[fallthrough]];
      case in_field: {
        // From stop to stop: a delimiter ends the field, and the next one,
        // unless it is quoted, is read on here; a quote inside a field that
        // began otherwise is data.
        char c = 0;
        while ((i = s.next(i)) < n) {
          c = p[i];
          if (c == delim_) {
            end_field(base + i);
            field_begin_ = base + ++i;
            if (i == n) {
              st = start_field;
            } else if (p[i] == quote && !tsv) {
              st = in_quotes;
              ++i;
            }
            if (st != in_field)
              break;
          } else if (c == quote && !tsv) {
            ++i;
          } else {
            break;
          }
        }
        if (st != in_field || i == n)
          break;
        // A line end, or in TSV a backslash.
        if (c == '\\') {
          st = escaped;
        } else if (c == '\n') {
          end_field(base + i);
          line_break(c, base + i);
          r_.eol = 1;
          st = done;
        } else if (tsv) { // a CR, settled by the byte after it
          cr_at_ = base + i;
          st = after_cr;
        } else {
          end_field(base + i);
          line_break(c, base + i);
          r_.eol = 1;
          st = after_cr;
        }
        ++i;
        break;
      }
      case in_quotes:
        // Everything up to the next quote is data, line breaks included; a
        // second quote right after it makes the two one quote of data.
        while ((i = s.next(i)) < n) {
          if (p[i] != quote) {
            if (p[i] == '\r' || p[i] == '\n')
              line_break(p[i], base + i);
            ++i;
          } else if (i + 1 < n && p[i + 1] == quote) {
            i += 2;
          } else {
            break;
          }
        }
        if (i < n) {
          st = quote_in_quotes;
          ++i;
        }
        break;
      case quote_in_quotes:
        // A second quote makes the two one quote of data, and a delimiter
        // ends the field; anything else follows a closing quote and is
        // read as in an unquoted field.
        if (p[i] == quote) {
          st = in_quotes;
          ++i;
        } else if (p[i] == delim_) {
          end_field(base + i);
          field_begin_ = base + ++i; // where the input ends here too
          st = start_field;
        } else {
          st = in_field;
        }
        break;
      case escaped:
        if (p[i] == '\r' || p[i] == '\n')
          line_break(p[i], base + i);
        st = in_field;
        ++i;
        break;
      case after_cr:
        if (!tsv) {
          // A CR and an LF after it are one line end; any other byte is the
          // next record's.
          if (p[i] == '\n') {
            ++r_.eol;
            ++i;
          }
          st = done;
        } else if (p[i] == '\n') {
          // A CRLF that is all there is of the record is an empty line.
          if (cr_at_ > 0 || r_.fields > 0)
            end_field(cr_at_);
          line_break('\r', cr_at_);
          line_break('\n', base + i);
          r_.eol = 2;
          st = done;
          ++i;
        } else {
          line_break('\r', cr_at_); // a CR of data
          st = in_field;
        }
        break;
      case done:
        break;
      }
    }
    if (st != done || !whole)
      break;
    // A record is whole: it joins the batch, and the next begins after it.
    // The batch is handed over when it is full, and at once where the
    // record was gathered here, since clear() lets go of its bytes; that
    // is only ever the first record of a call.
    state_ = st;
    r_.size = base + i;
    if (held_)
      gathered_.append(p + from, i - from);
    batch_[batched_++] = in_hand();
    if (held_ || batched_ == batch_size)
      hand_over(whole, context);
    clear();
    st = start_record;
    from = i;
    base = r_.size - from;
    r_.data = p + from;
  }
  if (whole && batched_ > 0)
    hand_over(whole, context);
  state_ = st;
  stops = s;
  r_.size = base + i;
  // A record left unfinished is gathered, since p is gone by the next call.
  if (held_) {
    gathered_.append(p + from, i - from);
  } else if (st != done && !visit_) {
    gathered_.assign(p + from, i - from);
    held_ = true;
  }
  return i;
}

std::size_t record_reader::take(const char *p, std::size_t n) {
  const stop_set set(stops_);
  stops_in stops(set, p, n);
  return scan(p, n, 0, stops, nullptr, nullptr);
}

void record_reader::read(const char *p, std::size_t n, batch_fn whole,
                         void *context) {
  if (batch_.empty())
    batch_.resize(batch_size);
  const stop_set set(stops_);
  stops_in stops(set, p, n);
  scan(p, n, 0, stops, whole, context);
}

bool record_reader::finish() {
  switch (state_) {
  case start_record:
  case done:
    break;
  case after_cr:
    if (dialect_ == dialect::tsv) { // the CR, with no LF after it, is data
      line_break('\r', cr_at_);
      end_field(r_.size);
    }
    state_ = done;
    break;
  case in_quotes:
    end_field(r_.size);
    state_ = done;
    return false;
  case start_field:
  case in_field:
  case quote_in_quotes:
  case escaped: // a backslash at the very end stands for itself
    end_field(r_.size);
    state_ = done;
    break;
  }
  return true;
}

void record_reader::each_field(std::string_view body,
                               void (*f)(void *, std::string_view),
                               void *context) {
  record_reader r(delim_, dialect_);
  r.visit_ = f;
  r.context_ = context;
  r.take(body.data(), body.size());
  r.finish();
}

void record_reader::let_go() {
  held_ = false;
  // The memory of a long record is given back, not kept for short ones.
  if (gathered_.capacity() > (std::size_t{1} << 20))
    std::string().swap(gathered_);
  gathered_.clear();
}

namespace {

// Appends s to out, up to limit bytes in all.
void put(std::string &out, std::string_view s, std::size_t limit) {
  out.append(s.substr(0, limit - out.size()));
}

char unescaped(char c) {
  switch (c) {
  case '0':
    return '\0';
  case 'b':
    return '\b';
  case 'f':
    return '\f';
  case 'n':
    return '\n';
  case 'r':
    return '\r';
  case 't':
    return '\t';
  case 'v':
    return '\v';
  default:
    return c;
  }
}

} // namespace

std::string_view undone(dialect d, std::string_view f, std::string &out,
                        std::size_t limit) {
  out.clear();
  if (d == dialect::csv) {
    // Most quoted fields are their interior, with no quote inside: where
    // the first limit bytes after the opening quote hold none, they are
    // the value's first limit bytes.
    const std::size_t inside = f.size() - (f.size() > 1 && f.back() == quote);
    const std::size_t shown = std::min(inside - 1, limit);
    if (std::memchr(f.data() + 1, quote, shown) == nullptr)
      return f.substr(1, shown);
    std::size_t i = 1;
    while (out.size() < limit) {
      const std::size_t q = f.find(quote, i);
      if (q == std::string_view::npos) { // never closed
        put(out, f.substr(i), limit);
        break;
      }
      put(out, f.substr(i, q - i), limit);
      if (q + 1 < f.size() && f[q + 1] == quote) {
        put(out, "\"", limit);
        i = q + 2;
      } else {
        put(out, f.substr(q + 1), limit);
        break;
      }
    }
    return out;
  }
  if (f == "\\N")
    return {};
  for (std::size_t i = 0; i < f.size() && out.size() < limit; ++i)
    out += f[i] == backslash && i + 1 < f.size() ? unescaped(f[++i]) : f[i];
  return out;
}
