// The kinds of firework a player can pick in the carousel. The names double as text: a lit
// firework is reported to analytics under its kind's name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glimora {

enum class ARFireworksType : std::int32_t {
  Anar = 0,
  Bomb = 1,
  Chakri = 2,
  Phooljhadi = 3,
  RocketSingle = 4,
  RocketMultiple = 5,
  RocketDiwaliSpecial = 6,
  Rangoli = 7,
  Lanterns = 8,
};

// "Anar", "Bomb", ...; a value outside the enumeration gives its number as text.
std::string toString(ARFireworksType type);
// Exact names only; nullopt for anything else.
std::optional<ARFireworksType> parseARFireworksType(std::string_view name);

}  // namespace glimora
