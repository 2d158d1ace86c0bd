// The geohash base-32 alphabet and its conversions.
//
// Threading: pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace glimora {

class Base32Utils {
 public:
  Base32Utils() = delete;

  static constexpr int BITS_PER_BASE32_CHAR = 5;
  // Digits, then lower-case letters without a, i, l and o. The characters ascend in code-unit
  // order, so geohash strings compare like the cells they name.
  static constexpr char BASE32_CHARS[] = "0123456789bcdefghjkmnpqrstuvwxyz";

  // The alphabet character at `value`.
  // Throws std::invalid_argument "Not a valid base32 value: <value>" unless 0 <= value < 32.
  static char valueToBase32Char(int value);

  // The index of `base32Char` in the alphabet.
  // Throws std::invalid_argument "Not a valid base32 char: <char>" for any other character.
  static int base32CharToValue(char base32Char);

  // True when every character is in the alphabet; the empty string is valid.
  static bool isValidBase32String(std::string_view string);

  // The values of at most 12 characters, first character in the highest bits; nothing when
  // one is not in the alphabet.
  static std::optional<std::uint64_t> bitsOf(std::string_view string);
};

}  // namespace glimora
