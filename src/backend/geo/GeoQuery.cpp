#include "backend/geo/GeoQuery.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backend/geo/CircleCover.h"
#include "backend/geo/Constants.h"
#include "backend/geo/DistanceBounds.h"
#include "backend/geo/GeoCell.h"
#include "backend/geo/GeoFire.h"
#include "backend/geo/GeoHash.h"
#include "backend/geo/GeoHashQuery.h"
#include "backend/geo/GeoText.h"
#include "platform/cloud/DatabaseReference.h"
#include "platform/cloud/ListenerRegistration.h"
#include "platform/engine/Log.h"

namespace glimora {
namespace {

constexpr double METERS_PER_KILOMETER = 1000.0;

// A circle's radius in metres and the ranges that cover it. Planned before anything changes, so
// that a refused radius leaves the query as it was.
struct Plan {
  double radius;
  std::set<GeoHashQuery> queries;
};

Plan planMetres(const GeoLocation& center, double metres) {
  return Plan{metres, CircleCover::ranges(center, metres)};
}

Plan planFor(const GeoLocation& center, double radiusKm) {
  double metres = radiusKm * METERS_PER_KILOMETER;
  if (!(radiusKm >= 0) || !std::isfinite(metres)) {
    throw std::invalid_argument("Not a valid query radius: " + numberText(radiusKm));
  }
  return planMetres(center, metres);
}

// An entry's stored "g": `ranked` when the snapshot comes from this query's own ranges, which
// order by it, so the query has already read it; otherwise read from the entry. Null when it
// is not text.
const std::string* storedHash(const cloud::DataSnapshot& snapshot, bool ranked) {
  if (ranked) {
    const rtdb::OrderValue& rank = snapshot.rankValue();
    return rank.rank == rtdb::OrderValue::String ? &rank.string : nullptr;
  }
  const rtdb::Node* node = snapshot.node().get();
  if (!node || !node->isObject()) return nullptr;
  for (const auto& [key, child] : node->children()) {
    if (key == Constants::KEY_HASH)
      return child->kind() == rtdb::Kind::String ? &child->asString() : nullptr;
  }
  return nullptr;
}

// How far a position may lie from the centre of its cell at the recorded precision (a cell of
// 10 characters is at most 1.2 m by 0.6 m), with room to spare.
constexpr double CELL_REACH_METRES = 2.0;
// Keys a query makes room for before its ranges first deliver.
constexpr std::size_t FIRST_KEYS = 512;

// One range of the plan: its database query and the child listener on it, which also tells
// when the range's first data has arrived.
struct RangeQuery {
  cloud::Query query;
  cloud::ListenerRegistration children;

  void detach() { children.remove(); }
};

}  // namespace

struct GeoQuery::State : std::enable_shared_from_this<GeoQuery::State> {
  State(GeoFire geoFire, GeoLocation center, double radius, double radiusKm)
      : geoFire(std::move(geoFire)),
        center(std::move(center)),
        radius(radius),
        radiusKm(radiusKm) {}

  // The circle moves or changes size: what is judged against it from now on.
  void setCircle(const GeoLocation& newCenter, double metres, double km) {
    center = newCenter;
    radius = metres;
    radiusKm = km;
    inCircle = DistanceBounds(center, radius);
    nearCell = DistanceBounds(center, radius + CELL_REACH_METRES);
  }

  GeoQueryReadyListeners mGeoQueryReadyListeners;
  GeoQueryErrorListeners mGeoQueryErrorListeners;
  KeyEnteredListeners mKeyEnteredListeners;
  KeyExitedListeners mKeyExitedListeners;
  KeyMovedListeners mKeyMovedListeners;

  GeoFire geoFire;
  std::map<GeoHashQuery, RangeQuery> firebaseQueries;
  std::set<GeoHashQuery> outstandingQueries;
  // What is known of each key seen in the ranges. Keys recorded outside the circle by their
  // stored cell alone keep the data that holds their exact position (`unread`): it is read
  // only when a new circle may take them in. Hashed: a first delivery records hundreds of
  // keys, and whatever tells listeners about several keys goes in key order (sortedKeys).
  struct Record {
    LocationInfo info;
    std::optional<cloud::DataSnapshot> unread;
  };
  std::unordered_map<std::string, Record> locationInfos;
  GeoLocation center;
  double radius;  // metres
  // As it was set, so that reading it back gives the same number.
  double radiusKm;
  // Within the radius; within it and a cell's reach (set with the circle).
  DistanceBounds inCircle{center, radius};
  DistanceBounds nearCell{center, radius + CELL_REACH_METRES};
  std::optional<std::set<GeoHashQuery>> queries;
  bool readyFired = false;
  // The owning GeoQuery is gone: whatever is still running finishes without telling anyone.
  bool closed = false;

