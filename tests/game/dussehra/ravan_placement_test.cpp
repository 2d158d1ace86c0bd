// Where the effigy stands: the entry list format and the seed lists, entries from the index
// checked before use, the default effigy, the choice of the nearest of several, and the view
// (scale by distance, in view by the camera's frustum).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "content/DussehraScene.h"
#include "dussehra/LookAtObject.h"
#include "dussehra/ManageRavanUtil.h"
#include "dussehra/Rajouri.h"
#include "dussehra/RavanaData.h"
#include "dussehra/RavanaRepository.h"
#include "dussehra/SortMinimumDistance.h"
#include "game/economy/account_test_support.h"
#include "platform/cloud/Json.h"
#include "platform/engine/Engine.h"
#include "platform/fx/Camera.h"
#include "platform/fx/ClipSynth.h"
#include "platform/location/LocationProvider.h"
#include "platform/location/PlaceAtLocation.h"
#include "play/GameController.h"

namespace glimora::testing {
namespace {

using engine::SceneObject;

// Five entries go in and two come out, in their order: "a" and "c". The entry with a numeric id,
// the one without "lng" and the bare string "x" are dropped without failing the whole list, so
// data[1] is "c" with its latitude still held as text.
TEST(RavanaDataTest, ListsKeepOnlyWellFormedEntries) {
  std::string error;
  RavanaData d = RavanaData::fromJson(
      R"({"data":[{"id":"a","lat":"12.5","lng":"45.25"},{"id":3,"lat":"1","lng":"2"},)"
      R"({"id":"b","lat":"1"},"x",{"id":"c","lat":"-1.5","lng":"2"}]})",
      &error);
  ASSERT_EQ(d.data.size(), 2u);
  EXPECT_EQ(d.data[0].id, "a");
  EXPECT_EQ(d.data[1].lat, "-1.5");
  EXPECT_EQ(RavanaData::fromJson(d.toJson()).data.size(), 2u) << "round trip";
  // Each of these fails as a whole: no text, an array at the top, "data" as an object, 2 MiB of
  // blanks, and brackets nested 20 deep. The result must be an empty list together with a reason.
  const std::vector<std::string> bads = {"", "[1]", "{\"data\":{}}", std::string(2 << 20, ' '),
                                         std::string(20, '[') + std::string(20, ']')};
  for (const std::string& bad : bads) {
    EXPECT_TRUE(RavanaData::fromJson(bad, &error).data.empty());
    // Only the first 20 characters go into the message, since one of the inputs is 2 MiB long.
    EXPECT_FALSE(error.empty()) << "a reason for " << bad.substr(0, 20);
  }
  // An id ends up as a key in the database index, so path and key punctuation, control characters
  // and the empty string are refused.
  for (const char* id : {"", "a/b", "a.b", "a#", "$x", "[y]", "tab\t"})
    EXPECT_FALSE(RavanaData::isValidId(id)) << id;
  EXPECT_TRUE(RavanaData::isValidId("BY_USER_ID_device-1_42"));
}

// Loading drops malformed entries silently, so the exact counts would reveal a damaged line in a
// seed list. The ids are checked as well, because parsing is not relied on here to reject a bad
// one.
TEST(RajouriTest, SeedListsHaveTheirLayout) {
  struct Case {
    const std::string& text;
    std::size_t entries;
  } cases[] = {{Rajouri::RAJOURI_DATA(), 304},
               {Rajouri::BANGLORE_DATA(), 24},
               {Rajouri::PLN_DATA(), 2},
               {Rajouri::AHM_DATA(), 3},
               {Rajouri::RAJKOT_DATA(), 1}};
  for (const Case& c : cases) {
    RavanaData d = RavanaData::fromJson(c.text);
    EXPECT_EQ(d.data.size(), c.entries);
    for (const RavanaLoc& e : d.data)
      EXPECT_TRUE(RavanaData::isValidId(e.id)) << e.id;
  }
  RavanaData grid = RavanaData::fromJson(Rajouri::RAJOURI_DATA());
  EXPECT_EQ(grid.data.front().id, "1");
  EXPECT_EQ(grid.data.back().id, "304");
  // Neighbours along a row are one longitude step apart; the next row one latitude step up.
  EXPECT_NEAR(std::stod(grid.data[1].lng) - std::stod(grid.data[0].lng), 0.00102273, 1e-9);
  // Index 19 opens the second row, so a row holds 19 entries and the 304 entries make 16 rows. The
  // latitude step of 0.00090228 degrees is about 100 m.
  EXPECT_NEAR(std::stod(grid.data[19].lat) - std::stod(grid.data[0].lat), 0.00090228, 1e-9);
}

// Builds a small scene for each test: an AR origin with the game controller, a manager that lists
// the effigies and a sorter that picks the nearest. The tests create effigies through the
// controller and read the result from the manager's list.
class PlacementTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    engine::Log::setEchoToStderr(false);
    fx::registerDefaultClips();
    content::registerDussehraScene();
    // Both preferences are set before any component exists, so the first tick already finds them.
    // The geohash names the index node that the publishing tests read back.
    engine::Prefs::setString("user_geo_database", "embedded:default");
    engine::Prefs::setString("user_geohash", "ttnf");
    scene = std::make_unique<engine::Scene>();
    auto& origin = scene->createObject("AR Session Origin");
    arOrigin = &origin.addComponent<ar::ARSessionOrigin>();
    game = &origin.addComponent<GameController>();
    game->ravanaPrefab = content::ravanaTemplate();
    game->parent_Ravan = scene->createObject("Ravan Parent").handle();
    auto& d = scene->createObject("Dussehra");
    manage = &d.addComponent<ManageRavanUtil>();
    manage->arMainCamera = arOrigin->camera->object().handle();
    sort = &d.addComponent<SortMinimumDistance>();
    sort->nodeChangePosition = scene->createObject("Node").handle();
    // One frame lets the components do their first run before a test calls them.
    tick();
  }
  void TearDown() override {
    // The scene goes first, so no component is left when the base class closes the databases.
    scene.reset();
    engine::Log::setEchoToStderr(true);
    AccountTest::TearDown();
  }
  // Rounds to whole frames at 60 per second and runs at least one: 1.5 s gives 90 frames, the
  // default gives 1, and 0 would still give 1.
  void tick(double seconds = 1.0 / 60.0) {
    for (int i = 0; i < std::max(1, static_cast<int>(seconds * 60.0 + 0.5)); ++i)
      scene->tick(1.0f / 60.0f);
  }
  std::unique_ptr<engine::Scene> scene;
  // The scene owns these components; the plain pointers are valid only until TearDown resets it.
  ar::ARSessionOrigin* arOrigin = nullptr;
  GameController* game = nullptr;
  ManageRavanUtil* manage = nullptr;
  SortMinimumDistance* sort = nullptr;
};

