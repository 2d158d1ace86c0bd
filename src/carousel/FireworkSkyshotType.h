// One sky-shot variety (name, number within its family, icon and preview video paths, family)
// and the built-in table of the ten single shots, the ten multi shots and the three USA
// specials. Each family looks up its own varieties: a USA special is never taken for the
// single shot of the same number.
//
// Two records are equal when their Id and family are; the hash is the Id's; records order by
// Id. The table is built on first use and never changes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "play/FireworkType.h"

namespace glimora {

class FireworkSkyshotType {
 public:
  FireworkSkyshotType(std::string name, std::int16_t id, std::string iconPath,
                      glimora::FireworkType type, std::string videoPath);

  std::string Name;
  std::int16_t Id = 0;
  std::string IconPath;
  std::string VideoPath;
  glimora::FireworkType FireworkType = glimora::FireworkType::SingleShotSkyRocket;

  bool operator==(const FireworkSkyshotType& o) const {
    return Id == o.Id && FireworkType == o.FireworkType;
  }
  bool operator<(const FireworkSkyshotType& o) const { return Id < o.Id; }
  std::size_t hashCode() const { return std::hash<std::int16_t>{}(Id); }

  using Map = std::map<std::int16_t, FireworkSkyshotType>;
  static const Map& SKY_SHOTS_MAP();
  static const Map& MULTI_SHOTS_MAP();
  static const Map& US_SHOTS_MAP();

  static const FireworkSkyshotType skyRocket3, skyRocket7, skyRocket10, skyRocket2, skyRocket4,
      skyRocketVioletHint, skyRocket5, skyRocket6, skyRocket8, skyRocket9;
  static const FireworkSkyshotType rainbow, gold, crossover, minion, osier, violet, redPion, pion,
      bees, palm;
  static const FireworkSkyshotType usStarsAndStripes, usLibertyTorch, usGoldenEagle;

  static const Map& GetMapOfSkyShotType(glimora::FireworkType type);
  // Empty for an id the family's map does not hold.
  static std::optional<FireworkSkyshotType> GetSkyShot(glimora::FireworkType type, int id);
  static std::vector<FireworkSkyshotType> GetAllRocketOfType(glimora::FireworkType type);
};

}  // namespace glimora

template <>
struct std::hash<glimora::FireworkSkyshotType> {
  std::size_t operator()(const glimora::FireworkSkyshotType& t) const { return t.hashCode(); }
};
