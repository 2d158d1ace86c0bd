// The choice of the regional database: the location switch, the stored address, the lookup
// in db_map and what is bound and logged once a database is settled.
#include <gtest/gtest.h>

#include "backend/DataBaseUtils.h"
#include "backend/GoogleUser.h"
#include "dussehra/DussehraRepo.h"
#include "economy/UserRepo.h"
#include "game/economy/account_test_support.h"
#include "platform/cloud/Auth.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Settings.h"

namespace glimora {
namespace {

using nlohmann::json;

// The tests call getDatabaseByGeoHash with a position and look for the outcome in the root it
// returns, in the preferences user_geo_database and user_geohash, and in the references and
// analytics bound for a signed-in user. A lookup in db_map answers later, so a test that needs one
// waits on isRegionDBFind. A stored address, a switched-off location service or an invalid
// position settles before the call returns. A test that expects binding has to sign in before it
// asks for the database.
class RegionDatabaseTest : public testing::AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // The cell of (28.6, 77.2) maps to a regional database; a neighbouring cell to another.
    write("db_map/ttnf/-Ka", json{{"db", "embedded:asia"}, {"name", "Delhi"}});
    // With a second address in the tree, a lookup that read the wrong cell would show up as
    // embedded:other.
    write("db_map/ttng/-Kb", json{{"db", "embedded:other"}});
    // Drops what set-up recorded, so a test sees only the events of its own calls.
    events.clear();
  }
  // Completion arrives through a callback, so this pumps until it has run. Without a signed-in
  // user nothing is bound and no DB_Mapping event is logged.
  void signInAnonymously() {
    bool done = false;
    cloud::Auth::defaultInstance().signInAnonymously([&](const cloud::AuthResult& r) {
      ASSERT_TRUE(r.isCompleted());
      done = true;
    });
    ASSERT_TRUE(until([&] { return done; }));
  }
  // An event without db_name yields an empty string, so it still counts and breaks the comparison
  // instead of vanishing.
  std::vector<std::string> mappedNames() const {
    std::vector<std::string> out;
    for (auto& p : analytics("DB_Mapping"))
      out.push_back(p.value("db_name", ""));
    return out;
  }
};

TEST_F(RegionDatabaseTest, TheFirstStartLooksUpTheCellAndKeepsTheAnswer) {
  signInAnonymously();
  auto root = DataBaseUtils::getDatabaseByGeoHash(28.6, 77.2);
  EXPECT_EQ(root.toString(), "embedded:default/") << "the default database while looking up";
  EXPECT_FALSE(DataBaseUtils::isRegionDBFind);
  ASSERT_TRUE(until([] { return DataBaseUtils::isRegionDBFind; }));
  EXPECT_EQ(engine::Prefs::getString("user_geohash"), "ttnf");
  EXPECT_EQ(engine::Prefs::getString("user_geo_database"), "embedded:asia");
  EXPECT_EQ(mappedNames(), (std::vector<std::string>{"embedded:asia"}));
  auto times = analytics("DB_Mapping_Response_Time");
  ASSERT_EQ(times.size(), 1u);
  EXPECT_TRUE(times[0]["totalSeconds"].is_number_float());
  // The response time comes first.
  auto all = eventsOfKind("analytics");
  // Guards the index below: size() is unsigned, so with fewer than two events the subtraction
  // would wrap around.
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[all.size() - 2]["name"], "DB_Mapping_Response_Time");
  // The main reference is the root of the regional database, while the chat path also ends in the
  // stored cell.
  EXPECT_EQ(UserRepo::mainDbReference.toString(), "embedded:asia/");
  EXPECT_EQ(DussehraRepo::dussehra_Chat_Msg_DbReference.toString(),
            "embedded:asia/dussehra_chat_message/ttnf");
}

TEST_F(RegionDatabaseTest, ACellWithoutAMappingSettlesOnTheDefaultDatabase) {
  DataBaseUtils::getDatabaseByGeoHash(0, 0);  // no position: the cell 7zzz
  ASSERT_TRUE(until([] { return DataBaseUtils::isRegionDBFind; }));
  EXPECT_EQ(engine::Prefs::getString("user_geohash"), "7zzz");
  // A missing mapping is a valid answer and is stored, unlike a damaged one, so the next start
  // takes this address without a lookup.
  EXPECT_EQ(engine::Prefs::getString("user_geo_database"), "embedded:default");
  EXPECT_TRUE(mappedNames().empty()) << "nobody signed in: nothing bound, nothing logged";
  EXPECT_FALSE(UserRepo::mainDbReference.database());
}

