// Turns a stored geo entry (see DbLocation) into a GeoLocation. Stores whose entries carry a
// richer content derive from it and override `parseContent`; GeoFire uses one parser for every
// store (GeoFire::locationParser).
//
// Threading: main thread, like the snapshots it reads.
#pragma once

#include <memory>

#include "backend/geo/BaseLocationContent.h"
#include "backend/geo/GeoLocation.h"
#include "platform/cloud/DataSnapshot.h"

namespace glimora {

class BaseGeoLocationParser {
 public:
  virtual ~BaseGeoLocationParser() = default;

  // The position under "l" ("0" latitude, "1" longitude), with the content of `parseContent`.
  // GeoFire calls it only for entries whose "l" holds two numbers in range.
  // Throws std::invalid_argument "GeoFire data has invalid format: <value>" when "l" does not
  // hold two numbers, and the GeoLocation error when they are out of range.
  virtual GeoLocation parse(const cloud::DataSnapshot& snapshot);

  // The entry's content, or null. This parser reads none: plain entries carry no content
  // worth a type.
  virtual std::shared_ptr<BaseLocationContent> parseContent(const cloud::DataSnapshot& snapshot);
};

}  // namespace glimora
