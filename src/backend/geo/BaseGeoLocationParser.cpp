/*
 * Reads latitude and longitude from a stored entry and combines them with whatever parseContent
 * returns, so a derived parser can add content without repeating the position handling.
 */
#include "backend/geo/BaseGeoLocationParser.h"

#include <stdexcept>
#include <string>

#include "backend/geo/Constants.h"
#include "platform/cloud/Json.h"

namespace glimora {

GeoLocation BaseGeoLocationParser::parse(const cloud::DataSnapshot& snapshot) {
  // The child paths are the same for every entry, so they are built on the first call only.
  static const std::string latitudePath =
      std::string(Constants::KEY_LOCATION) + "/" + std::string(Constants::KEY_LAT);
  static const std::string longitudePath =
      std::string(Constants::KEY_LOCATION) + "/" + std::string(Constants::KEY_LON);
  std::optional<double> latitude = snapshot.numberAt(latitudePath);
  std::optional<double> longitude = snapshot.numberAt(longitudePath);
  // One missing number rejects the entry, and the message carries its raw JSON.
  if (!latitude || !longitude) {
    throw std::invalid_argument("GeoFire data has invalid format: " + snapshot.getRawJsonValue());
  }
  return GeoLocation(*latitude, *longitude, parseContent(snapshot));
}

std::shared_ptr<BaseLocationContent> BaseGeoLocationParser::parseContent(
    const cloud::DataSnapshot&) {
  return nullptr;
}

}  // namespace glimora
