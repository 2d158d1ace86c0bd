// The effigy index of the regional database, fireworks_geo_fire_ravana/<cell>: a live query of
// 300 m around the player whose entering entries are handed to `ravanaKeyListener`, until the
// game scene controller closes it for new entries. A query error is logged and the effigy is
// requested again.
//
// Entries come from other players: an entry whose key is not a plain key or whose position is
// not finite and in range is skipped. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backend/geo/GeoFire.h"
#include "backend/geo/GeoLocation.h"
#include "backend/geo/GeoQuery.h"
#include "platform/cloud/DatabaseReference.h"

namespace glimora {

class RavanaRepository {
 public:
  static constexpr double QUERY_RADIUS_RAVANA_IN_KM = 0.3;

  // Opens the database at "user_geo_database" over the cell "user_geohash". `stopped` says
  // when entries are no longer wanted; `retry` requests the effigy again after an error.
  RavanaRepository(std::function<bool()> stopped, std::function<void()> retry);
  ~RavanaRepository();
  RavanaRepository(const RavanaRepository&) = delete;
  RavanaRepository& operator=(const RavanaRepository&) = delete;

  void createGeoQueryForRavana(double lat, double lng);
  void onRavanKeyEntered(const std::string& key, const GeoLocation& location);
  void onGeoQueryError(const std::string& error);

  cloud::DatabaseReference mainDbReference;
  cloud::DatabaseReference ravanaDbRef;
  std::optional<GeoFire> ravandaGeoFireHelper;
  std::optional<GeoQuery> query;
  std::function<void(const GeoLocation&)> ravanaKeyListener;

 private:
  std::function<bool()> stopped_;
  std::function<void()> retry_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace glimora
