/*
 * Converts a position's content type to its stored JSON form and back. ToString goes through the
 * virtual toMap, so derived kinds get their extra fields in the text too.
 */
#include "backend/geo/BaseLocationContent.h"
#include "platform/cloud/Json.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace glimora {

Json BaseLocationContent::toMap() const {
  return Json::object({{Constants::KEY_TYPE, type}});
}

std::string BaseLocationContent::ToString() const {
  return toMap().dump();
}

std::shared_ptr<BaseLocationContent> BaseLocationContent::fromMap(const Json& map) {
  // Always throws; the declared return type only lets callers write it as a return statement.
  auto refuse = [&map]() -> std::shared_ptr<BaseLocationContent> {
    throw std::invalid_argument("Not a valid location content: " + map.dump());
  };
  if (!map.is_object()) return refuse();
  auto found = map.find(Constants::KEY_TYPE);
  if (found == map.end()) return std::make_shared<BaseLocationContent>();
  // The database keeps every number as a double, so a whole-valued double is a valid type.
  if (!found->is_number()) return refuse();
  double value = found->get<double>();
  // The range is checked before the cast, as converting an out-of-range double to int is
  // undefined. 3.0 passes as 3, 2.5 fails the floor test, NaN fails the equality and infinity
  // fails the range.
  if (!(value == std::floor(value)) || value < std::numeric_limits<int>::min() ||
      value > std::numeric_limits<int>::max()) {
    return refuse();
  }
  return std::make_shared<BaseLocationContent>(static_cast<int>(value));
}

}  // namespace glimora
