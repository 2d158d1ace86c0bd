/*
 * Decides which byte strings may name a child and how two names sort, working on UTF-8 directly
 * instead of converting it to UTF-16. Validation has to come first: the decoder behind
 * compareUtf16 reads continuation bytes without checking them. compareKeysSlow tries both sides as
 * integers and falls back to compareUtf16, which finds the first differing byte and decodes just
 * the character around it.
 */
#include "rtdb/Key.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace glimora::rtdb {
namespace {

// Length of the UTF-8 sequence starting with `lead`, 0 when `lead` cannot start one.
int sequenceLength(unsigned char lead) {
  // C0 and C1 could only start overlong forms, and F5 and up would pass U+10FFFF, so neither range
  // counts as a lead.
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes the code point starting at `i` (REQUIRES: valid UTF-8).
char32_t decodeAt(std::string_view s, std::size_t i) {
  // E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC.
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char lead = b(0);
  if (lead < 0x80) return lead;
  if (lead < 0xE0) return (char32_t(lead & 0x1F) << 6) | (b(1) & 0x3F);
  if (lead < 0xF0)
    return (char32_t(lead & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return (char32_t(lead & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) |
         (char32_t(b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

// The first UTF-16 code unit of a code point: what decides the order of two strings that
// differ at this character.
std::uint32_t firstUnit(char32_t cp) {
  // U+1F600 yields 0xD83D and so sorts before U+FF5E, although its code point is larger. Plain
  // byte order would put them the other way round.
  return cp < 0x10000 ? std::uint32_t(cp) : 0xD800u + ((std::uint32_t(cp) - 0x10000u) >> 10);
}

}  // namespace

bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto lead = static_cast<unsigned char>(s[i]);
    int len = sequenceLength(lead);
    // The length test must precede the loop below, which reads all `len` bytes.
    if (len == 0 || i + len > s.size()) return false;
    for (int k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    if (len >= 3) {
      auto second = static_cast<unsigned char>(s[i + 1]);
      if (lead == 0xE0 && second < 0xA0) return false;   // overlong
      if (lead == 0xED && second >= 0xA0) return false;  // surrogate half
      if (lead == 0xF0 && second < 0x90) return false;   // overlong
      if (lead == 0xF4 && second >= 0x90) return false;  // beyond U+10FFFF
    }
    i += len;
  }
  return true;
}

Status validateKey(std::string_view key) {
  auto quoted = [&] {
    return "\"" + std::string(key.substr(0, 80)) + (key.size() > 80 ? "…" : "") + "\"";
  };
  if (key.empty()) return Error{"invalid key \"\": keys must not be empty"};
  if (key.size() > MAX_KEY_BYTES) {
    return Error{"invalid key " + quoted() + ": keys must be at most " +
                 std::to_string(MAX_KEY_BYTES) + " bytes, this one has " +
                 std::to_string(key.size())};
  }
  for (char c : key) {
    auto u = static_cast<unsigned char>(c);
    // Must run before strchr, which would also match a NUL byte against its own terminator. Bytes
    // of 0x80 and up match neither test, so both work before the UTF-8 check.
    if (u < 0x20 || u == 0x7F) {
      return Error{"invalid key " + quoted() + ": keys must not contain control characters"};
    }
    if (std::strchr(".#$[]/", c) != nullptr) {
      return Error{"invalid key " + quoted() +
                   ": keys must not contain \".\", \"#\", \"$\", \"[\", \"]\" or \"/\""};
    }
  }
  if (!isValidUtf8(key)) return Error{"invalid key " + quoted() + ": not valid UTF-8"};
  return Status::ok();
}

std::optional<std::int32_t> intKey(std::string_view key) {
  std::size_t n = key.size();
  // The longest canonical form, "-2147483648", has 11 characters. This also keeps `v` far from
  // overflowing 64 bits.
  if (n == 0 || n > 11) return std::nullopt;
  std::size_t i = 0;
  bool negative = key[0] == '-';
  if (negative) {
    if (n == 1) return std::nullopt;
    i = 1;
  }
  if (key[i] < '0' || key[i] > '9') return std::nullopt;
  if (key[i] == '0' && (n - i > 1 || negative)) return std::nullopt;  // "01", "-0"
  std::int64_t v = 0;
  for (; i < n; ++i) {
    char c = key[i];
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  // "2147483648" passes the length test but ends here, so it sorts as text.
  if (v < std::numeric_limits<std::int32_t>::min() ||
      v > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(v);
}

int compareUtf16(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i])
    ++i;
  if (i == n) return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
  auto ua = static_cast<unsigned char>(a[i]);
  auto ub = static_cast<unsigned char>(b[i]);
  if (ua < 0x80 && ub < 0x80) return ua < ub ? -1 : 1;
  // Back up to the start of the character both strings differ in; the common prefix keeps
  // both strings on the same character boundary.
  std::size_t start = i;
  while (start > 0 && (static_cast<unsigned char>(a[start]) & 0xC0) == 0x80)
    --start;
  char32_t ca = decodeAt(a, start);
  char32_t cb = decodeAt(b, start);
  std::uint32_t fa = firstUnit(ca);
  std::uint32_t fb = firstUnit(cb);
  if (fa != fb) return fa < fb ? -1 : 1;
  // Same high surrogate: the low surrogates follow code point order.
  return ca < cb ? -1 : 1;
}

int compareKeysSlow(std::string_view a, std::string_view b) {
  // Skips parsing when both views are the same bytes in memory.
  if (a.data() == b.data() && a.size() == b.size()) return 0;
  auto ia = intKey(a);
  auto ib = intKey(b);
  // "9" sorts before "10". Since only canonical spellings parse, equal numbers mean identical
  // keys, and a map cannot merge two different ones.
  if (ia && ib) return *ia < *ib ? -1 : (*ia > *ib ? 1 : 0);
  if (ia) return -1;
  if (ib) return 1;
  return compareUtf16(a, b);
}

}  // namespace glimora::rtdb
