#include "csv_reader.h"

namespace {

constexpr char quote = '"';
constexpr char backslash = '\\';

} // namespace

record_reader::record_reader(char delimiter, dialect d)
    : stops_{repeated(delimiter),
             repeated(d != dialect::tsv ? quote : backslash), repeated('\r'),
             repeated('\n'), repeated(backslash)},
      four_(stops_), five_(stops_), delim_(delimiter), dialect_(d),
      quoting_(d != dialect::tsv), escaping_(d != dialect::csv) {}

// Each state is one case, which decides from the byte at i, or from the
// run of plain bytes up to the next stop, and moves to the next state.
// Where a case moves on to the state of the case below it, it falls
// through to it, which is why the cases stand in this order; where it
// moves on to another that every field or record passes through, it goes
// to that case's label (with a byte left to read), not round the loop:
// the dispatch is the dearest part of a state's work.
//
// Inlined where it is called, so that the mask and the state stay in
// registers from one record to the next.
template <class Marks>
[[gnu::always_inline]] inline std::size_t
record_reader::scan(const char *p, std::size_t n, std::size_t i,
                    stops_in<Marks> &s) {
  // p[k] is at place base + k among the record's bytes: base is negative
  // where the record begins after p[0], positive where it began in an
  // earlier call.
  const std::ptrdiff_t base =
      static_cast<std::ptrdiff_t>(r_.size) - static_cast<std::ptrdiff_t>(i);
  const auto at = [base](std::size_t k) {
    return static_cast<std::size_t>(base + static_cast<std::ptrdiff_t>(k));
  };
  // The state is kept in a local while the bytes are taken: a member would
  // be read again after every call that might change it.
  state_t st = state_;
  while (i < n && st != done) {
    switch (st) {
    case start_record:
      // An LF, or in CSV a CR, before anything else is an empty line,
      // which holds no field.
      if (p[i] == '\n' || (p[i] == '\r' && dialect_ != dialect::tsv)) {
        line_break(p[i], at(i));
        r_.eol = 1;
        st = p[i] == '\n' ? done : after_cr;
        ++i;
        break;
      }
      [[fallthrough]];
    case start_field:
    field_start:
      if (p[i] == quote && quoting_) {
        st = in_quotes;
        if (++i < n)
          goto quoted_run;
        break;
      }
      st = in_field;
      [[fallthrough]];
    case in_field:
    field_run : {
      // A run of plain bytes, then a stop: a delimiter ends the field, a
      // line end the record, a backslash escapes, and a quote is data.
      i = s.next(i);
      if (i == n)
        break;
      const char c = p[i++];
      if (c == delim_) {
        end_field(at(i - 1));
        field_begin_ = at(i);
        st = start_field;
        if (i < n)
          goto field_start;
      } else if (c == '\n') {
        end_field(at(i - 1));
        line_break(c, at(i - 1));
        r_.eol = 1;
        st = done;
      } else if (c == '\r' && dialect_ == dialect::tsv) {
        cr_at_ = at(i - 1);
        st = cr_in_field;
      } else if (c == '\r') {
        end_field(at(i - 1));
        line_break(c, at(i - 1));
        r_.eol = 1;
        st = after_cr;
        if (i < n)
          goto cr_end;
      } else if (c == backslash && escaping_) {
        st = escaped;
      }
      break;
    }
    case in_quotes:
    quoted_run : {
      // Everything is data up to a quote, or a backslash that escapes;
      // the line breaks among it are counted.
      char c = 0;
      while ((i = s.next(i)) < n) {
        c = p[i];
        if (c == quote || (c == backslash && escaping_))
          break;
        if (c == '\r' || c == '\n')
          line_break(c, at(i));
        ++i;
      }
      if (i == n)
        break;
      ++i;
      if (c != quote) {
        st = escaped_in_quotes;
        break;
      }
      st = after_quote;
      if (i == n)
        break;
      [[fallthrough]];
    }
    case after_quote:
      // A second quote makes the two one quote of data, where quotes are
      // doubled; anything else follows the field's closing quote and is
      // read as in an unquoted field.
      if (p[i] == quote && dialect_ == dialect::csv) {
        st = in_quotes;
        ++i;
        break;
      }
      if (p[i] != delim_ && p[i] != '\r' && p[i] != '\n' &&
          dialect_ == dialect::csv &&
          byte_before_quote(p, i, base) == backslash)
        r_.backslashed_quote = backslashed_quote_ = true;
      st = in_field;
      goto field_run;
    case escaped:
    case escaped_in_quotes:
      if (p[i] == '\r' || p[i] == '\n')
        line_break(p[i], at(i));
      st = st == escaped ? in_field : in_quotes;
      ++i;
      break;
    case after_cr:
    cr_end:
      // A CR and an LF after it are one line end; any other byte is the
      // next record's.
      if (p[i] == '\n') {
        ++r_.eol;
        ++i;
      }
      st = done;
      break;
    case cr_in_field:
      if (p[i] != '\n') { // the CR was data
        st = in_field;
        break;
      }
      // A CRLF that is all there is of the record is an empty line.
      if (cr_at_ > 0 || r_.fields > 0)
        end_field(cr_at_);
      line_break('\n', at(i));
      r_.eol = 2;
      st = done;
      ++i;
      break;
    case done:
      break;
    }
  }
  state_ = st;
  r_.size = at(i);
  return i;
}

