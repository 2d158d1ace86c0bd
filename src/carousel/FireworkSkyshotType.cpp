/*
 * Defines the built-in sky-shot records and answers lookups by family and id. The records are
 * namespace-level constants built at program start; each family's map copies its own on the first
 * request and is then shared by reference. Single lookups and sorted family lists both pick their
 * map through the same family switch, and hand out copies the caller may change freely. A new
 * variety needs both its record and an entry in its family's map list, or lookups will not find
 * it.
 */
#include "carousel/FireworkSkyshotType.h"

#include <algorithm>
#include <utility>

namespace glimora {

using FT = FireworkType;

FireworkSkyshotType::FireworkSkyshotType(std::string name, std::int16_t id, std::string iconPath,
                                         glimora::FireworkType type, std::string videoPath)
    : Name(std::move(name)),
      Id(id),
      IconPath(std::move(iconPath)),
      VideoPath(std::move(videoPath)),
      FireworkType(type) {}

// Adjacent string literals join, so `file` must be a literal: "skyshot_07" gives
// "Images/SingleSkyShot/skyshot_07" and "Videos/SingleShot/skyshot_07".
#define SINGLE(var, name, id, file)                                                            \
  const FireworkSkyshotType FireworkSkyshotType::var {                                         \
    name, id, "Images/SingleSkyShot/" file, FT::SingleShotSkyRocket, "Videos/SingleShot/" file \
  }
#define MULTI(var, name, id, file)                                                            \
  const FireworkSkyshotType FireworkSkyshotType::var {                                        \
    name, id, "Images/MultiFireworks/" file, FT::MultiShotSkyRocket, "Videos/MultiShot/" file \
  }

// Lookups go by the id, not by the digits in the variable's name: skyRocket3 has id 0.
SINGLE(skyRocket3, "Double Trouble", 0, "skyshot_07");
SINGLE(skyRocket7, "Scarlet Burst", 1, "skyshot_14");
SINGLE(skyRocket10, "Christmas Invasion", 2, "skyshot_27");
SINGLE(skyRocket2, "Sparkling Red", 3, "skyshot_red");
SINGLE(skyRocket4, "Solar Flare", 4, "skyshot_09");
SINGLE(skyRocketVioletHint, "Violet Hint", 5, "skyshot_05");
SINGLE(skyRocket5, "Star Explosion", 6, "skyshot_12");
SINGLE(skyRocket6, "Meteor Shower", 7, "skyshot_13");
SINGLE(skyRocket8, "High Five", 8, "skyshot_16");
SINGLE(skyRocket9, "Glittering Olive", 9, "skyshot_22");
// Ids restart at 0 in each family, so an id identifies a record only together with its family.
MULTI(rainbow, "Butterfly Effect", 0, "Rainbow");
MULTI(gold, "Blazing Yellow", 1, "Gold");
MULTI(crossover, "Star Collision", 2, "Crossover");
MULTI(minion, "Eternal Thunderclap", 3, "Minion");
MULTI(osier, "Asteroid Display", 4, "Osier");
MULTI(violet, "Purple Rain", 5, "Violet");
MULTI(redPion, "Ruby Flare", 6, "RedPion");
MULTI(pion, "Bursting Green", 7, "Pion");
MULTI(bees, "Golden Brigade", 8, "Bees");
MULTI(palm, "Palm Spectre", 9, "Palm");
#define US(var, name, id, file)                                                  \
  const FireworkSkyshotType FireworkSkyshotType::var {                           \
    name, id, "Images/UsFireworks/" file, FT::UsSkyRocket, "Videos/UsShot/" file \
  }
US(usStarsAndStripes, "Stars and Stripes", 0, "us_stripes");
US(usLibertyTorch, "Liberty Torch", 1, "us_torch");
US(usGoldenEagle, "Golden Eagle", 2, "us_eagle");

#undef SINGLE
#undef MULTI
#undef US

namespace {
FireworkSkyshotType::Map mapOf(std::initializer_list<const FireworkSkyshotType*> records) {
  FireworkSkyshotType::Map m;
  for (const auto* r : records)
    m.emplace(r->Id, *r);
  return m;
}
}  // namespace

const FireworkSkyshotType::Map& FireworkSkyshotType::SKY_SHOTS_MAP() {
  // The map holds copies, so the first call must come after the records above have been
  // constructed.
  static const Map m =
      mapOf({&skyRocket3, &skyRocket7, &skyRocket10, &skyRocket2, &skyRocket4, &skyRocketVioletHint,
             &skyRocket5, &skyRocket6, &skyRocket8, &skyRocket9});
  return m;
}

const FireworkSkyshotType::Map& FireworkSkyshotType::MULTI_SHOTS_MAP() {
  static const Map m =
      mapOf({&rainbow, &gold, &crossover, &minion, &osier, &violet, &redPion, &pion, &bees, &palm});
  return m;
}

const FireworkSkyshotType::Map& FireworkSkyshotType::US_SHOTS_MAP() {
  static const Map m = mapOf({&usStarsAndStripes, &usLibertyTorch, &usGoldenEagle});
  return m;
}

const FireworkSkyshotType::Map& FireworkSkyshotType::GetMapOfSkyShotType(
    glimora::FireworkType type) {
  if (type == FT::MultiShotSkyRocket) return MULTI_SHOTS_MAP();
  if (type == FT::UsSkyRocket) return US_SHOTS_MAP();
  // Any other family falls back to the single shots.
  return SKY_SHOTS_MAP();
}

std::optional<FireworkSkyshotType> FireworkSkyshotType::GetSkyShot(glimora::FireworkType type,
                                                                   int id) {
  const Map& m = GetMapOfSkyShotType(type);
  auto it = m.find(static_cast<std::int16_t>(id));
  // The range test rejects ids that the narrowing cast wraps onto a real key: 65536 becomes 0 and
  // would otherwise return "Double Trouble".
  if (id < INT16_MIN || id > INT16_MAX || it == m.end()) return std::nullopt;
  return it->second;
}

std::vector<FireworkSkyshotType> FireworkSkyshotType::GetAllRocketOfType(
    glimora::FireworkType type) {
  std::vector<FireworkSkyshotType> out;
  for (const auto& [id, r] : GetMapOfSkyShotType(type))
    if (r.FireworkType == type) out.push_back(r);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace glimora