// A refused position must leave no trace: nothing is listed and the running number stays at 1. The
// good position that follows therefore gets number 1 and moves the counter to 2.
TEST_F(PlacementTest, EffigiesAtBadPositionsAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // NaN needs its own case because every ordered comparison with it is false, so a check that only
  // asks whether a value lies outside the range would let it through.
  struct Case {
    double lat, lng;
  } bad[] = {{nan, 77.2}, {28.6, inf}, {91.0, 77.2}, {28.6, -181.0}};
  for (const Case& c : bad)
    EXPECT_FALSE(game->createRavanAt(c.lat, c.lng)) << c.lat << "," << c.lng;
  EXPECT_TRUE(manage->_spawnedObjects.empty());
  EXPECT_EQ(game->countRavan, 1);
  ASSERT_TRUE(game->createRavanAt(12.5, 45.25));
  ASSERT_EQ(manage->_spawnedObjects.size(), 1u);
  SceneObject& r = *manage->_spawnedObjects.front().get();
  // The name joins "ravan_", the running number and the position without a separator after the
  // number: 1 followed by 12.5 reads as 112.5.
  EXPECT_EQ(r.name(), "ravan_112.5,45.25");
  EXPECT_EQ(r.transform().localScale(), engine::Vec3(30.0f));
  auto* anchor = r.getComponent<location::PlaceAtLocation>();
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(anchor->options.maxNumberOfLocationUpdates, 1);
  EXPECT_FALSE(anchor->options.hideObjectUntilItIsPlaced);
  EXPECT_EQ(game->countRavan, 2);
}

