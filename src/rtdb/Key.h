// Keys: validation and the order children are kept in.
//
// A key is 1 to 768 bytes of valid UTF-8 without control characters and without any of
// . # $ [ ] /. Keys that spell a 32-bit integer in canonical form ("0", "17", "-3", not "01"
// or "-0") order numerically before every other key; the rest order ordinally by UTF-16 code
// unit, the order every client of the database agrees on whatever its string type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rtdb/Status.h"

namespace glimora::rtdb {

inline constexpr std::size_t MAX_KEY_BYTES = 768;

// Ok, or an error naming what is wrong with `key`.
Status validateKey(std::string_view key);

// True when `text` is well-formed UTF-8.
bool isValidUtf8(std::string_view text);

// The integer a key spells, when it is a canonical 32-bit integer.
std::optional<std::int32_t> intKey(std::string_view key);

// Ordinal comparison by UTF-16 code unit of two UTF-8 strings: <0, 0 or >0.
int compareUtf16(std::string_view a, std::string_view b);

// Key order: integer keys numerically first, then the rest by UTF-16 code unit.
int compareKeysSlow(std::string_view a, std::string_view b);

// True when `key` cannot spell a 32-bit integer at a glance: what most keys (push keys, names)
// show, so that their order needs no number parsing.
inline bool plainKey(std::string_view key) {
  if (key.empty() || key.size() > 11) return true;
  char c = key[0];
  return c != '-' && (c < '0' || c > '9');
}

// Every map of children compares with this: the common case stays inline.
inline int compareKeys(std::string_view a, std::string_view b) {
  if (plainKey(a) && plainKey(b)) {
    // Two ASCII keys that differ in their first character: the usual step of a tree search.
    if (!a.empty() && !b.empty()) {
      auto ca = static_cast<unsigned char>(a[0]), cb = static_cast<unsigned char>(b[0]);
      if (ca != cb && ca < 0x80 && cb < 0x80) return ca < cb ? -1 : 1;
    }
    return compareUtf16(a, b);
  }
  return compareKeysSlow(a, b);
}

struct KeyLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return compareKeys(a, b) < 0; }
};

}  // namespace glimora::rtdb
