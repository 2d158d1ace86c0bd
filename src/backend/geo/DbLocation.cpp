/*
 * Carries one geo entry from its parts to the map that gets written: the constructor moves its
 * arguments in without checking that the hash belongs to the location, and toMap writes both as
 * they stand.
 */
#include "backend/geo/DbLocation.h"

#include <utility>

#include "backend/geo/Constants.h"
#include "platform/cloud/Json.h"

namespace glimora {

DbLocation::DbLocation(std::string geoHash, GeoLocation location,
                       std::shared_ptr<BaseLocationContent> content)
    : hash(std::move(geoHash)), location(std::move(location)), content(std::move(content)) {}

Json DbLocation::toMap() const {
  Json map = Json::object();
  map[Constants::KEY_HASH] = hash;
  map[Constants::KEY_LOCATION] = Json::object(
      {{Constants::KEY_LON, location.longitude}, {Constants::KEY_LAT, location.latitude}});
  if (content) map[Constants::KEY_CONTENT] = content->toMap();
  return map;
}

}  // namespace glimora
