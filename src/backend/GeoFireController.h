// The shared-fireworks exchange: publishes the player's rockets (the record under
// events/<cell>/<user id>/<push key> and its burst position in the geo index
// fireworks_geo_fire/<cell>), runs the live 12 km query around the player, fetches the records
// of other players' rockets that enter it and hands them to `remoteFireworkAddedListener`. It
// also writes effigy positions into fireworks_geo_fire_ravana/<cell>.
//
// <cell> is the preference "user_geohash" ("unknown_geohash" when absent); the database is the
// one "user_geo_database" names. The first controller made is `Instance` until it is destroyed.
// Index keys and record paths come from other players: a key that is not "<user id>|<push key>"
// with two plain path segments is ignored. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/Firework.h"
#include "backend/geo/GeoFire.h"
#include "backend/geo/GeoLocation.h"
#include "backend/geo/GeoQuery.h"
#include "economy/User.h"
#include "platform/cloud/DatabaseReference.h"

namespace glimora {

class GeoFireController {
 public:
  static constexpr double QUERY_RADIUS_IN_KM = 12.0;
  static constexpr const char* INDEX_FIREWORK_DATA = "events";
  static constexpr const char* INDEX_FIREWORK_GEO_FIRE = "fireworks_geo_fire";
  static constexpr const char* INDEX_RAVANA_LOCATION = "fireworks_geo_fire_ravana";

  static inline GeoFireController* Instance = nullptr;

  GeoFireController();
  ~GeoFireController();
  GeoFireController(const GeoFireController&) = delete;
  GeoFireController& operator=(const GeoFireController&) = delete;

  void init();
  void createGeoQuery(double lat, double lng);
  // The query around the device's current position.
  void checkWithUpdatedLocation();
  void addFirework(Firework firework);
  void addLocationKeys_DYNAMIC_RAVAN_DATA_PLACED_BY_USER(const std::string& geoHashData);

  void onGeoQueryReady();
  void onGeoQueryError(const std::string& error);
  void onKeyEntered(const std::string& key, const GeoLocation& location);
  void onKeyExited(const std::string& key);
  void onKeyMoved(const std::string& key, const GeoLocation& location);
  void onFireworkReceivedFromDb(const Firework& firework);

  bool isSharedRocketEnabled = false;
  std::function<void(const Firework&)> remoteFireworkAddedListener;
  const std::function<void(const Firework&)>& RemoteFireworkAddedListener() const {
    return remoteFireworkAddedListener;
  }
  void RemoteFireworkAddedListener(std::function<void(const Firework&)> l) {
    remoteFireworkAddedListener = std::move(l);
  }

  std::optional<GeoQuery> query;
  User user;
  cloud::DatabaseReference mainDbReference;
  cloud::DatabaseReference geofireDbReference;
  cloud::DatabaseReference eventsDbReference;
  cloud::DatabaseReference ravanaDbRef;
  std::optional<GeoFire> geoFire;
  std::optional<GeoFire> ravandaGeoFireHelper;
  std::string cell;

 private:
  std::vector<GeoQuery> retired_;  // replaced queries, still attached
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace glimora