  bool hasListeners() const {
    return !mGeoQueryReadyListeners.empty() || !mGeoQueryErrorListeners.empty() ||
           !mKeyEnteredListeners.empty() || !mKeyExitedListeners.empty() ||
           !mKeyMovedListeners.empty();
  }

  // Runs `fn` on the state if it is still in use when a database callback arrives.
  template <class Fn>
  static auto guarded(std::weak_ptr<State> weak, Fn fn) {
    return [weak = std::move(weak), fn = std::move(fn)](auto&&... args) {
      auto self = weak.lock();
      if (self && !self->closed) fn(*self, std::forward<decltype(args)>(args)...);
    };
  }

  void setupQueries(std::set<GeoHashQuery> planned) {
    std::set<GeoHashQuery> old = queries.value_or(std::set<GeoHashQuery>{});
    queries = planned;
    // A first delivery records a few hundred keys: room for them at once.
    if (locationInfos.empty()) locationInfos.reserve(FIRST_KEYS);

    for (auto it = firebaseQueries.begin(); it != firebaseQueries.end();) {
      if (planned.contains(it->first)) {
        ++it;
        continue;
      }
      it->second.detach();
      outstandingQueries.erase(it->first);
      it = firebaseQueries.erase(it);
    }

    for (const GeoHashQuery& range : planned) {
      if (old.contains(range)) continue;
      outstandingQueries.insert(range);
      openRange(range);
    }

    // Keys recorded under the old circle are judged against the new one before the keys no
    // range covers any longer are forgotten, so a key that left the circle is reported once.
    for (auto& [key, location] : sortedKeys([](const Record&) { return true; })) {
      if (closed) return;
      auto found = locationInfos.find(key);
      if (found == locationInfos.end()) continue;
      if (found->second.unread) {
        // Only its cell was looked at so far: it stays so while the new circle is well away
        // from the cell, else the new circle is judged by the exact position.
        if (outsideByCell(location)) continue;
        std::optional<GeoLocation> exact = GeoFire::getLocationValue(*found->second.unread);
        if (!exact) {
          locationInfos.erase(found);  // never reported: its data holds no position
          continue;
        }
        found->second.unread.reset();
        location = *exact;
      }
      updateLocationInfo(key, location);
    }
    std::erase_if(locationInfos, [this](const auto& entry) {
      return !geoHashQueriesContainGeoHash(entry.second.info.geoHash);
    });

    checkAndFireReady();
  }

  // The recorded keys that `keep` accepts and where they were recorded, in key order.
  template <class Keep>
  std::vector<std::pair<std::string, GeoLocation>> sortedKeys(Keep keep) const {
    std::vector<std::pair<std::string, GeoLocation>> out;
    for (const auto& [key, record] : locationInfos) {
      if (keep(record)) out.emplace_back(key, record.info.location);
    }
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
  }

  void openRange(const GeoHashQuery& range) {
    RangeQuery& slot = firebaseQueries[range];
    slot.query = geoFire.getDatabaseReference()
                     .orderByChild(Constants::KEY_HASH)
                     .startAt(range.getStartValue())
                     .endAt(range.getEndValue());
    auto weak = weak_from_this();
    std::string name = range.toString();
    cloud::ChildListener listener;
    listener.onAdded = guarded(weak, [](State& s, const cloud::DataSnapshot& child, const auto&) {
      s.childAdded(child, true);
    });
    listener.onChanged = guarded(weak, [](State& s, const cloud::DataSnapshot& child, const auto&) {
      s.childChanged(child, true);
    });
    listener.onRemoved =
        guarded(weak, [](State& s, const cloud::DataSnapshot& child) { s.childRemoved(child); });
    listener.onCancelled = [name](const std::string& message) {
      engine::Log::line("GeoQuery range " + name + " was refused: " + message);
    };
    listener.onReady = guarded(weak, [range](State& s) {
      s.outstandingQueries.erase(range);
      s.checkAndFireReady();
    });
    slot.children = slot.query.addChildListener(std::move(listener));
  }

