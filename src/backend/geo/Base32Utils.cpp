/*
 * Converts between geohash characters and their 5-bit values. Encoding indexes the alphabet
 * directly, while decoding, validation and bit packing share one lookup table built at compile
 * time.
 */
#include "backend/geo/Base32Utils.h"

#include <array>
#include <stdexcept>
#include <string>

namespace glimora {
namespace {

// Character -> value, -1 outside the alphabet; decoding sits on the geohash hot path.
constexpr std::array<signed char, 256> makeDecodeTable() {
  std::array<signed char, 256> table{};
  // Without this fill, characters outside the alphabet would keep 0 and decode like '0'.
  for (auto& entry : table)
    entry = -1;
  for (int i = 0; i < 32; ++i) {
    table[static_cast<unsigned char>(Base32Utils::BASE32_CHARS[i])] = static_cast<signed char>(i);
  }
  return table;
}

constexpr std::array<signed char, 256> DECODE = makeDecodeTable();

}  // namespace

char Base32Utils::valueToBase32Char(int value) {
  if (value < 0 || value >= 32) {
    throw std::invalid_argument("Not a valid base32 value: " + std::to_string(value));
  }
  return BASE32_CHARS[value];
}

int Base32Utils::base32CharToValue(char base32Char) {
  // The cast keeps the index within 0 to 255 where char is signed and the character is above 127.
  int value = DECODE[static_cast<unsigned char>(base32Char)];
  if (value < 0) {
    throw std::invalid_argument(std::string("Not a valid base32 char: ") + base32Char);
  }
  return value;
}

bool Base32Utils::isValidBase32String(std::string_view string) {
  for (char c : string) {
    if (DECODE[static_cast<unsigned char>(c)] < 0) return false;
  }
  return true;
}

std::optional<std::uint64_t> Base32Utils::bitsOf(std::string_view string) {
  // Twelve characters take 60 bits and fit in 64; a thirteenth would need 65.
  if (string.size() > 12) return std::nullopt;
  std::uint64_t bits = 0;
  for (char c : string) {
    int value = DECODE[static_cast<unsigned char>(c)];
    if (value < 0) return std::nullopt;
    // Shifts earlier characters up by five bits: "1z" gives 1, then 32 | 31 = 63. Length is not
    // kept, so "0" and "00" both give 0.
    bits = bits << BITS_PER_BASE32_CHAR | static_cast<std::uint64_t>(value);
  }
  return bits;
}

}  // namespace glimora
