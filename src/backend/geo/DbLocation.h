// The stored form of one geo entry, as GeoFire writes it under the entry's key:
//
//   {"g": <geohash>, "l": {"0": <latitude>, "1": <longitude>}, "content": {"type": <int>}}
//
// "content" is present only when the entry has a content object. The database presents "l"
// to readers as the two-element array [latitude, longitude].
//
// Threading: a value type; `content` is shared with the caller.
#pragma once

#include <memory>
#include <string>

#include "platform/cloud/Json.h"

#include "backend/geo/BaseLocationContent.h"
#include "backend/geo/GeoLocation.h"

namespace glimora {

class DbLocation {
 public:
  // `geoHash` is the hash the entry is ranked by (GeoFire writes the location's hash at
  // GeoHash::DEFAULT_PRECISION); `content` may be null.
  DbLocation(std::string geoHash, GeoLocation location,
             std::shared_ptr<BaseLocationContent> content);

  // The entry map above, ready for a merge update of the key's child.
  Json toMap() const;

  std::string hash;
  GeoLocation location;
  std::shared_ptr<BaseLocationContent> content;
};

}  // namespace glimora