// The byte before the quote that p[i] follows: in p, or where the quote
// is p[0], the last of the record's bytes gathered before.
char record_reader::byte_before_quote(const char *p, std::size_t i,
                                      std::ptrdiff_t base) const {
  if (i >= 2)
    return p[i - 2];
  const std::ptrdiff_t q = base + static_cast<std::ptrdiff_t>(i) - 2;
  return i == 1   ? last_
         : q >= 0 ? gathered_[static_cast<std::size_t>(q)]
                  : '\0';
}

template <class Marks>
std::size_t record_reader::take(const Marks &m, const char *p, std::size_t n) {
  stops_in<Marks> s(m, stops_, p, n);
  if (!held_ && r_.size == 0) // the record begins here
    r_.data = p;
  const std::size_t i = scan(p, n, 0, s);
  if (!whole() && !visit_)
    gather(p, 0, i);
  else if (held_)
    gathered_.append(p, i);
  if (i > 0)
    last_ = p[i - 1];
  return i;
}

std::size_t record_reader::take(const char *p, std::size_t n) {
  return quoting_ && escaping_ ? take(five_, p, n) : take(four_, p, n);
}

template <class Marks>
void record_reader::read(const Marks &m, const char *p, std::size_t n,
                         batch_fn whole, void *context) {
  if (batch_.empty())
    batch_.resize(batch_size);
  stops_in<Marks> s(m, stops_, p, n);
  if (!held_ && r_.size == 0) // the record begins here
    r_.data = p;
  std::size_t i = 0;
  for (;;) {
    const std::size_t begin = i;
    i = scan(p, n, i, s);
    if (!this->whole()) {
      // The bytes are gone by the next call.
      gather(p, begin, i);
      break;
    }
    // A record is whole: it joins the batch, which is handed over when it
    // is full, and at once where the record was gathered here, since
    // clear() lets go of its bytes; that is only ever the first record of
    // a call.
    if (held_)
      gathered_.append(p + begin, i - begin);
    record &r = batch_[batched_++];
    r = r_;
    r.data = data();
    if (held_ || batched_ == batch_size)
      hand_over(whole, context);
    clear();
    if (i == n)
      break;
    r_.data = p + i; // the next record begins here
  }
  if (batched_ > 0)
    hand_over(whole, context);
  if (n > 0)
    last_ = p[n - 1];
}

void record_reader::read(const char *p, std::size_t n, batch_fn whole,
                         void *context) {
  if (quoting_ && escaping_)
    read(five_, p, n, whole, context);
  else
    read(four_, p, n, whole, context);
}

void record_reader::gather(const char *p, std::size_t begin, std::size_t end) {
  if (held_) {
    gathered_.append(p + begin, end - begin);
  } else if (end > begin) {
    gathered_.assign(p + begin, end - begin);
    held_ = true;
  }
}

bool record_reader::finish() {
  switch (state_) {
  case start_record:
  case after_cr:
  case done:
    break;
  case cr_in_field: // the CR, with no LF after it, is data
  case start_field:
  case in_field:
  case after_quote:
  case escaped: // a backslash at the very end stands for itself
    end_field(r_.size);
    break;
  case in_quotes:
  case escaped_in_quotes:
    end_field(r_.size);
    state_ = done;
    return false;
  }
  state_ = done;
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
