// The firework and advert events and the analytics component's life across scene loads.
#include <gtest/gtest.h>

#include "economy/GlimoraFirebaseAnalytics.h"
#include "platform/cloud/services_test_support.h"
#include "platform/engine/Engine.h"
#include "play/ARFireworksType.h"

namespace glimora {
namespace {

using nlohmann::json;

// Logs events through the static calls and reads them back from the recorded events, then loads
// scenes in turn to see which analytics component stays. Instance keeps pointing at the first
// component, which leaves its parent to outlive the scene; a later one goes with the scene that
// made it.
class GlimoraFirebaseAnalyticsTest : public glimora::testing::ServicesTest {};

TEST_F(GlimoraFirebaseAnalyticsTest, EventNamesAndParameters) {
  // The firework name is lower-cased and put after a fixed prefix: "RocketSingle" gives
  // firework_fire_rocketsingle, and the underscore of "Anar_Big" stays.
  GlimoraFirebaseAnalytics::LogFireworkFireEvent("Chakri");
  GlimoraFirebaseAnalytics::LogFireworkFireEvent(toString(ARFireworksType::Bomb));
  GlimoraFirebaseAnalytics::LogFireworkFireEvent("RocketSingle");
  GlimoraFirebaseAnalytics::LogFireworkPlaceEvent("Anar_Big");
  GlimoraFirebaseAnalytics::LogAdRewardPrompt("unit-7");
  GlimoraFirebaseAnalytics::LogAdRewardImpression("unit-7");
  std::vector<json> got;
  // Only name and params are copied, so other fields of a recorded event do not affect the
  // comparison.
  for (auto& e : eventsOfKind("analytics"))
    got.push_back({{"name", e["name"]}, {"params", e["params"]}});
  // An event without parameters carries an empty object, not null.
  const json none = json::object();
  EXPECT_EQ(got, (std::vector<json>{
                     {{"name", "firework_fire_chakri"}, {"params", none}},
                     {{"name", "firework_fire_bomb"}, {"params", none}},
                     {{"name", "firework_fire_rocketsingle"}, {"params", none}},
                     {{"name", "firework_place_anar_big"}, {"params", none}},
                     {{"name", "ad_reward_prompt"}, {"params", {{"ad_unit_id", "unit-7"}}}},
                     {{"name", "ad_reward_impression"}, {"params", {{"ad_unit_id", "unit-7"}}}},
                 }));
}

TEST_F(GlimoraFirebaseAnalyticsTest, TheFirstComponentSurvivesSceneLoads) {
  // The component sits under a parent on purpose: to survive, its object has to leave "Services",
  // which must go with the scene.
  engine::SceneRegistry::add(43, "AnalyticsHome", [](engine::Scene& s) {
    auto& root = s.createObject("Services");
    s.createObject("Analytics", &root.transform()).addComponent<GlimoraFirebaseAnalytics>();
  });
  engine::SceneRegistry::add(44, "AnalyticsOther", [](engine::Scene&) {});
  engine::Scene scene;
  scene.loadScene(43);
  auto first = GlimoraFirebaseAnalytics::Instance;
  ASSERT_TRUE(first);
  scene.loadScene(44);
  scene.tick(1.0 / 60);
  EXPECT_TRUE(first) << "kept across the load";
  EXPECT_NE(scene.find("Analytics"), nullptr) << "lifted out of the hierarchy that left";
  EXPECT_EQ(scene.find("Services"), nullptr) << "only the component's own object stays";

  scene.loadScene(43);  // home again: a second component, not a second survivor
  scene.tick(1.0 / 60);
  EXPECT_TRUE(GlimoraFirebaseAnalytics::Instance == first);
  // Two at this point: the survivor and the one scene 43 has just built again. Loading 44 takes
  // the second away and leaves one.
  EXPECT_EQ(scene.findObjectsOfType<GlimoraFirebaseAnalytics>().size(), 2u);
  scene.loadScene(44);
  scene.tick(1.0 / 60);
  EXPECT_EQ(scene.findObjectsOfType<GlimoraFirebaseAnalytics>().size(), 1u);
}

}  // namespace
}  // namespace glimora
