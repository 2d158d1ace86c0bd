/*
 * Checks, compares, hashes and prints a position. Both constructors end in the same range check,
 * the two-argument one by delegating with no content. equals and hashCode both work from the exact
 * bits of the coordinates, so equal positions have equal hashes; the content takes part in
 * neither.
 */
#include "backend/geo/GeoLocation.h"

#include <bit>
#include <stdexcept>
#include <utility>

#include "backend/geo/Constants.h"
#include "backend/geo/GeoText.h"
#include "platform/cloud/Json.h"

namespace glimora {
namespace {

std::uint32_t foldBits(double value) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  return static_cast<std::uint32_t>(bits ^ (bits >> 32));
}

}  // namespace

GeoLocation::GeoLocation(double latitude, double longitude)
    : GeoLocation(latitude, longitude, nullptr) {}

GeoLocation::GeoLocation(double latitude, double longitude,
                         std::shared_ptr<BaseLocationContent> content)
    : latitude(latitude), longitude(longitude), content(std::move(content)) {
  if (!coordinatesValid(latitude, longitude)) {
    throw std::invalid_argument("Not a valid geo location: " + numberText(latitude) + ", " +
                                numberText(longitude));
  }
}

bool GeoLocation::coordinatesValid(double latitude, double longitude) {
  return latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180;
}

int GeoLocation::compare(double d1, double d2) {
  if (d1 < d2) return -1;
  if (d1 > d2) return 1;
  // -0.0 has only the sign bit set and so reads as the smallest 64-bit integer, which puts it
  // below 0.0.
  auto bits1 = std::bit_cast<std::int64_t>(d1);
  auto bits2 = std::bit_cast<std::int64_t>(d2);
  return bits1 == bits2 ? 0 : (bits1 < bits2 ? -1 : 1);
}

Json GeoLocation::toMap() const {
  return Json::object(
      {{Constants::KEY_LOCATION, {{Constants::KEY_LAT, latitude}, {Constants::KEY_LON, longitude}}},
       {Constants::KEY_CONTENT, content ? content->toMap() : Json()}});
}

bool GeoLocation::equals(const GeoLocation& o) const {
  if (this == &o) return true;
  return compare(o.latitude, latitude) == 0 && compare(o.longitude, longitude) == 0;
}

std::int32_t GeoLocation::hashCode() const {
  std::uint32_t result = foldBits(latitude);
  result = 31 * result + foldBits(longitude);
  return static_cast<std::int32_t>(result);
}

std::string GeoLocation::toString() const {
  return "GeoLocation(" + numberText(latitude) + ", " + numberText(longitude) + ")";
}

}  // namespace glimora
