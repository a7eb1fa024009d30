#include "csv_value.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char quote = '"';
constexpr char backslash = '\\';

} // namespace

namespace {

// Appends s to out, up to limit bytes in all.
void append_upto(std::string &out, std::string_view s, std::size_t limit) {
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

// A quoted CSV field: its interior, a doubled quote made one.
std::string_view unquoted(std::string_view f, std::string &out,
                          std::size_t limit) {
  // Most quoted fields are their interior, with no quote inside: where the
  // first limit bytes after the opening quote hold none, they are the
  // value's first limit bytes.
  const std::size_t inside = f.size() - (f.size() > 1 && f.back() == quote);
  const std::size_t shown = std::min(inside - 1, limit);
  if (std::memchr(f.data() + 1, quote, shown) == nullptr)
    return f.substr(1, shown);
  std::size_t i = 1;
  while (out.size() < limit) {
    const std::size_t q = f.find(quote, i);
    if (q == std::string_view::npos) { // never closed
      append_upto(out, f.substr(i), limit);
      break;
    }
    append_upto(out, f.substr(i, q - i), limit);
    if (q + 1 < f.size() && f[q + 1] == quote) {
      append_upto(out, "\"", limit);
      i = q + 2;
    } else {
      append_upto(out, f.substr(q + 1), limit);
      break;
    }
  }
  return out;
}

} // namespace

std::string_view undone(dialect d, std::string_view f, std::string &out,
                        std::size_t limit) {
  out.clear();
  if (d == dialect::csv)
    return unquoted(f, out, limit);
  if (f == "\\N")
    return {};
  // A quote opens and closes quotes only in escaped CSV, and only the
  // first two quotes that no backslash escapes.
  bool quotes = d == dialect::csv_escaped && !f.empty() && f[0] == quote;
  for (std::size_t i = quotes ? 1 : 0; i < f.size() && out.size() < limit;
       ++i) {
    if (f[i] == backslash && i + 1 < f.size())
      out += d == dialect::tsv ? unescaped(f[++i]) : f[++i];
    else if (f[i] == quote && quotes)
      quotes = false;
    else
      out += f[i];
  }
  return out;
}

std::size_t field_named(record_reader &r, dialect d, std::string_view body,
                        std::string_view name) {
  struct search {
    dialect d;
    std::string_view name;
    std::size_t at = 0, found = 0;
    std::string value{};
  } s{d, name};
  r.each_field(
      body,
      [](void *p, std::string_view field) {
        auto &s = *static_cast<search *>(p);
        ++s.at;
        if (s.found == 0 &&
            value(s.d, field, s.value, s.name.size() + 1) == s.name)
          s.found = s.at;
      },
      &s);
  return s.found;
}
