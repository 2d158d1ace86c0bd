// A geo store: keyed positions under one node of the realtime database, each entry ranked by
// its geohash so that live geo queries (GeoQuery) can ask for the entries near a point with a
// few ordered range queries on "g".
//
// Layout: <store node>/<key> = {"g", "l", "content"} (see DbLocation). Range queries order the
// store's children by "g"; declare an index for "g" on the store node (the setting
// "database_indexes", e.g. {"fireworks_geo_fire/$cell": "g"}) or every range query scans the
// whole store.
//
// A GeoFire is a handle: copies refer to the same store and share what `getLocation` attached.
// Those listeners stay attached while any copy lives (including the copy each query keeps).
// Writes are issued without waiting for them; a refused write is logged.
//
// Main thread only, like the database client under it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backend/geo/BaseGeoLocationParser.h"
#include "backend/geo/BaseLocationContent.h"
#include "backend/geo/GeoLocation.h"
#include "backend/geo/GeoQuery.h"
#include "backend/geo/ILocationCallback.h"
#include "platform/cloud/DataSnapshot.h"
#include "platform/cloud/DatabaseReference.h"

namespace glimora {

class GeoFire {
 public:
  // Told that a write or removal finished: `error` is empty on success, else the reason.
  using CompletionListener =
      std::function<void(const std::string& key, const std::optional<std::string>& error)>;

  // The parser every store uses to read entries. Each construction (and `initialize`) installs
  // its own, a fresh BaseGeoLocationParser when none is given. Never null.
  static std::shared_ptr<BaseGeoLocationParser> locationParser;

  explicit GeoFire(cloud::DatabaseReference databaseReference);
  GeoFire(cloud::DatabaseReference databaseReference,
          std::shared_ptr<BaseGeoLocationParser> locationParser);

  // Points this store (and every copy of it) at `databaseReference` and installs the parser.
  // Queries already listening keep the ranges they opened.
  void initialize(cloud::DatabaseReference databaseReference,
                  std::shared_ptr<BaseGeoLocationParser> locationParser);

  const cloud::DatabaseReference& getDatabaseReference() const;

  // The child holding `key`'s entry.
  // Throws std::invalid_argument with the database's reason when `key` is empty, contains "/"
  // or is otherwise not a valid key.
  cloud::DatabaseReference getDatabaseRefForKey(const std::string& key) const;

  // Writes `key`'s entry at `location` (geohash at GeoHash::DEFAULT_PRECISION) as a merge, so
  // other children of the key survive; "content" is written only when `content` is given.
  // Throws std::invalid_argument "Null pointer." for an empty key, and the key error of
  // `getDatabaseRefForKey` for an invalid one.
  void setLocation(const std::string& key, const GeoLocation& location,
                   std::shared_ptr<BaseLocationContent> content = nullptr) const;
  // As above; `completionListener` is accepted for callers that pass one and is not called:
  // writers of positions never wait for them.
  void setLocation(const std::string& key, const GeoLocation& location,
                   const CompletionListener& completionListener,
                   std::shared_ptr<BaseLocationContent> content = nullptr) const;

  // Deletes `key`'s entry. With a listener, it is called (later frame) with the key and the
  // removal's error, none on success.
  // Throws std::invalid_argument "No Key" for an empty key, and the key error of
  // `getDatabaseRefForKey` for an invalid one.
  void removeLocation(const std::string& key) const;
  void removeLocation(const std::string& key, CompletionListener completionListener) const;

  // Reports `key`'s position to `callback` now (a later frame) and on every change, for as
  // long as this store lives: the position, none when there is no entry, or onCancelled for a
  // value that is not a geo entry or a refusal by the database.
  // Throws std::invalid_argument for a null callback, and the key error of
  // `getDatabaseRefForKey`.
  void getLocation(const std::string& key, std::shared_ptr<ILocationCallback> callback);

  // A new live query of this store: centre `center`, radius `radius` kilometres. It has no
  // listeners and does nothing until `initializeListeners`.
  // Throws what the GeoQuery constructor throws.
  GeoQuery queryAtLocation(const GeoLocation& center, double radius) const;

  // The position of an entry, through `locationParser`; none when "l" does not hold two
  // numbers within [-90, 90] and [-180, 180], or the parser refuses the entry (logged).
  static std::optional<GeoLocation> getLocationValue(const cloud::DataSnapshot& snapshot);

 private:
  struct State;
  std::shared_ptr<State> state;
};

}  // namespace glimora
