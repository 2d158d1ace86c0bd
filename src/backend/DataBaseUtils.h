// The choice of the player's regional database.
//
// Player data is spread over regional instances of the cloud database. The default database
// (setting "database_url") maps each 4-character geohash cell to the address of its region:
// db_map/<cell>/<any>/{"db": address}. The first choice is kept in the preferences store
// ("user_geo_database") and used on every later start without a lookup, even after the player
// has moved; the cell used for it is kept as "user_geohash", which the chat, shared-rocket and
// effigy indexes partition their data by.
//
// With the location service off (setting "enableLocationService", default true) the default
// database is chosen without a lookup. Once a database is settled, the coin ledger and the
// chat store are bound to it if somebody is signed in (otherwise sign-in binds them), the
// mapping analytics events are logged and `isRegionDBFind` becomes true.
//
// Class-wide state, reset with engine::Statics. Main thread only; the lookup completes on the
// main thread in a later frame.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/cloud/DatabaseReference.h"

namespace glimora {

class DataBaseUtils {
 public:
  // Preferences-store keys and the values readers use when they are absent.
  static constexpr const char* PREF_USER_GEO_DB = "user_geo_database";
  static constexpr const char* PREF_USER_GEOHASH = "user_geohash";
  static constexpr const char* NOT_FOUND = "NOT_FOUND";
  static constexpr const char* UNKNOWN_GEOHASH = "unknown_geohash";
  static constexpr int CELL_PRECISION = 4;
  // The setting that switches the position lookup on and off.
  static constexpr const char* SETTING_LOCATION_SERVICE = "enableLocationService";

  // True once a database has been chosen; it never goes back to false within a run.
  static bool isRegionDBFind;
  // Scene seconds (engine::Time) when the home screen asked for the database; it sets this
  // just before calling getDatabaseByGeoHash, which sets it itself when nobody did. The
  // mapping response time is measured from here.
  static std::optional<double> mappingRequestTime;
  // Told when the lookup's read fails (the database is then not settled; asking again may
  // succeed). Set by the home screen.
  static std::function<void(const std::string& message)> onLookupFailed;

  // Chooses the database for the position (`lat`, `lng`) and returns the root of the one it
  // settles on now: the default database while a lookup is still running or when the default
  // database cannot be opened (an invalid reference then, and the reason is logged).
  // Invalid coordinates are logged and settle on the default database for this run only
  // (nothing is stored, so the next start looks up again).
  static cloud::DatabaseReference getDatabaseByGeoHash(double lat, double lng);

  // The `precision`-character geohash of a position, exactly as GeoHash computes it.
  // Throws std::invalid_argument "Not valid location coordinates: [%f, %f]" (as written) for
  // invalid coordinates, and GeoHash's messages for a precision outside 1..22.
  static std::string getGeoHash(double latitude, double longitude, int precision);

  // Whether the location service is on (the setting; a malformed value is logged and reads as
  // on).
  static bool locationServiceEnabled();

  // A clean slate: not found, no request time, nobody told of failed lookups.
  static void reset();
};

}  // namespace glimora
