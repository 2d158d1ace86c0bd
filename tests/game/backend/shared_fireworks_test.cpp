// The shared-fireworks exchange over the embedded database: what is published, and which
// index entries lead to a record being fetched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/GeoFireController.h"
#include "economy/UserRepo.h"
#include "game/economy/account_test_support.h"
#include "platform/engine/Prefs.h"

namespace glimora::testing {
namespace {

// The controller is driven in both directions. Going out, addFirework stores a record under
// events, the cell and the user id, plus an index entry named by user id, bar and record key.
// Coming in, onKeyEntered splits such a name, fetches the record and hands it to
// remoteFireworkAddedListener. The cell and the user must be stored before either, since they form
// the paths.
class SharedFireworksTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    engine::Prefs::setString("user_geo_database", "embedded:default");
    engine::Prefs::setString("user_geohash", "ttnf");
    User me = UserRepo::getUser();
    // With both ids equal, the expected paths hold whichever of the two the controller uses.
    me.id = me.deviceId = "me";
    UserRepo::saveUser(me);
  }
  // The key is left unset because addFirework gives the published record its own.
  static Firework rocket(double lat, double lng) {
    Firework f;
    f.fireworkId = 2;
    f.fireworkType = "SingleShotSkyRocket";
    f.finalLat = lat;
    f.finalLng = lng;
    return f;
  }
};

TEST_F(SharedFireworksTest, PublishesTheRecordAndItsBurstPositionButNeverAZeroCoordinate) {
  GeoFireController controller;
  ASSERT_EQ(GeoFireController::Instance, &controller);
  // A zero in either coordinate counts as no position, so this rocket and the next are logged and
  // dropped.
  controller.addFirework(rocket(0.0, 77.2));
  controller.addFirework(rocket(28.6, 0.0));
  controller.addFirework(rocket(28.6, 77.2));
  drain();
  nlohmann::json events = read("events/ttnf/me");
  ASSERT_TRUE(events.is_object()) << events.dump();
  ASSERT_EQ(events.size(), 1u) << "only the rocket with a real position";
  const std::string key = events.begin().key();
  EXPECT_EQ(events[key]["key"], key);
  EXPECT_EQ(events[key]["finalLng"], 77.2);
  nlohmann::json entry = read("fireworks_geo_fire/ttnf/me|" + key);
  ASSERT_TRUE(entry.is_object()) << entry.dump();
  EXPECT_EQ(entry["l"]["0"], 28.6);  // arrays are kept as objects keyed "0", "1"
  EXPECT_EQ(entry["l"]["1"], 77.2);
  // Only the first four characters are compared, because the index hash may be longer than the
  // cell.
  EXPECT_EQ(entry["g"].get<std::string>().substr(0, 4), "ttnf");
  EXPECT_TRUE(logged("Firework location unavailable key = "));
}

TEST_F(SharedFireworksTest, FetchesOnlyOtherPlayersRecordsNamedByPlainKeys) {
  Firework theirs = rocket(28.62, 77.21);
  theirs.key = "-Nfriend";
  write("events/ttnf/friend/-Nfriend", nlohmann::json::parse(theirs.toJson()));
  // This record really exists, so its absence from the result shows that the player's own id is
  // filtered out.
  write("events/ttnf/me/-Nmine", nlohmann::json::parse(theirs.toJson()));
  // What a path hidden in an index key would reach, were it followed.
  write("events/ttnf/friend/x/-Nplanted", nlohmann::json::parse(theirs.toJson()));

  GeoFireController controller;
  std::vector<std::string> received;
  controller.remoteFireworkAddedListener = [&](const Firework& f) { received.push_back(f.key); };
  const GeoLocation here(28.6, 77.2);
  controller.onKeyEntered("friend|-Nfriend", here);
  drain();
  EXPECT_TRUE(received.empty()) << "shared rockets are off until the firework manager starts";

  controller.isSharedRocketEnabled = true;
  // Only the first name is well formed, foreign and backed by a record. Joined blindly, "friend/x"
  // with "-Nplanted" and "friend" with "x/-Nplanted" would both give the path of the planted
  // record.
  for (const char* key : {"friend|-Nfriend", "me|-Nmine", "friend/x|-Nplanted",
                          "friend|x/-Nplanted", "no-bar", "|-Nfriend", "friend|-Nmissing"}) {
    controller.onKeyEntered(key, here);
  }
  drain();
  EXPECT_EQ(received, std::vector<std::string>{"-Nfriend"});
}

}  // namespace
}  // namespace glimora::testing
