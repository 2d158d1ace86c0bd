/*
 * Connects the player's rockets to the geo index in both directions. Outgoing, addFirework()
 * writes a record and then an index entry whose key names that record; incoming, an entry that
 * comes into range leads onKeyEntered() to split the key, read the record and pass it to the
 * listener. init() must have opened the database first: the two GeoFire helpers stay empty
 * otherwise, and the methods that need them return without doing anything. Database and query
 * callbacks can arrive after the controller is gone, so those that touch it first check a weak
 * pointer to `alive_`.
 */
#include "backend/GeoFireController.h"

#include <charconv>

#include "backend/DataBaseUtils.h"
#include "economy/UserRepo.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/Json.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Statics.h"
#include "platform/location/LocationProvider.h"

namespace glimora {
namespace {

// Clears only the pointer; the controller itself belongs to whoever made it.
engine::StaticsReset resetController{"GeoFireController",
                                     [] { GeoFireController::Instance = nullptr; }};

void log(const std::string& line) {
  engine::Log::line(line);
}

// One plain segment of a database path: nothing that could reach another node.
bool plainSegment(const std::string& s) {
  return cloud::Database::isValidKey(s);
}

}  // namespace

GeoFireController::GeoFireController() {
  init();
}

GeoFireController::~GeoFireController() {
  *alive_ = false;
  // A second controller can exist without being `Instance`, and its end must not unregister the
  // first.
  if (Instance == this) Instance = nullptr;
}

void GeoFireController::init() {
  if (!Instance) Instance = this;
  user = UserRepo::getUser();
  // Both preferences are read once, here. A region chosen later has no effect on this controller
  // until init() runs again.
  const std::string address =
      engine::Prefs::getString(DataBaseUtils::PREF_USER_GEO_DB, DataBaseUtils::NOT_FOUND);
  cell = engine::Prefs::getString(DataBaseUtils::PREF_USER_GEOHASH, DataBaseUtils::UNKNOWN_GEOHASH);
  auto db = cloud::Database::getInstance(address);
  // `user` and `cell` are already set at this point, but the references and helpers are not.
  if (!db) {
    log("GeoFireController: the database \"" + address + "\" cannot be opened: " + db.message());
    return;
  }
  mainDbReference = (*db)->rootReference();
  geofireDbReference = mainDbReference.child(std::string(INDEX_FIREWORK_GEO_FIRE) + "/" + cell);
  ravanaDbRef = mainDbReference.child(std::string(INDEX_RAVANA_LOCATION) + "/" + cell);
  // The user's id is part of this path, so push() in addFirework() creates records under the
  // player's own node. Other players' records are reached from mainDbReference instead.
  eventsDbReference =
      mainDbReference.child(std::string(INDEX_FIREWORK_DATA) + "/" + cell + "/" + user.id);
  geoFire.emplace(geofireDbReference);
  ravandaGeoFireHelper.emplace(ravanaDbRef);
}

void GeoFireController::createGeoQuery(double lat, double lng) {
  if (!geoFire) return;
  try {
    // Built in a local first: if the position is refused with an exception, the running query and
    // its listeners stay as they were.
    GeoQuery q(*geoFire, GeoLocation(lat, lng), QUERY_RADIUS_IN_KM);
    // An earlier query stays attached: its keys keep arriving as they did.
    if (query) retired_.push_back(std::move(*query));
    query.emplace(std::move(q));
  } catch (const std::invalid_argument& e) {
    log(std::string("Geo query error: ") + e.what());
    return;
  }
  // The controller holds the only shared pointer, so this one expires with it. Each listener
  // captures a raw `this` and must test for expiry before using it.
  std::weak_ptr<bool> alive = alive_;
  query->geoQueryReadyListeners().subscribe([this, alive] {
    if (!alive.expired()) onGeoQueryReady();
  });
  query->geoQueryErrorListeners().subscribe([this, alive](const std::string& e) {
    if (!alive.expired()) onGeoQueryError(e);
  });
  query->keyEnteredListeners().subscribe([this, alive](const std::string& k, const GeoLocation& l) {
    if (!alive.expired()) onKeyEntered(k, l);
  });
  query->keyExitedListeners().subscribe([this, alive](const std::string& k) {
    if (!alive.expired()) onKeyExited(k);
  });
  query->keyMovedListeners().subscribe([this, alive](const std::string& k, const GeoLocation& l) {
    if (!alive.expired()) onKeyMoved(k, l);
  });
  // Comes last, so that the listeners above are in place before the query starts to deliver.
  query->initializeListeners();
}

void GeoFireController::checkWithUpdatedLocation() {
  if (!location::LocationProvider::hasFix()) {
    log("GeoFireController: no location fix for the shared-fireworks query");
    return;
  }
  createGeoQuery(location::LocationProvider::latitude(), location::LocationProvider::longitude());
}

// Taken by value because the new push key is written into the record before it is saved; the
// caller's copy keeps its old key.
void GeoFireController::addFirework(Firework firework) {
  if (!geoFire) return;
  cloud::DatabaseReference child = eventsDbReference.push();
  firework.key = child.key();
  if (firework.key.empty() || !child.error().empty()) {
    log("Couldn't receive id from firebase for firework " + firework.ToString());
    return;
  }
  // Zero is the default of both fields and stands for "not set", so a single zero coordinate is
  // enough to refuse the rocket.
  if (firework.finalLat == 0.0 || firework.finalLng == 0.0) {
    log("Firework location unavailable " + firework.ToString());
    return;
  }
  if (!GeoLocation::coordinatesValid(firework.finalLat, firework.finalLng)) {
    log("Firework location unavailable " + firework.ToString());
    return;
  }
  // The record is sent before the index entry, because the entry is what makes other players read
  // the record.
  child.setRawJsonValue(firework.toJson(), Json(firework.createdAt), {}, [](const std::string& e) {
    log("the firework record was not saved: " + e);
  });
  // For user "u7" and push key "k1" the index key is "u7|k1", the form onKeyEntered() takes apart.
  geoFire->setLocation(user.id + "|" + firework.key,
                       GeoLocation(firework.finalLat, firework.finalLng));
}

void GeoFireController::onKeyEntered(const std::string& key, const GeoLocation&) {
  // A key that enters while sharing is off is dropped, not queued; turning the switch on later
  // does not bring it back.
  if (!isSharedRocketEnabled) return;
  // The split is at the first bar: "u7|k1" gives publisher "u7" and push key "k1", and any further
  // bar would belong to the push key.
  const auto bar = key.find('|');
  if (bar == std::string::npos) {
    log("Geo query: ignored the entry " + key + " (not a user id and a record key)");
    return;
  }
  const std::string publisher = key.substr(0, bar);
  const std::string pushKey = key.substr(bar + 1);
  // Both parts go into a database path below, so each must be a single valid key; a separator
  // inside one would lead the read to another node.
  if (!plainSegment(publisher) || !plainSegment(pushKey)) {
    log("Geo query: ignored the entry " + key + " (not a user id and a record key)");
    return;
  }
  if (publisher == user.id) {
    log("Geo query: an own firework is shown where it was launched, not again");
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  // The index being watched belongs to `cell`, so the record is looked for under the same cell.
  mainDbReference
      .child(std::string(INDEX_FIREWORK_DATA) + "/" + cell + "/" + publisher + "/" + pushKey)
      .getValue(
          [this, alive, key](const cloud::DataSnapshot& snapshot) {
            // An index entry whose record does not exist is passed over without a log line.
            if (alive.expired() || !snapshot.exists()) return;
            std::string error;
            auto firework = Firework::fromJson(snapshot.getRawJsonValue(), &error);
            if (!firework) {
              log("Geo query: the firework " + key + " is unreadable: " + error);
              return;
            }
            onFireworkReceivedFromDb(*firework);
          },
          [alive, key](const std::string&) {
            if (!alive.expired()) log("Geo query EXITED : " + key);
          });
}

void GeoFireController::onFireworkReceivedFromDb(const Firework& firework) {
  // The listener is optional, and calling an empty std::function would throw.
  if (remoteFireworkAddedListener) remoteFireworkAddedListener(firework);
}

// Leaving the radius is only logged; a rocket already handed to the listener is not withdrawn.
void GeoFireController::onKeyExited(const std::string& key) {
  log("Geo query EXITED : " + key);
}

void GeoFireController::onKeyMoved(const std::string& key, const GeoLocation& location) {
  log("Geo query moved: " + key + " :: " + location.toString());
}

void GeoFireController::onGeoQueryReady() {
  log("Geo-query ready.");
}

void GeoFireController::onGeoQueryError(const std::string& error) {
  log("Geo query error: " + error);
}

// Text that is too long or has the wrong outer shape is refused whole. Inside the list each entry
// is judged alone, so a bad one is skipped and the others are still written.
void GeoFireController::addLocationKeys_DYNAMIC_RAVAN_DATA_PLACED_BY_USER(
    const std::string& geoHashData) {
  if (!ravandaGeoFireHelper) return;
  // The limit is 65536 bytes, checked before parsing to bound the work.
  if (geoHashData.size() > 64 * 1024) {
    log("GeoFireController: effigy data of " + std::to_string(geoHashData.size()) +
        " bytes is too long");
    return;
  }
  Json j = Json::parse(geoHashData, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("data") || !j["data"].is_array()) {
    log("GeoFireController: effigy data must be {\"data\": [{\"id\", \"lat\", \"lng\"}]}");
    return;
  }
  for (const auto& e : j["data"]) {
    // The object test must come first, since value() throws on anything else. An absent field
    // yields null, which is not a string, so one test covers both missing and wrongly typed
    // fields.
    if (!e.is_object() || !e.value("id", Json()).is_string() ||
        !e.value("lat", Json()).is_string() || !e.value("lng", Json()).is_string()) {
      log("GeoFireController: skipped an effigy entry that is not {\"id\", \"lat\", \"lng\"} text");
      continue;
    }
    const std::string id = e["id"].get<std::string>();
    const std::string latText = e["lat"].get<std::string>();
    const std::string lngText = e["lng"].get<std::string>();
    double lat = 0, lng = 0;
    // from_chars ignores the locale, so the decimal sign is a point on every device.
    auto r1 = std::from_chars(latText.data(), latText.data() + latText.size(), lat);
    auto r2 = std::from_chars(lngText.data(), lngText.data() + lngText.size(), lng);
    // The parse must also end at the end of the text: "12.5" passes, while "12.5N" stops at the N
    // and is skipped. Empty text, a leading space or a plus sign fails at once.
    if (r1.ec != std::errc() || r1.ptr != latText.data() + latText.size() || r2.ec != std::errc() ||
        r2.ptr != lngText.data() + lngText.size() || !plainSegment(id) ||
        !GeoLocation::coordinatesValid(lat, lng)) {
      log("GeoFireController: skipped the effigy entry " + id + " (not a position)");
      continue;
    }
    // The id is the index key, so entries that repeat an id write to the same place.
    ravandaGeoFireHelper->setLocation(id, GeoLocation(lat, lng));
  }
}

}  // namespace glimora
