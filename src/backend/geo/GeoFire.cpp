/*
 * Turns keyed positions into database entries and back. A write checks the key in
 * getDatabaseRefForKey, hashes the location, lets DbLocation lay out the map and sends it as an
 * update; reads go through getLocationValue, which checks the coordinates before the parser runs.
 * The database reference and the listener registrations sit in a State shared by copies, while the
 * parser is one static for all stores, so constructing a store also changes how existing ones read
 * entries.
 */
#include "backend/geo/GeoFire.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "backend/geo/Constants.h"
#include "backend/geo/DbLocation.h"
#include "backend/geo/GeoHash.h"
#include "platform/cloud/Json.h"
#include "platform/cloud/ListenerRegistration.h"
#include "platform/engine/Log.h"
#include "platform/engine/Statics.h"

namespace glimora {

struct GeoFire::State {
  cloud::DatabaseReference databaseReference;
  // What getLocation attached: it reports for as long as the store lives.
  std::vector<cloud::ListenerRegistration> locationListeners;
};

std::shared_ptr<BaseGeoLocationParser> GeoFire::locationParser =
    std::make_shared<BaseGeoLocationParser>();

namespace {

// Puts a plain base parser back in place of whichever one the last constructed store installed.
engine::StaticsReset resetParser{
    "GeoFire", [] { GeoFire::locationParser = std::make_shared<BaseGeoLocationParser>(); }};

// Comes to "l/0", and the longitude path below to "l/1": a child name and an index in one lookup.
const std::string LATITUDE_PATH =
    std::string(Constants::KEY_LOCATION) + "/" + std::string(Constants::KEY_LAT);
const std::string LONGITUDE_PATH =
    std::string(Constants::KEY_LOCATION) + "/" + std::string(Constants::KEY_LON);

// Keeps the static parser from becoming null when a store is built without one.
std::shared_ptr<BaseGeoLocationParser> orBaseParser(std::shared_ptr<BaseGeoLocationParser> p) {
  return p ? std::move(p) : std::make_shared<BaseGeoLocationParser>();
}

}  // namespace

GeoFire::GeoFire(cloud::DatabaseReference databaseReference)
    : GeoFire(std::move(databaseReference), nullptr) {}

GeoFire::GeoFire(cloud::DatabaseReference databaseReference,
                 std::shared_ptr<BaseGeoLocationParser> locationParser)
    : state(std::make_shared<State>()) {
  // The state has to exist by now, because initialize writes through it.
  initialize(std::move(databaseReference), std::move(locationParser));
}

void GeoFire::initialize(cloud::DatabaseReference databaseReference,
                         std::shared_ptr<BaseGeoLocationParser> locationParser) {
  // Assigns inside the shared State instead of replacing it, so copies see the new reference and
  // listeners already attached are kept.
  state->databaseReference = std::move(databaseReference);
  // The parameter hides the static member of the same name, hence the qualified name.
  GeoFire::locationParser = orBaseParser(std::move(locationParser));
}

const cloud::DatabaseReference& GeoFire::getDatabaseReference() const {
  return state->databaseReference;
}

cloud::DatabaseReference GeoFire::getDatabaseRefForKey(const std::string& key) const {
  // The client reads "a/b" as a path two levels deep and "" as the store itself; neither
  // names one entry.
  if (key.empty()) throw std::invalid_argument("invalid key \"\": keys must not be empty");
  if (key.find('/') != std::string::npos) {
    throw std::invalid_argument("invalid key \"" + key + "\": keys must not contain \"/\"");
  }
  cloud::DatabaseReference ref = state->databaseReference.child(key);
  if (!ref.error().empty()) throw std::invalid_argument(ref.error());
  return ref;
}

void GeoFire::setLocation(const std::string& key, const GeoLocation& location,
                          std::shared_ptr<BaseLocationContent> content) const {
  // Tested ahead of getDatabaseRefForKey, which would reject an empty key with a different
  // message.
  if (key.empty()) throw std::invalid_argument("Null pointer.");
  cloud::DatabaseReference ref = getDatabaseRefForKey(key);
  GeoHash geoHash(location);
  DbLocation entry(geoHash.getGeoHashString(), location, std::move(content));
  // A null content leaves its key out of the map, so the merge keeps any content stored earlier.
  // The failure handler holds its own copy of the key, as it may run after this call has returned.
  ref.updateChildren(entry.toMap(), {}, [key](const std::string& message) {
    engine::Log::line("GeoFire could not store the location of " + key + ": " + message);
  });
}

void GeoFire::setLocation(const std::string& key, const GeoLocation& location,
                          const CompletionListener&,
                          std::shared_ptr<BaseLocationContent> content) const {
  setLocation(key, location, std::move(content));
}

void GeoFire::removeLocation(const std::string& key) const {
  if (key.empty()) throw std::invalid_argument("No Key");
  getDatabaseRefForKey(key).removeValue({}, [key](const std::string& message) {
    engine::Log::line("GeoFire could not remove the location of " + key + ": " + message);
  });
}

void GeoFire::removeLocation(const std::string& key, CompletionListener completionListener) const {
  // Calling an empty std::function throws, so without a listener the overload that only logs
  // failures takes over.
  if (!completionListener) return removeLocation(key);
  if (key.empty()) throw std::invalid_argument("No Key");
  // Success and failure handlers share this one listener, which was moved out of the parameter.
  auto listener = std::make_shared<CompletionListener>(std::move(completionListener));
  getDatabaseRefForKey(key).removeValue(
      [key, listener] { (*listener)(key, std::nullopt); },
      [key, listener](const std::string& message) { (*listener)(key, message); });
}

void GeoFire::getLocation(const std::string& key, std::shared_ptr<ILocationCallback> callback) {
  if (!callback) throw std::invalid_argument("getLocation of " + key + " needs a callback");
  cloud::DatabaseReference ref = getDatabaseRefForKey(key);
  auto onValue = [key, callback](const cloud::DataSnapshot& snapshot) {
    // Absence is settled first: getLocationValue also returns nothing for a malformed entry, and a
    // missing one would otherwise be reported as invalid format.
    if (!snapshot.exists()) return callback->onLocationResult(key, std::nullopt);
    std::optional<GeoLocation> location = getLocationValue(snapshot);
    if (location) return callback->onLocationResult(key, location);
    callback->onCancelled("GeoFire data has invalid format: " + snapshot.getRawJsonValue());
  };
  auto onCancelled = [callback](const std::string& message) { callback->onCancelled(message); };
  state->locationListeners.push_back(ref.addValueListener(onValue, onCancelled));
}

GeoQuery GeoFire::queryAtLocation(const GeoLocation& center, double radius) const {
  return GeoQuery(*this, center, radius);
}

// The two numbers read here only decide whether the parser runs; the position returned is the
// parser's own. A latitude of 91, for example, gives nothing and the parser is never called.
std::optional<GeoLocation> GeoFire::getLocationValue(const cloud::DataSnapshot& snapshot) {
  std::optional<double> latitude = snapshot.numberAt(LATITUDE_PATH);
  std::optional<double> longitude = snapshot.numberAt(LONGITUDE_PATH);
  if (!latitude || !longitude) return std::nullopt;
  if (!GeoLocation::coordinatesValid(*latitude, *longitude)) return std::nullopt;
  try {
    // The member is public and can be set to null from outside, so a base parser stands in for
    // that case.
    return (locationParser ? locationParser : orBaseParser(nullptr))->parse(snapshot);
  } catch (const std::exception& e) {
    // A parser that refuses an entry must not take the database delivery down with it; the
    // entry is skipped like any other malformed one.
    engine::Log::line("GeoFire skipped the entry " + snapshot.key() + ": " + e.what());
    return std::nullopt;
  }
}

}  // namespace glimora
