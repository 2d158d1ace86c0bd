// Names of the firework kinds, families and decoration kinds, and the item record rules.
#include <algorithm>
#include <array>
#include <cctype>

#include "play/ARFireworksType.h"
#include "play/DecorType.h"
#include "play/FireworkType.h"
#include "play/ItemData.h"
#include "play/SnapItemData.h"

namespace glimora {
namespace {

// Each table is indexed by the enumerator's numeric value, so the order here must follow the
// enumeration: RocketSingle is 4 and its name stands at index 4. Renaming an entry also changes
// what the parse function accepts.
constexpr std::array<std::string_view, 9> KIND_NAMES = {"Anar",
                                                        "Bomb",
                                                        "Chakri",
                                                        "Phooljhadi",
                                                        "RocketSingle",
                                                        "RocketMultiple",
                                                        "RocketDiwaliSpecial",
                                                        "Rangoli",
                                                        "Lanterns"};
constexpr std::array<std::string_view, 5> FAMILY_NAMES = {
    "GroundRocket", "SingleShotSkyRocket", "MultiShotSkyRocket", "UsSkyRocket", "FireShow"};
constexpr std::array<std::string_view, 4> DECOR_NAMES = {"Rangoli", "Diya", "SingleCandle",
                                                         "MultipleCandle"};
constexpr std::array<std::string_view, 3> PLACEMENT_NAMES = {"Ground", "Air", "GroundToAir"};

// N is deduced from the table, so the bounds check follows its size. The negative test comes
// before the cast to size_t, which would turn -1 into a huge index. A value outside the table
// comes back as digits: 4 with DECOR_NAMES gives "4".
template <std::size_t N>
std::string nameOf(const std::array<std::string_view, N>& names, std::int32_t value) {
  if (value >= 0 && static_cast<std::size_t>(value) < N) {
    return std::string(names[static_cast<std::size_t>(value)]);
  }
  return std::to_string(value);
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values other than EOF, which a plain char can
           // hold, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string toString(ARFireworksType type) {
  return nameOf(KIND_NAMES, static_cast<std::int32_t>(type));
}

std::optional<ARFireworksType> parseARFireworksType(std::string_view name) {
  for (std::size_t i = 0; i < KIND_NAMES.size(); ++i) {
    if (KIND_NAMES[i] == name) return static_cast<ARFireworksType>(i);
  }
  return std::nullopt;
}

std::string toString(FireworkType type) {
  return nameOf(FAMILY_NAMES, static_cast<std::int32_t>(type));
}

// Unlike parseARFireworksType, this ignores case: "fireshow" gives the value 4, while "anar" is no
// match there.
std::optional<FireworkType> parseFireworkType(std::string_view name) {
  for (std::size_t i = 0; i < FAMILY_NAMES.size(); ++i) {
    if (equalsIgnoreCase(FAMILY_NAMES[i], name)) return static_cast<FireworkType>(i);
  }
  return std::nullopt;
}

std::string toString(DecorType type) {
  return nameOf(DECOR_NAMES, static_cast<std::int32_t>(type));
}

std::string toString(ItemData::Placement placement) {
  return nameOf(PLACEMENT_NAMES, static_cast<std::int32_t>(placement));
}

bool SnapItemData::isUnlockedAt(const engine::LocalDateTime& now) const {
  // A date that yields no midnight leaves the item locked; at exactly midnight it is already
  // unlocked.
  auto midnight = engine::LocalDateTime::midnight(date.x, date.y, date.z);
  return midnight && *midnight <= now;
}

// Trims the ends and lowercases but keeps inner spaces, so " Sky Shot " gives "sky
// shot_has_purchased_once". Changing these steps would change the key under which a purchase is
// looked up.
std::string oneTimeCostKey(const std::string& itemName) {
  auto isBlank = [](unsigned char c) { return std::isspace(c) != 0; };
  auto begin = std::find_if_not(itemName.begin(), itemName.end(), isBlank);
  auto end = std::find_if_not(itemName.rbegin(), itemName.rend(), isBlank).base();
  // For an empty or all-blank name begin is not before end, and the key is the suffix alone.
  std::string key = begin < end ? std::string(begin, end) : std::string();
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return key + "_has_purchased_once";
}

std::string SnapItemData::oneTimeCostKey() const {
  // The qualifier is needed because the member of the same name hides the free function.
  return glimora::oneTimeCostKey(name);
}

}  // namespace glimora
