// Text helpers shared by the geohash classes: the string order and string hash the cloud
// database and the value classes agree on, and the number text used in messages.
//
// Strings are UTF-8. The database orders strings by UTF-16 code unit, which differs from byte
// order only between characters U+E000..U+FFFF and those above U+FFFF; `compareOrdinal`
// follows the database so that a geohash range means the same thing on both sides.
//
// Threading: pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace glimora {

// Negative, zero or positive as `a` sorts before, with or after `b` by UTF-16 code unit.
// Invalid UTF-8 bytes sort as themselves.
int compareOrdinal(std::string_view a, std::string_view b);

// The 32-bit wrap-around polynomial hash s[0]*31^(n-1) + ... + s[n-1] over the UTF-16 code
// units of `s` (the empty string hashes to 0). Invalid UTF-8 bytes count as one unit each.
std::int32_t stringHashCode(std::string_view s);

// The shortest decimal text that reads back as the same double ("28.6", "0", "-0", "1e-07");
// "NaN", "Infinity" and "-Infinity" for the non-finite values.
std::string numberText(double value);

}  // namespace glimora