TEST_F(RegionDatabaseTest, AStoredAddressSkipsTheLookup) {
  engine::Prefs::setString("user_geo_database", "embedded:stored");
  // Differs from ttnf, the cell of the position passed below, so a cell computed anew would be
  // noticed.
  engine::Prefs::setString("user_geohash", "abcd");
  signInAnonymously();
  auto root = DataBaseUtils::getDatabaseByGeoHash(28.6, 77.2);
  EXPECT_TRUE(DataBaseUtils::isRegionDBFind) << "settled at once";
  EXPECT_EQ(root.toString(), "embedded:stored/");
  // Runs whatever is still queued, so a late lookup that changed the preferences would be caught
  // below.
  drain();
  EXPECT_EQ(engine::Prefs::getString("user_geo_database"), "embedded:stored");
  EXPECT_EQ(engine::Prefs::getString("user_geohash"), "abcd") << "not touched";
  EXPECT_EQ(mappedNames(), (std::vector<std::string>{"embedded:stored"}));
  EXPECT_EQ(UserRepo::mainDbReference.toString(), "embedded:stored/");
}

TEST_F(RegionDatabaseTest, WithTheLocationServiceOffTheDefaultIsChosenWithoutALookup) {
  engine::Settings::set("enableLocationService", false);
  auto root = DataBaseUtils::getDatabaseByGeoHash(28.6, 77.2);
  EXPECT_TRUE(DataBaseUtils::isRegionDBFind);
  EXPECT_EQ(root.toString(), "embedded:default/");
  drain();
  EXPECT_EQ(engine::Prefs::getString("user_geo_database"), "embedded:default")
      << "the mapping of ttnf was not read";
  // This path stores an address but no cell, so one preference can exist without the other.
  EXPECT_FALSE(engine::Prefs::hasKey("user_geohash"));
  EXPECT_TRUE(mappedNames().empty()) << "nobody signed in";
}

// A damaged mapping is treated like a failed read: this session uses the default database
// and the next start looks the cell up again.
TEST_F(RegionDatabaseTest, BadInputIsRefusedWithoutStoringIt) {
  struct Case {
    const char* name;
    json mapping;  // the node at db_map/ttnf
  };
  for (const Case& c : {Case{"no db text", json{{"-Ka", {{"db", 5}}}}},
                        Case{"unusable address", json{{"-Ka", {{"db", "ftp://x"}}}}}}) {
    SCOPED_TRACE(c.name);
    // Both cases run in one test, so the settled state and the preferences of the previous one are
    // wiped; a flag still set would end the wait below at once.
    DataBaseUtils::reset();
    engine::Prefs::deleteAll();
    events.clear();
    write("db_map/ttnf", c.mapping);
    DataBaseUtils::getDatabaseByGeoHash(28.6, 77.2);
    ASSERT_TRUE(until([] { return DataBaseUtils::isRegionDBFind; }));
    EXPECT_FALSE(engine::Prefs::hasKey("user_geo_database"))
        << "a damaged entry is not kept as the region's database";
    EXPECT_FALSE(engine::Prefs::hasKey("user_geohash"));
    EXPECT_TRUE(logged("db_map/ttnf/-Ka"));
  }

  DataBaseUtils::reset();
  engine::Prefs::deleteAll();
  // Latitude ends at 90, so 91 gives no cell to look up and the flag is already set on return.
  DataBaseUtils::getDatabaseByGeoHash(91, 0);
  EXPECT_TRUE(DataBaseUtils::isRegionDBFind) << "settled on the default for this run";
  EXPECT_FALSE(engine::Prefs::hasKey("user_geo_database")) << "the next start looks up again";
  EXPECT_TRUE(logged("Not valid location coordinates: [%f, %f]"));
  // Called directly, the hash throws for longitude 181, whereas getDatabaseByGeoHash logs bad
  // coordinates and falls back to the default.
  EXPECT_THROW(DataBaseUtils::getGeoHash(0, 181, 4), std::invalid_argument);
  EXPECT_EQ(DataBaseUtils::getGeoHash(28.6, 77.2, 4), "ttnf");
}

}  // namespace
}  // namespace glimora