TEST_F(PlacementTest, IndexEntriesThatAreNotKeysAndPositionsAreSkipped) {
  int created = 0;
  bool stopped = false;
  // The first argument is asked again on each entry. It captures the flag by reference, so setting
  // the flag later closes this same repository.
  RavanaRepository repo([&] { return stopped; }, {});
  repo.ravanaKeyListener = [&](const GeoLocation&) { ++created; };
  GeoLocation ok(28.61, 77.21);
  repo.onRavanKeyEntered("BY_USER_ID_x_1", ok);
  repo.onRavanKeyEntered("a/b", ok);
  repo.onRavanKeyEntered("", ok);
  EXPECT_EQ(created, 1);
  stopped = true;
  repo.onRavanKeyEntered("late", ok);
  EXPECT_EQ(created, 1) << "entries after the query closed are ignored";
}

TEST_F(PlacementTest, DefaultEffigyWithoutAFixStaysAheadAndIsNotPublished) {
  game->Place_Default_Ravan();
  game->Place_Default_Ravan();
  ASSERT_EQ(manage->_spawnedObjects.size(), 1u) << "one default effigy only";
  SceneObject& r = *manage->_spawnedObjects.front().get();
  EXPECT_EQ(r.name(), "default_ravan");
  // With no position to anchor to, the effigy is put 60 units ahead and gets no location component
  // that could move it.
  EXPECT_EQ(r.transform().localPosition(), engine::Vec3(0.0f, 0.0f, 60.0f));
  EXPECT_EQ(r.getComponent<location::PlaceAtLocation>(), nullptr);
  // Lets any pending write land first; otherwise the missing node could just mean that the write
  // was still on its way.
  drain();
  EXPECT_TRUE(read("fireworks_geo_fire_ravana/ttnf").is_null());
}

TEST_F(PlacementTest, DefaultEffigyWithAFixStandsNorthEastAndIsPublished) {
  // The effigy is expected 0.0009 degrees further on both axes: 28.6139 becomes 28.6148 and
  // 77.2090 becomes 77.2099, roughly 100 m north and 90 m east.
  location::LocationProvider::setMeasured({28.6139, 77.2090, 200.0, 45.0});
  game->Place_Default_Ravan();
  ASSERT_EQ(manage->_spawnedObjects.size(), 1u);
  SceneObject& r = *manage->_spawnedObjects.front().get();
  auto* anchor = r.getComponent<location::PlaceAtLocation>();
  ASSERT_NE(anchor, nullptr);
  EXPECT_NEAR(anchor->location.latitude, 28.6148, 1e-9);
  EXPECT_NEAR(anchor->location.longitude, 77.2099, 1e-9);
  ASSERT_TRUE(until([] { return read("fireworks_geo_fire_ravana/ttnf").is_object(); }));
  nlohmann::json index = read("fireworks_geo_fire_ravana/ttnf");
  ASSERT_EQ(index.size(), 1u) << index.dump();
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(index.begin().key().rfind("BY_USER_ID_", 0), 0u) << index.begin().key();
  EXPECT_NEAR(index.begin().value()["l"]["0"].get<double>(), 28.6148, 1e-9);
}

