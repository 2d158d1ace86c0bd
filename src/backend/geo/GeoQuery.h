// A live geo query: keeps track of the keys of a GeoFire store whose positions lie within a
// circle, and tells its listeners when a key enters the circle, moves inside it or leaves it.
//
// How: the circle becomes a few geohash ranges (GeoHashQuery::queriesAtLocation's, narrowed
// to the parts that can hold a position of the circle: CircleCover); each range is one
// database query ordering the store's children by "g" between the range's ends, with
// a child listener (entries arriving, changing, leaving the range; and when the range's first
// data has arrived). Every key seen in the ranges is recorded with its position
// and whether it was inside the circle; a report is compared with the record:
//   - entered: the key is inside now and was not recorded, or recorded outside;
//   - moved: the key is inside, was inside, and its position changed;
//   - exited: the key was inside and is now outside, or its entry left the ranges for good
//     (deleted, or moved away: a removal is checked by reading the key once more, since an
//     entry moving between two ranges of the same query leaves one and arrives in the other).
// A key exactly on the circle is inside. Ready is announced once per query object, when the
// first data of every range has arrived.
//
// Moving or resizing the circle keeps the range queries still needed (their data is not read
// again), drops the others, re-evaluates every recorded key against the new circle (entered,
// moved or exited as above) and then forgets, without an event, the keys no range covers.
//
// Ownership: the query owns its database listeners; destroying it (or `reset`) detaches them,
// and nothing is delivered afterwards, not even the rest of a batch being delivered when a
// listener destroys the query. Movable, not copyable; a moved-from query may only be destroyed
// or assigned to. Listeners are called synchronously from the query's database callbacks and
// from the calls that re-evaluate keys (`setCenter`, `setRadius`, `setLocation`,
// `initializeListeners`); they may call back into the query. A listener sees the key it is
// told about already recorded where it is now.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "backend/geo/GeoLocation.h"
#include "backend/geo/LocationInfo.h"
#include "platform/cloud/DataSnapshot.h"
#include "platform/engine/Event.h"

namespace glimora {

class GeoFire;

class GeoQuery {
 public:
  using LocationInfo = glimora::LocationInfo;

  // The listener slots. Each is a multicast list: add handlers with `subscribe` (or `connect`
  // for a handler that goes away with its Connection) on the slot, or replace the whole slot.
  using GeoQueryReadyListeners = engine::Event<>;
  // Errors of the range queries are logged, not raised: this slot is never called.
  using GeoQueryErrorListeners = engine::Event<const std::string&>;
  using KeyEnteredListeners = engine::Event<const std::string&, const GeoLocation&>;
  using KeyExitedListeners = engine::Event<const std::string&>;
  using KeyMovedListeners = engine::Event<const std::string&, const GeoLocation&>;

  // A query of `geoFire`'s store around `center` with `radius` kilometres; idle until
  // `initializeListeners`.
  // Throws std::invalid_argument "Not a valid query radius: <radius>" unless the radius is
  // finite and not negative (kilometres as given), and the range planning's error for a
  // radius too small to plan (below a nanometre).
  GeoQuery(const GeoFire& geoFire, const GeoLocation& center, double radius);
  ~GeoQuery();
  GeoQuery(GeoQuery&&) noexcept;
  GeoQuery& operator=(GeoQuery&&) noexcept;
  GeoQuery(const GeoQuery&) = delete;
  GeoQuery& operator=(const GeoQuery&) = delete;

  GeoQueryReadyListeners& geoQueryReadyListeners();
  void setGeoQueryReadyListeners(GeoQueryReadyListeners listeners);
  GeoQueryErrorListeners& geoQueryErrorListeners();
  void setGeoQueryErrorListeners(GeoQueryErrorListeners listeners);
  KeyEnteredListeners& keyEnteredListeners();
  void setKeyEnteredListeners(KeyEnteredListeners listeners);
  KeyExitedListeners& keyExitedListeners();
  void setKeyExitedListeners(KeyExitedListeners listeners);
  KeyMovedListeners& keyMovedListeners();
  void setKeyMovedListeners(KeyMovedListeners listeners);

  // The first call opens the range queries. A later call (listeners added since) replays an
  // entered event for every recorded key inside the circle, then calls the ready listeners if
  // ready was never announced and no range is still waiting for its first data.
  void initializeListeners();

  const GeoLocation& getCenter() const;
  // Kilometres.
  double getRadius() const;
  // Each of these moves or resizes the circle and, when any listener slot has a listener,
  // re-plans the ranges (opening them if the query was idle). On a radius error nothing
  // changes.
  void setCenter(const GeoLocation& center);
  void setRadius(double radius);
  void setLocation(const GeoLocation& center, double radius);

  // Detaches every range query and forgets every key and range; the next
  // `initializeListeners` starts afresh. Ready is not announced a second time.
  void reset();

  // The range queries' callbacks, public for stores that feed a query themselves. Moves and
  // cancellations change nothing.
  void onChildAdded(const cloud::DataSnapshot& snapshot);
  void onChildChanged(const cloud::DataSnapshot& snapshot);
  void onChildRemoved(const cloud::DataSnapshot& snapshot);
  void onChildMoved(const cloud::DataSnapshot& snapshot);
  void onCancelled(const std::string& error);

 private:
  struct State;
  // Shared with the database callbacks, which hold it weakly and keep it alive only while
  // they run.
  std::shared_ptr<State> state;
};

}  // namespace glimora
