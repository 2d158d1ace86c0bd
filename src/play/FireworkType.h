// The sky-shot family of a rocket. Launchers keep one table of rocket templates per family,
// and a shared firework record stores the family by name (read back ignoring letter case).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glimora {

enum class FireworkType : std::int32_t {
  GroundRocket = 0,
  SingleShotSkyRocket = 1,
  MultiShotSkyRocket = 2,
  UsSkyRocket = 3,
  FireShow = 4,
};

std::string toString(FireworkType type);
// Matches the names ignoring letter case; nullopt for anything else.
std::optional<FireworkType> parseFireworkType(std::string_view name);

}  // namespace glimora