  void checkAndFireReady() {
    if (readyFired || closed || !outstandingQueries.empty() || mGeoQueryReadyListeners.empty()) {
      return;
    }
    readyFired = true;
    mGeoQueryReadyListeners.raise();
  }

  bool geoHashQueriesContainGeoHash(const GeoHash& hash) const {
    if (!queries) return false;
    for (const GeoHashQuery& range : *queries) {
      if (range.containsGeoHash(hash)) return true;
    }
    return false;
  }

  // By value: listeners may change the records while they run. `cell`: the entry's stored
  // cell, whose hash is the location's when it holds it.
  void updateLocationInfo(std::string key, GeoLocation location,
                          const std::optional<GeoCell>& cell = std::nullopt) {
    auto found = locationInfos.find(key);
    bool isNew = found == locationInfos.end();
    bool changed = !isNew && !found->second.info.location.equals(location);
    bool wasIn = !isNew && found->second.info.inGeoQuery;
    bool isIn = inCircle.within(location);

    // Recorded before anyone is told, so a listener that looks at the query (replays it,
    // resets it) sees the key where it is now.
    Record record{cell && cell->holds(location)
                      ? LocationInfo(location, isIn, GeoHash(std::string(cell->hash)))
                      : LocationInfo(location, isIn),
                  std::nullopt};
    if (isNew) {
      locationInfos.emplace(key, std::move(record));
    } else {
      found->second = std::move(record);
    }

    if (closed) return;
    if (isIn && (isNew || !wasIn)) {
      mKeyEnteredListeners.raise(key, location);
    } else if (isIn && changed && !isNew) {
      mKeyMovedListeners.raise(key, location);
    } else if (wasIn && !isIn) {
      mKeyExitedListeners.raise(key);
    }
  }

  // `ranked`: the snapshot comes from one of the ranges (see storedHash).
  void childAdded(const cloud::DataSnapshot& snapshot, bool ranked) {
    // Most entries of the ranges lie well outside the circle, and their stored cell shows it:
    // their exact position is not read until a new circle may take them in.
    std::optional<GeoCell> cell = GeoCell::of(storedHash(snapshot, ranked));
    if (cell && outsideByCell(cell->center)) return recordOutside(snapshot, *cell);
    if (auto location = GeoFire::getLocationValue(snapshot)) {
      updateLocationInfo(snapshot.key(), *location, cell);
    }
  }

  // True when every position in the cell centred at `cell` lies outside the circle.
  bool outsideByCell(const GeoLocation& cell) const { return !nearCell.within(cell); }

  // As updateLocationInfo for a key outside the circle, recorded at its cell's centre (whose
  // hash is the cell's own).
  void recordOutside(const cloud::DataSnapshot& snapshot, const GeoCell& cell) {
    const std::string& key = snapshot.key();
    Record record{LocationInfo(cell.center, false, GeoHash(std::string(cell.hash))), snapshot};
    auto [found, isNew] = locationInfos.try_emplace(key, std::move(record));
    bool wasIn = !isNew && found->second.info.inGeoQuery;
    if (!isNew) found->second = std::move(record);
    if (closed) return;
    if (wasIn) mKeyExitedListeners.raise(std::string(key));
  }

  void childChanged(const cloud::DataSnapshot& snapshot, bool ranked) {
    childAdded(snapshot, ranked);
  }

  void childRemoved(const cloud::DataSnapshot& snapshot) {
    std::string key = snapshot.key();
    if (!locationInfos.contains(key)) return;
    // The entry left this range; it may only have moved to another range of this query, which
    // reports it there. Its current value tells the two apart.
    snapshot.reference().getValue(guarded(weak_from_this(),
                                          [key](State& s, const cloud::DataSnapshot& current) {
                                            s.afterRemoval(key, current);
                                          }),
                                  [key](const std::string& message) {
                                    engine::Log::line("GeoQuery could not re-read " + key +
                                                      " after it left a range: " + message);
                                  });
  }

  void afterRemoval(const std::string& key, const cloud::DataSnapshot& current) {
    std::optional<GeoLocation> location = GeoFire::getLocationValue(current);
    if (location && geoHashQueriesContainGeoHash(GeoHash(*location))) return;
    auto found = locationInfos.find(key);
    if (found == locationInfos.end()) return;
    bool wasIn = found->second.info.inGeoQuery;
    locationInfos.erase(found);
    if (wasIn) mKeyExitedListeners.raise(key);
  }

