#include "backend/geo/GeoText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace glimora {
namespace {

// Sort key of a byte that starts a character, in UTF-16 order: lead bytes 0xEE and 0xEF
// (U+E000..U+FFFF, single code units above the surrogates) move above 0xF0..0xF4 (characters
// above U+FFFF, which UTF-16 writes as surrogates 0xD800..0xDFFF).
int leadKey(unsigned char byte) {
  return (byte == 0xEE || byte == 0xEF) ? byte + 0x10 : byte;
}

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Decodes one character at `i`, advancing `i`; an invalid sequence yields its first byte.
std::uint32_t decode(std::string_view s, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  int length = b0 < 0x80           ? 1
               : (b0 >> 5) == 0x6  ? 2
               : (b0 >> 4) == 0xE  ? 3
               : (b0 >> 3) == 0x1E ? 4
                                   : 0;
  if (length <= 1 || i + length > s.size()) {
    ++i;
    return b0;
  }
  std::uint32_t cp = b0 & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if (!isContinuation(b)) {
      ++i;
      return b0;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += length;
  return cp;
}

}  // namespace

int compareOrdinal(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  // Range planning compares short hashes constantly: find the first differing byte a word at a
  // time.
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) {
      std::uint64_t diff = x ^ y;
      int bit = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                           : std::countl_zero(diff);
      i += static_cast<std::size_t>(bit / 8);
      break;
    }
  }
  while (i < n && a[i] == b[i])
    ++i;
  if (i < n) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    // Equal prefixes keep both strings on the same character boundaries, so either both bytes
    // start a character or both continue one; inside a character byte order is code order.
    if (isContinuation(x) || isContinuation(y)) return x < y ? -1 : 1;
    return leadKey(x) < leadKey(y) ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::int32_t stringHashCode(std::string_view s) {
  std::uint32_t h = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    std::uint32_t cp = decode(s, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      h = h * 31 + (0xD800 + (cp >> 10));
      h = h * 31 + (0xDC00 + (cp & 0x3FF));
    } else {
      h = h * 31 + cp;
    }
  }
  return static_cast<std::int32_t>(h);
}

std::string numberText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace glimora
