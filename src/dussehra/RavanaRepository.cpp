/*
 * Watches the effigy index of the player's cell and passes on positions that come into range. The
 * constructor opens the database and builds the index helper; `createGeoQueryForRavana` then
 * starts the live query, and does nothing if that setup failed. Entering keys go through a stop
 * check and a validity check before `ravanaKeyListener` gets the position. Errors reported by the
 * query go to the retry callback.
 */
#include "dussehra/RavanaRepository.h"

#include <cmath>
#include <stdexcept>

#include "backend/DataBaseUtils.h"
#include "backend/GeoFireController.h"
#include "dussehra/RavanaData.h"
#include "platform/cloud/Database.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefs.h"

namespace glimora {
namespace {
void log(const std::string& line) {
  engine::Log::line(line);
}
}  // namespace

RavanaRepository::RavanaRepository(std::function<bool()> stopped, std::function<void()> retry)
    : stopped_(std::move(stopped)), retry_(std::move(retry)) {
  const std::string address =
      engine::Prefs::getString(DataBaseUtils::PREF_USER_GEO_DB, DataBaseUtils::NOT_FOUND);
  const std::string cell =
      engine::Prefs::getString(DataBaseUtils::PREF_USER_GEOHASH, DataBaseUtils::UNKNOWN_GEOHASH);
  auto db = cloud::Database::getInstance(address);
  if (!db) {
    log("RavanaRepository: the database \"" + address + "\" cannot be opened: " + db.message());
    return;
  }
  // The cell becomes part of a path, so it must be a single plain key; a "/" in it would point at
  // a different node.
  if (!RavanaData::isValidId(cell)) {
    log("RavanaRepository: the cell \"" + cell + "\" is not a key");
    return;
  }
  mainDbReference = (*db)->rootReference();
  ravanaDbRef =
      mainDbReference.child(std::string(GeoFireController::INDEX_RAVANA_LOCATION) + "/" + cell);
  // Set last, so a filled helper means that the address and the cell were both accepted.
  ravandaGeoFireHelper.emplace(ravanaDbRef);
}

RavanaRepository::~RavanaRepository() {
  *alive_ = false;
}

void RavanaRepository::createGeoQueryForRavana(double lat, double lng) {
  if (!ravandaGeoFireHelper) return;
  try {
    // Replaces any earlier query. If the centre or radius is refused, `query` is left empty and no
    // listener is added.
    query.emplace(*ravandaGeoFireHelper, GeoLocation(lat, lng), QUERY_RADIUS_RAVANA_IN_KM);
  } catch (const std::invalid_argument& e) {
    log(std::string("FAILED GEO QUERY RETRY: ") + e.what());
    return;
  }
  // Listeners hold a weak reference to the repository's life token and do nothing once it has
  // expired. `alive_` is the last member declared, so it is destroyed first, before `query` and
  // the callbacks.
  std::weak_ptr<bool> alive = alive_;
  query->geoQueryReadyListeners().subscribe([alive] {
    if (!alive.expired()) log("Ravana geo query ready.");
  });
  query->geoQueryErrorListeners().subscribe([this, alive](const std::string& e) {
    if (!alive.expired()) onGeoQueryError(e);
  });
  query->keyEnteredListeners().subscribe([this, alive](const std::string& k, const GeoLocation& l) {
    if (!alive.expired()) onRavanKeyEntered(k, l);
  });
  query->keyExitedListeners().subscribe([alive](const std::string& k) {
    if (!alive.expired()) log("Ravana key exited: " + k);
  });
  query->keyMovedListeners().subscribe([alive](const std::string& k, const GeoLocation& l) {
    if (!alive.expired()) log("Ravana key moved: " + k + " :: " + l.toString());
  });
  // Comes after all subscriptions, so that no early event is missed.
  query->initializeListeners();
}

void RavanaRepository::onRavanKeyEntered(const std::string& key, const GeoLocation& location) {
  // Asked for each entry, so the caller can stop taking effigies while the query keeps running.
  if (stopped_ && stopped_()) return;
  if (!RavanaData::isValidId(key) || !std::isfinite(location.latitude) ||
      !std::isfinite(location.longitude) ||
      !GeoLocation::coordinatesValid(location.latitude, location.longitude)) {
    // The key is cut to 80 characters to keep an oversized one from flooding the log.
    log("RavanaRepository: skipped the effigy entry \"" + key.substr(0, 80) +
        "\" (not a key and a position)");
    return;
  }
  if (ravanaKeyListener) ravanaKeyListener(location);
}

void RavanaRepository::onGeoQueryError(const std::string& error) {
  log("FAILED GEO QUERY RETRY: " + error);
  if (retry_) retry_();
}

}  // namespace glimora