  void initializeListeners() {
    if (!queries) return setupQueries(planMetres(center, radius).queries);
    for (const auto& [key, location] :
         sortedKeys([](const Record& record) { return record.info.inGeoQuery; })) {
      if (closed) return;
      mKeyEnteredListeners.raise(key, location);
    }
    if (!closed && !readyFired && outstandingQueries.empty()) mGeoQueryReadyListeners.raise();
  }

  void detachAll() {
    for (auto& [range, slot] : firebaseQueries)
      slot.detach();
    firebaseQueries.clear();
  }

  void reset() {
    detachAll();
    outstandingQueries.clear();
    queries.reset();
    locationInfos.clear();
  }

  void close() {
    closed = true;
    detachAll();
  }
};

GeoQuery::GeoQuery(const GeoFire& geoFire, const GeoLocation& center, double radius) {
  Plan plan = planFor(center, radius);
  state = std::make_shared<State>(geoFire, center, plan.radius, radius);
}

GeoQuery::~GeoQuery() {
  if (state) state->close();
}

GeoQuery::GeoQuery(GeoQuery&& other) noexcept = default;

GeoQuery& GeoQuery::operator=(GeoQuery&& other) noexcept {
  if (this != &other) {
    if (state) state->close();
    state = std::move(other.state);
  }
  return *this;
}

GeoQuery::GeoQueryReadyListeners& GeoQuery::geoQueryReadyListeners() {
  return state->mGeoQueryReadyListeners;
}
void GeoQuery::setGeoQueryReadyListeners(GeoQueryReadyListeners listeners) {
  state->mGeoQueryReadyListeners = std::move(listeners);
}
GeoQuery::GeoQueryErrorListeners& GeoQuery::geoQueryErrorListeners() {
  return state->mGeoQueryErrorListeners;
}
void GeoQuery::setGeoQueryErrorListeners(GeoQueryErrorListeners listeners) {
  state->mGeoQueryErrorListeners = std::move(listeners);
}
GeoQuery::KeyEnteredListeners& GeoQuery::keyEnteredListeners() {
  return state->mKeyEnteredListeners;
}
void GeoQuery::setKeyEnteredListeners(KeyEnteredListeners listeners) {
  state->mKeyEnteredListeners = std::move(listeners);
}
GeoQuery::KeyExitedListeners& GeoQuery::keyExitedListeners() {
  return state->mKeyExitedListeners;
}
void GeoQuery::setKeyExitedListeners(KeyExitedListeners listeners) {
  state->mKeyExitedListeners = std::move(listeners);
}
GeoQuery::KeyMovedListeners& GeoQuery::keyMovedListeners() {
  return state->mKeyMovedListeners;
}
void GeoQuery::setKeyMovedListeners(KeyMovedListeners listeners) {
  state->mKeyMovedListeners = std::move(listeners);
}

void GeoQuery::initializeListeners() {
  state->initializeListeners();
}

const GeoLocation& GeoQuery::getCenter() const {
  return state->center;
}

double GeoQuery::getRadius() const {
  return state->radiusKm;
}

void GeoQuery::setCenter(const GeoLocation& center) {
  Plan plan = planMetres(center, state->radius);
  state->setCircle(center, state->radius, state->radiusKm);
  if (state->hasListeners()) state->setupQueries(std::move(plan.queries));
}

void GeoQuery::setRadius(double radius) {
  setLocation(state->center, radius);
}

void GeoQuery::setLocation(const GeoLocation& center, double radius) {
  Plan plan = planFor(center, radius);
  state->setCircle(center, plan.radius, radius);
  if (state->hasListeners()) state->setupQueries(std::move(plan.queries));
}

void GeoQuery::reset() {
  state->reset();
}

void GeoQuery::onChildAdded(const cloud::DataSnapshot& snapshot) {
  if (!state->closed) state->childAdded(snapshot, false);
}

void GeoQuery::onChildChanged(const cloud::DataSnapshot& snapshot) {
  if (!state->closed) state->childChanged(snapshot, false);
}

void GeoQuery::onChildRemoved(const cloud::DataSnapshot& snapshot) {
  if (!state->closed) state->childRemoved(snapshot);
}

void GeoQuery::onChildMoved(const cloud::DataSnapshot&) {}

void GeoQuery::onCancelled(const std::string& error) {
  engine::Log::line("GeoQuery was cancelled: " + error);
}

}  // namespace glimora
