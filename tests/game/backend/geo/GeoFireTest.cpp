// The geo store on the embedded database: the stored layout and its merge, key checks,
// removal with its report, following one key, and which stored values count as positions.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/geo/BaseLocationContent.h"
#include "backend/geo/DbLocation.h"
#include "backend/geo/GeoFire.h"
#include "backend/geo/GeoHash.h"
#include "backend/geo/ILocationCallback.h"
#include "game/backend/geo/ErrorOf.h"
#include "game/backend/geo/GeoStoreFixture.h"

namespace glimora::geotest {
namespace {

using nlohmann::json;

// Reads the value at the reference's path straight from the database, without going through
// GeoFire, so a test sees what was really written. A failed read comes back as a JSON text, which
// matches no expected entry and shows its reason in the failed comparison. Where nothing is stored
// the tests expect null, `json()`.
json stored(const cloud::DatabaseReference& ref) {
  auto value = cloud::Database::readNow(ref.database()->address(), ref.path().toString());
  return value.isOk() ? *value : json("read failed: " + value.message());
}

using GeoFireStoreTest = GeoStoreTest;

// Writes results and cancellations into one list, so that a test can compare their order across
// both callbacks and not just their number.
struct LocationLog : ILocationCallback {
  std::vector<std::string> lines;
  void onLocationResult(const std::string& key,
                        const std::optional<GeoLocation>& location) override {
    lines.push_back(key + " " + (location ? location->toString() : "none"));
  }
  void onCancelled(const std::string& error) override { lines.push_back("cancelled " + error); }
};

TEST_F(GeoFireStoreTest, SetLocationMergesTheEntryIntoTheKeysChild) {
  GeoFire geoFire(store);
  // GeoFire never writes "note", so its survival below shows that setLocation merges into the
  // child instead of replacing it.
  writeRaw("k", {{"note", "kept"}});
  GeoLocation at(28.6, 77.2);
  geoFire.setLocation("k", at, std::make_shared<BaseLocationContent>(3));
  EXPECT_EQ(stored(store.child("k")), (json{{"g", "ttnfswrr46"},
                                            {"l", {{"0", 28.6}, {"1", 77.2}}},
                                            {"content", {{"type", 3}}},
                                            {"note", "kept"}}));

  // Without content the old content is left alone: the write is a merge.
  GeoLocation moved(-33.9, 151.2);
  geoFire.setLocation("k", moved);
  EXPECT_EQ(stored(store.child("k")), (json{{"g", GeoHash(moved).getGeoHashString()},
                                            {"l", {{"0", -33.9}, {"1", 151.2}}},
                                            {"content", {{"type", 3}}},
                                            {"note", "kept"}}));
  // With null content the map has no "content" key at all. That is what lets the merge above keep
  // the old content; a null under that key would not be the same write.
  EXPECT_EQ(DbLocation("ttnf", at, nullptr).toMap(),
            (json{{"g", "ttnf"}, {"l", {{"0", 28.6}, {"1", 77.2}}}}));
}

TEST_F(GeoFireStoreTest, BadKeysAreRefusedBeforeAnythingIsWritten) {
  GeoFire geoFire(store);
  GeoLocation at(28.6, 77.2);
  struct Case {
    std::string error;
    std::function<void()> call;
  };
  // The calls are stored as functions and run one by one through errorOf, which gives "" when
  // nothing is thrown, so a call that is wrongly accepted fails the comparison too. Both forms of
  // removeLocation are here because each must check the key.
  std::vector<Case> cases = {
      {"Null pointer.", [&] { geoFire.setLocation("", at); }},
      {"No Key", [&] { geoFire.removeLocation(""); }},
      {"No Key", [&] { geoFire.removeLocation("", [](auto&, auto&) {}); }},
      {"invalid key \"a/b\": keys must not contain \"/\"", [&] { geoFire.setLocation("a/b", at); }},
      {"invalid key \"\": keys must not be empty",
       [&] { geoFire.getLocation("", std::make_shared<LocationLog>()); }},
  };
  for (const auto& c : cases)
    EXPECT_EQ(errorOf(c.call), c.error);
  std::string dotted = errorOf([&] { geoFire.setLocation("a.b", at); });
  EXPECT_NE(dotted.find("\"a.b\""), std::string::npos) << dotted;
  EXPECT_NE(errorOf([&] { geoFire.getLocation("k", nullptr); }).find("needs a callback"),
            std::string::npos);
  frames();
  // The whole store must still be null: none of the refused calls may leave an entry, not even
  // those that came with a good position.
  EXPECT_EQ(stored(store), json());
}

TEST_F(GeoFireStoreTest, RemoveLocationReportsTheKeyOnceTheEntryIsGone) {
  GeoFire geoFire(store);
  geoFire.setLocation("gone", GeoLocation(28.6, 77.2));
  geoFire.setLocation("stays", GeoLocation(28.7, 77.3));
  std::vector<std::pair<std::string, std::optional<std::string>>> reports;
  geoFire.removeLocation("gone",
                         [&](const std::string& key, const std::optional<std::string>& error) {
                           reports.emplace_back(key, error);
                         });
  // The report has to wait for a later frame, so a caller can finish its own work after
  // removeLocation before the callback runs.
  EXPECT_TRUE(reports.empty()) << "reported inside the call";
  framesUntil([&] { return !reports.empty(); });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, "gone");
  // An error of nullopt is how the callback reports success.
  EXPECT_EQ(reports[0].second, std::nullopt);
  EXPECT_EQ(stored(store.child("gone")), json());
  EXPECT_NE(stored(store.child("stays")), json());
}

TEST_F(GeoFireStoreTest, GetLocationFollowsTheKeyThroughEveryChange) {
  GeoFire geoFire(store);
  auto log = std::make_shared<LocationLog>();
  // Following starts while the key does not exist yet, which gives the first line, "k none".
  // Frames run after each step so that each change can be reported before the next one is made.
  geoFire.getLocation("k", log);
  frames();
  geoFire.setLocation("k", GeoLocation(28.6, 77.2));
  frames();
  writeRaw("k", {{"g", "ttnf"}, {"l", "nowhere"}});
  frames();
  geoFire.removeLocation("k");
  frames();
  // The unreadable entry is reported through onCancelled, yet it does not end the following: the
  // removal after it still brings a second "k none".
  EXPECT_EQ(log->lines,
            (std::vector<std::string>{
                "k none",
                "k GeoLocation(28.6, 77.2)",
                R"(cancelled GeoFire data has invalid format: {"g":"ttnf","l":"nowhere"})",
                "k none",
            }));
}

// Reads "content" into BaseLocationContent, to show the parser the store uses is replaceable.
struct ContentParser : BaseGeoLocationParser {
  std::shared_ptr<BaseLocationContent> parseContent(const cloud::DataSnapshot& snapshot) override {
    return BaseLocationContent::fromMap(snapshot.child("content").value());
  }
};

TEST_F(GeoFireStoreTest, OnlyTwoNumbersInRangeUnderLMakeAPosition) {
  struct Case {
    const char* key;
    json value;
    std::optional<std::pair<double, double>> position;
  };
  // Both stored shapes count, an object with keys "0" and "1" or an array of two. The limits
  // themselves are in range, so {-90, 180} is a position, while 90.5 and -180.5 are not. Numbers
  // written as text are not converted.
  std::vector<Case> cases = {
      {"object", {{"l", {{"0", 28.6}, {"1", 77.2}}}}, std::pair{28.6, 77.2}},
      {"array", {{"l", {28.6, 77.2}}}, std::pair{28.6, 77.2}},
      {"corner", {{"l", {-90, 180}}}, std::pair{-90.0, 180.0}},
      {"noL", {{"g", "ttnf"}}, std::nullopt},
      {"onlyLatitude", {{"l", {{"0", 28.6}}}}, std::nullopt},
      {"texts", {{"l", {"28.6", "77.2"}}}, std::nullopt},
      {"scalar", {{"l", 5}}, std::nullopt},
      {"latitudeTooBig", {{"l", {90.5, 77.2}}}, std::nullopt},
      {"longitudeTooSmall", {{"l", {28.6, -180.5}}}, std::nullopt},
  };
  for (const auto& c : cases)
    writeRaw(c.key, c.value);
  // Filled by the callback while frames run; the ASSERT below stops the test if no snapshot came,
  // before anything reads it.
  std::optional<cloud::DataSnapshot> all;
  store.getValue([&](const cloud::DataSnapshot& s) { all = s; });
  frames();
  ASSERT_TRUE(all);
  // The loop calls only a static method, but making a store installs its parser. This one puts the
  // plain parser in place, so the null content expected below does not depend on an earlier test.
  GeoFire geoFire(store);
  for (const auto& c : cases) {
    auto position = GeoFire::getLocationValue(all->child(c.key));
    // Fatal on a mismatch, because the block below reads `c.position` whenever a position was
    // found.
    ASSERT_EQ(position.has_value(), c.position.has_value()) << c.key;
    if (position) {
      EXPECT_EQ(position->latitude, c.position->first) << c.key;
      EXPECT_EQ(position->longitude, c.position->second) << c.key;
      EXPECT_EQ(position->content, nullptr) << c.key;
    }
  }

  // A store made with its own parser installs it for every store; one made without puts a
  // plain parser back.
  writeRaw("typed", {{"l", {28.6, 77.2}}, {"content", {{"type", 7}}}});
  writeRaw("badType", {{"l", {28.6, 77.2}}, {"content", {{"type", "rocket"}}}});
  // The first snapshot was taken before "typed" and "badType" were written, so a new one is
  // needed.
  store.getValue([&](const cloud::DataSnapshot& s) { all = s; });
  frames();
  GeoFire typed(store, std::make_shared<ContentParser>());
  auto withContent = GeoFire::getLocationValue(all->child("typed"));
  ASSERT_TRUE(withContent && withContent->content);
  EXPECT_EQ(withContent->content->contentType(), 7);
  EXPECT_EQ(GeoFire::getLocationValue(all->child("badType")), std::nullopt)
      << "a parser that refuses an entry skips it";
  // This also leaves the plain parser installed for the tests that run afterwards.
  GeoFire plain(store);
  EXPECT_EQ(GeoFire::getLocationValue(all->child("typed"))->content, nullptr);
}

TEST(BaseLocationContentTest, ReadsBackWhatItWritesAndRefusesTheRest) {
  EXPECT_EQ(BaseLocationContent(4).ToString(), R"({"type":4})");
  EXPECT_EQ(BaseLocationContent().toMap(), (json{{"type", -1}}));
  EXPECT_EQ(BaseLocationContent::fromMap({{"type", 4}})->contentType(), 4);
  // A number stored as 4.0 is whole and is accepted as 4, while 4.5 below is refused. So is 1e10,
  // which is whole but too large for a 32-bit int.
  EXPECT_EQ(BaseLocationContent::fromMap({{"type", 4.0}})->contentType(), 4);
  EXPECT_EQ(BaseLocationContent::fromMap(json::object())->contentType(), -1);
  for (const json& bad :
       {json(4), json{{"type", 4.5}}, json{{"type", "4"}}, json{{"type", 1e10}}, json()}) {
    EXPECT_EQ(errorOf([&] { BaseLocationContent::fromMap(bad); }),
              "Not a valid location content: " + bad.dump());
  }
}

}  // namespace
}  // namespace glimora::geotest
