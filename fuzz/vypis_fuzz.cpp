// Feeds the checker single lines and checks what it writes.  Every check
// aborts, so none of them is lost to NDEBUG.
#include "vypis.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::string> out;

void keep(const char *p, std::size_t n) { out.emplace_back(p, n); }

void require(bool ok) {
  if (!ok)
    std::abort();
}

const char *const words[] = {"invalid1",  "invalid2",  "invalid3",  "invalid4",
                             "invalid5",  "invalid6",  "invalid6a", "invalid7",
                             "invalid8",  "invalid9",  "invalid10", "invalid11",
                             "invalid12", "invalid13", "boy",       "girl"};

bool is_word(const std::string &s) {
  return std::any_of(std::begin(words), std::end(words),
                     [&](const char *w) { return s == w; });
}

// A number written the way the checker writes them: no sign, no leading
// zero.  Sets v; false if s is no such number.
bool number(const std::string &s, std::int64_t &v) {
  if (s.empty() || s.size() > 18 || (s[0] == '0' && s.size() > 1))
    return false;
  v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9')
      return false;
    v = v * 10 + (c - '0');
  }
  return true;
}

// Checks a trace line "<r> <d> <c>" against what it must say.
void require_trace(const std::string &l, std::int64_t r, unsigned d, char c) {
  const std::string want =
      std::to_string(r) + ' ' + std::to_string(d) + ' ' + c;
  require(l == want);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  const auto *p = reinterpret_cast<const char *>(data);
  const void *nl = std::memchr(p, '\n', size);
  const std::string e(
      p,
      nl ? static_cast<std::size_t>(static_cast<const char *>(nl) - p) : size);
  out.clear();
  vypis(e, keep);

  require(out.size() >= 2);
  require(out.front() == e);
  const std::string &verdict = out.back();
  require(is_word(verdict));
  for (std::size_t i = 1; i + 1 < out.size(); ++i)
    require(!is_word(out[i]) && out[i].find('\n') == std::string::npos);
  if (e.size() < short_length) {
    require(out.size() == 2 && verdict == "invalid1");
    return 0;
  }

  // The trace: two lines for each position taken, with the running value
  // times ten, then with the digit value added.
  const bool scanned =
      verdict != "invalid2" && verdict != "invalid3" && verdict != "invalid4";
  const std::size_t traces = out.size() - 2 - (scanned ? 5 : 0);
  require(traces % 2 == 0);
  std::int64_t r = 0;
  bool digits = true;
  std::size_t pos = 0;
  for (std::size_t k = 0; k < traces; k += 2, ++pos) {
    if (pos == slash_at)
      ++pos; // the slash
    require(pos < e.size() && pos < long_length);
    const char c = e[pos];
    require(c != '/');
    const unsigned d =
        c >= '0' && c <= '9' ? static_cast<unsigned>(c - '0') : 10;
    digits = digits && d < 10;
    r *= 10;
    require_trace(out[1 + k], r, d, c);
    r += d;
    require_trace(out[2 + k], r, d, c);
  }

  if (scanned) {
    // Every position but the slash was traced; then the summary.
    require(e[slash_at] == '/' &&
            (e.size() == short_length || e.size() == long_length));
    require(pos == e.size());
    std::int64_t v = 0;
    require(number(out[out.size() - 6], v) && v == r);
    const std::string &flag = out[out.size() - 2];
    require(flag == "0" || flag == "1");
    if (verdict == "boy" || verdict == "girl") {
      require(digits);
      require(verdict == (flag == "1" ? "girl" : "boy"));
    }
  } else {
    // Stopped at the position after the last one traced.
    const std::size_t stop =
        pos == slash_at && e[slash_at] == '/' ? slash_at + 1 : pos;
    if (verdict == "invalid2")
      require(stop == slash_at && e[slash_at] != '/');
    else if (verdict == "invalid3")
      require(stop < e.size() && e[stop] == '/');
    else
      require(verdict == "invalid4" && stop == long_length &&
              e.size() > long_length && e[long_length] != '/');
  }
  return 0;
}