// The farther effigy is created first, so picking index 1 shows that distance decides and not the
// order of creation.
TEST_F(PlacementTest, TheNearerOfTwoIsShownAndItsLocationSaved) {
  ASSERT_TRUE(game->createRavanAt(28.62, 77.22));
  ASSERT_TRUE(game->createRavanAt(28.61, 77.21));
  manage->_spawnedObjects[0]->transform().setPosition({0.0f, 0.0f, 250.0f});
  manage->_spawnedObjects[1]->transform().setPosition({0.0f, 0.0f, 90.0f});
  // Keep the anchors from moving them back: these two stand where the test puts them.
  for (auto& h : manage->_spawnedObjects)
    scene->destroy(*h->getComponent<location::PlaceAtLocation>());
  tick(1.5);  // the first analysis after 1 s
  EXPECT_TRUE(manage->isSortingMinimumDistanceCompleted);
  EXPECT_EQ(sort->indexSpawns[0], 1);
  EXPECT_EQ(manage->currentRavan(), manage->_spawnedObjects[1].get());
  EXPECT_TRUE(manage->_spawnedObjects[1]->activeSelf());
  EXPECT_FALSE(manage->_spawnedObjects[0]->activeSelf());
  // The saved value is the latitude and longitude given at creation, not the scene position set
  // above. The tolerance of 1e-7 degrees is about a centimetre.
  const location::GeoPosition saved = SortMinimumDistance::getRavanLocation_PP();
  EXPECT_NEAR(saved.latitude, 28.61, 1e-7);
  EXPECT_NEAR(saved.longitude, 77.21, 1e-7);
}

// The scale is the distance divided by the ratio, without its fraction and held between 15 and
// 150: 100 at ratio 2 gives 50, 99.9 gives 99, 10 rises to 15 and 400 falls to 150. A ratio of 0
// counts as 1, which avoids a division by zero.
TEST(RavanViewTest, ScaleFollowsTheDistanceWithinLimits) {
  struct Case {
    double distance;
    float ratio, scale;
  } cases[] = {{100.0, 1.0f, 100.0f}, {100.0, 2.0f, 50.0f},  {10.0, 1.0f, 15.0f},
               {14.9, 1.0f, 15.0f},   {150.7, 1.0f, 150.0f}, {400.0, 1.0f, 150.0f},
               {99.9, 1.0f, 99.0f},   {100.0, 0.0f, 100.0f}};
  for (const Case& c : cases)
    EXPECT_EQ(LookAtObject::scaleFor(c.distance, c.ratio), c.scale)
        << c.distance << " m, ratio " << c.ratio;
}

TEST(RavanViewTest, InViewWhenTheBodyMeetsTheCameraFrustum) {
  // This test has no fixture, so it clears the static state left by earlier tests itself.
  engine::Statics::resetAll();
  engine::Log::setEchoToStderr(false);
  fx::registerDefaultClips();
  content::registerDussehraScene();
  engine::Scene scene;
  auto& cam = scene.createObject("Camera");
  // isInView is given only the effigy and has to find the camera on its own, hence the tag.
  cam.setTag("MainCamera");
  cam.addComponent<fx::Camera>().farClipPlane = 2000.0f;
  auto& ravan = scene.instantiate(content::ravanaTemplate());
  ravan.transform().setLocalScale(engine::Vec3(100.0f));
  ravan.transform().setPosition({0.0f, -1.4f, 100.0f});
  EXPECT_TRUE(LookAtObject::isInView(ravan));
  cam.transform().setEulerAngles({0.0f, 180.0f, 0.0f});  // turned away
  EXPECT_FALSE(LookAtObject::isInView(ravan));
  cam.transform().setEulerAngles({0.0f, 20.0f, 0.0f});  // its edge still in view
  EXPECT_TRUE(LookAtObject::isInView(ravan));
  cam.transform().setEulerAngles({60.0f, 0.0f, 0.0f});  // looking at the floor
  EXPECT_FALSE(LookAtObject::isInView(ravan));
  // Faces the effigy again, as in the first check, so only its inactive state can make the answer
  // false.
  cam.transform().setEulerAngles({0.0f, 0.0f, 0.0f});
  ravan.setActive(false);
  EXPECT_FALSE(LookAtObject::isInView(ravan));
  engine::Log::setEchoToStderr(true);
}

}  // namespace
}  // namespace glimora::testing
