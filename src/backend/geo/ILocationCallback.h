// The receiver of GeoFire::getLocation: told the position of one key each time it is read or
// changes.
//
// Threading: called on the main thread.
#pragma once

#include <optional>
#include <string>

#include "backend/geo/GeoLocation.h"

namespace glimora {

class ILocationCallback {
 public:
  virtual ~ILocationCallback() = default;

  // `location` is empty when the key has no entry (never written, or removed).
  virtual void onLocationResult(const std::string& key,
                                const std::optional<GeoLocation>& location) = 0;
  // The entry could not be read: a database refusal, or a value that is not a geo entry
  // ("GeoFire data has invalid format: <value>").
  virtual void onCancelled(const std::string& error) = 0;
};

}  // namespace glimora
