#include "backend/geo/BaseGeoLocationParser.h"

#include <stdexcept>
#include <string>

#include "backend/geo/Constants.h"
#include "platform/cloud/Json.h"

namespace glimora {

GeoLocation BaseGeoLocationParser::parse(const cloud::DataSnapshot& snapshot) {
  cloud::DataSnapshot location = snapshot.child(Constants::KEY_LOCATION);
  Json latitude = location.child(Constants::KEY_LAT).value();
  Json longitude = location.child(Constants::KEY_LON).value();
  if (!latitude.is_number() || !longitude.is_number()) {
    throw std::invalid_argument("GeoFire data has invalid format: " + snapshot.getRawJsonValue());
  }
  return GeoLocation(latitude.get<double>(), longitude.get<double>(), parseContent(snapshot));
}

std::shared_ptr<BaseLocationContent> BaseGeoLocationParser::parseContent(
    const cloud::DataSnapshot&) {
  return nullptr;
}

}  // namespace glimora
