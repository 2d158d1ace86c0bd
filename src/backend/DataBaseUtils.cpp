/*
 * Turns a position into a database root through steps that stop at the first answer: the location
 * service is off, an address is already stored, the position is invalid, and last a lookup in the
 * default database. The first three go through settle() and are final when the call returns. The
 * lookup finishes later in lookupFinished(), so its caller first gets the default root and learns
 * of the outcome from isRegionDBFind or onLookupFailed. A generation counter, raised by reset(),
 * ties each answer to the state it was asked in.
 */
#include "backend/DataBaseUtils.h"

#include "backend/DbContants.h"
#include "backend/GoogleUser.h"
#include "backend/geo/GeoHash.h"
#include "dussehra/DussehraRepo.h"
#include "economy/UserRepo.h"
#include "platform/cloud/Analytics.h"
#include "platform/cloud/Database.h"
#include "platform/cloud/Json.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Time.h"

namespace glimora {

bool DataBaseUtils::isRegionDBFind = false;
std::function<void(const std::string&)> DataBaseUtils::onLookupFailed;
std::optional<double> DataBaseUtils::mappingRequestTime;

namespace {

// Lookups started before a clean slate are dropped when they complete.
std::uint64_t generation = 0;

engine::StaticsReset resetDataBaseUtils{"DataBaseUtils", [] { DataBaseUtils::reset(); }};

void log(const std::string& text) {
  engine::Log::line(text);
}

bool signedIn() {
  return GoogleUser::Instance().authService().currentUser().has_value();
}

void bindStores(const std::string& address) {
  UserRepo::Assign_DB_UserRepo(address);
  DussehraRepo::Assign_DussehraRepo(address);
}

// Without a request time the event reports 0 seconds. With a request at 12.0 and a settled
// database at 14.5 it reports 2.5.
void logMapping(const std::string& address) {
  double seconds = 0.0;
  if (DataBaseUtils::mappingRequestTime) {
    seconds = engine::Time::time() - *DataBaseUtils::mappingRequestTime;
  }
  cloud::Analytics::logEvent("DB_Mapping_Response_Time", "totalSeconds", seconds);
  cloud::Analytics::logEvent("DB_Mapping", "db_name", address);
}

cloud::DatabaseReference rootOf(const std::string& address) {
  auto db = cloud::Database::getInstance(address);
  if (!db) {
    log("the database \"" + address + "\" cannot be opened: " + db.message());
    return {};
  }
  return (*db)->rootReference();
}

// Settles on `address` without storing it.
cloud::DatabaseReference settle(const std::string& address, bool logEvents) {
  // The stores are bound before the flag goes up, so code that waits for isRegionDBFind finds them
  // bound when a user is signed in.
  if (signedIn()) bindStores(address);
  if (logEvents) logMapping(address);
  DataBaseUtils::isRegionDBFind = true;
  return rootOf(address);
}

// The regional address a db_map node gives, or "" when it gives none (logged when the node
// has a first child that is not a usable mapping).
std::string mappedAddress(const cloud::DataSnapshot& node) {
  if (!node.hasChildren()) return {};
  // Only the first child counts; its own key is ignored, and further children of the cell are not
  // looked at.
  cloud::DataSnapshot first = node.children().front();
  Json db = first.child("db").value();
  if (!db.is_string() || db.get<std::string>().empty()) {
    log("the region mapping " + first.reference().toString() +
        " has no \"db\" address text; using the default database");
    return {};
  }
  std::string address = db.get<std::string>();
  // Opened here only as a test: lookupFinished() stores what this returns, and a stored address is
  // reused on later starts without another lookup.
  if (auto opened = cloud::Database::getInstance(address); !opened) {
    log("the region mapping " + first.reference().toString() + " names a database that cannot " +
        "be used (" + opened.message() + "); using the default database");
    return {};
  }
  return address;
}

void lookupFinished(const std::string& cell, const cloud::DataSnapshot& node) {
  // The cell is kept whether or not it has a mapping, because the per-cell indexes need it on the
  // default database too.
  engine::Prefs::setString(DataBaseUtils::PREF_USER_GEOHASH, cell);
  std::string address = mappedAddress(node);
  if (!address.empty()) {
    engine::Prefs::setString(DataBaseUtils::PREF_USER_GEO_DB, address);
    settle(address, true);
    return;
  }
  address = cloud::Database::defaultAddress();
  // Storing the default address also ends the search for an unmapped cell: the next start finds it
  // and does not ask again.
  engine::Prefs::setString(DataBaseUtils::PREF_USER_GEO_DB, address);
  bool withUser = signedIn();
  if (withUser) {
    bindStores(address);
    logMapping(address);
  }
  DataBaseUtils::isRegionDBFind = true;
}

}  // namespace

bool DataBaseUtils::locationServiceEnabled() {
  try {
    return engine::Settings::getBool(SETTING_LOCATION_SERVICE, true);
  } catch (const std::exception& e) {
    log(std::string("settings: ") + e.what() + "; the location service stays on");
    return true;
  }
}

cloud::DatabaseReference DataBaseUtils::getDatabaseByGeoHash(double lat, double lng) {
  if (!mappingRequestTime) mappingRequestTime = engine::Time::time();
  const std::string defaultAddress = cloud::Database::defaultAddress();

  if (!locationServiceEnabled()) {
    engine::Prefs::setString(PREF_USER_GEO_DB, defaultAddress);
    // The mapping events are logged here only for a signed-in user, while the stored-address path
    // below logs them in either case.
    return settle(defaultAddress, signedIn());
  }

  const std::string stored = engine::Prefs::getString(PREF_USER_GEO_DB, NOT_FOUND);
  // An empty stored address counts as absent and leads to a new lookup.
  if (!stored.empty() && stored != NOT_FOUND) return settle(stored, true);

  std::string cell;
  try {
    cell = getGeoHash(lat, lng, CELL_PRECISION);
  } catch (const std::invalid_argument& e) {
    log(std::string(e.what()) + " (" + std::to_string(lat) + ", " + std::to_string(lng) +
        "); using the default database for now");
    return settle(defaultAddress, true);
  }

  cloud::DatabaseReference defaultRoot = rootOf(defaultAddress);
  // Copied into both callbacks. A lookup started at generation 0 and answered after one reset()
  // finds 1 and is dropped, so it can neither store an address nor set the flag in the new state.
  const std::uint64_t gen = generation;
  defaultRoot.child(DbContants::DATABASE_MAPPING)
      .child(cell)
      .getValue(
          [gen, cell](const cloud::DataSnapshot& node) {
            if (gen == generation) lookupFinished(cell, node);
          },
          [gen, cell](const std::string& message) {
            if (gen != generation) return;
            // Nothing is stored, so the next start (or a retry) asks again.
            log("the region lookup of cell " + cell + " failed: " + message);
            if (onLookupFailed) onLookupFailed(message);
          });
  // At this point the choice is still open: no store has been bound by this call, and the flag is
  // left for lookupFinished() to raise.
  return defaultRoot;
}

std::string DataBaseUtils::getGeoHash(double latitude, double longitude, int precision) {
  return GeoHash(latitude, longitude, precision).getGeoHashString();
}

void DataBaseUtils::reset() {
  // Raised rather than set to zero, so that callbacks of earlier lookups no longer match.
  ++generation;
  isRegionDBFind = false;
  mappingRequestTime.reset();
  onLookupFailed = {};
}

}  // namespace glimora
