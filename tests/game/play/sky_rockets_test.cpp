// The sky rockets' shared record (landing point and height from the particle system, the
// once-only and freshness rules of received records) and the helpers of the launchers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/Firework.h"
#include "platform/engine/Engine.h"
#include "platform/fx/ParticleSystem.h"
#include "play/FireworksManager.h"
#include "play/UiUtils.h"

namespace glimora {
namespace {

// Gives each test reset statics, a scene and a simulated clock, so record ages are worked out from
// a known moment. The shell is a particle system with round motion values, from which a test can
// compute by hand the climb and travel that the shared record should contain.
struct SkyRocketTest : ::testing::Test {
  struct CleanSlate {
    CleanSlate() {
      engine::Statics::resetAll();
      engine::DeviceClock::simulate(*engine::LocalDateTime::parse("2020-11-14T20:00:00"), 330);
    }
  } cleanSlate;
  engine::Scene scene;

  // v_y = 30, v_z = 10, t = 2.9 s, f_y = 2, f_z = 4, gravity 0.5, scale (1, 2, 1.5).
  fx::ParticleSystem& shell() {
    auto& obj = scene.createObject("Shell");
    obj.transform().setLocalScale({1.0f, 2.0f, 1.5f});
    auto& ps = obj.addComponent<fx::ParticleSystem>();
    ps.main.startLifetime = 2.9f;
    ps.main.gravityModifier = 0.5f;
    ps.velocityOverLifetime.y = 30.0f;
    ps.velocityOverLifetime.z = 10.0f;
    ps.forceOverLifetime.y = 2.0f;
    ps.forceOverLifetime.z = 4.0f;
    return ps;
  }
};

TEST_F(SkyRocketTest, TheBurstHeightCountsTheLaunchTravelUpOnlyBetween90And270Degrees) {
  fx::ParticleSystem& ps = shell();
  const float t = 2.9f;
  // The local z scale of 1.5 stretches both the speed and the force: 43.5 + 25.23 = 68.73 m.
  const float travel = 1.5f * 10 * t + 0.5f * 1.5f * 4 * t * t;
  // The y scale of 2 applies to the speed and the force but not to gravity: 174 - 3.78 = 170.22 m.
  const float climb = 2.0f * 30 * t + 0.5f * (0.5f * -9.8f + 2.0f * 2) * t * t;
  struct Case {
    float pitch;
    bool upwards;
  };
  // At 90 and 270 degrees the cosine is almost zero, so the result is the climb alone. At 180 the
  // travel is added, giving about 238.95 m, and at 0 it is subtracted, giving about 101.49 m. Just
  // outside the range the 0.12 m is already subtracted, far more than the tolerance.
  for (Case c : {Case{90, true}, Case{270, true}, Case{180, true}, Case{89.9f, false},
                 Case{270.1f, false}, Case{0, false}}) {
    Firework f =
        FireworksManager::recordOf(ps, FireworkSkyshotType::gold, 28.6, 77.2, 0.0, c.pitch);
    // The cosine's sign is dropped, so the direction comes from the pitch range alone.
    const float vertical = std::abs(travel * std::cos(c.pitch * 0.017453292f));
    EXPECT_NEAR(f.heightInMeter, climb + (c.upwards ? vertical : -vertical), 1e-3f) << c.pitch;
  }
  Firework level = FireworksManager::recordOf(ps, FireworkSkyshotType::gold, 28.6, 77.2, 90.0, 90);
  EXPECT_EQ(level.duration, 2) << "2.9 s of lifetime is stored as 2";
  EXPECT_EQ(level.fireworkId, 1);
  EXPECT_EQ(level.fireworkType, "MultiShotSkyRocket");
  EXPECT_DOUBLE_EQ(level.startLat, 28.6);
  EXPECT_NEAR(level.finalLat, 28.6, 1e-4) << "flown due east";
  // A degree of longitude shrinks with the cosine of the latitude. At 28.6 degrees it is about
  // 97,460 m, so 68.73 m is roughly 0.0007 of a degree, and the difference is turned back into
  // metres for the comparison.
  EXPECT_NEAR((level.finalLng - 77.2) * 111000 * std::cos(28.6 * 3.14159265 / 180), travel, 1.0);
}

struct Shown : FireworksManager::FireworksListener {
  std::vector<std::string> keys;
  void onFireworkAdded(Firework f) override { keys.push_back(f.key); }
};

TEST_F(SkyRocketTest, AReceivedRocketIsShownOnceAndOnlyWhileFresh) {
  GeoFireController controller;
  Shown shown;
  // The bridge registers itself with the controller and reports to the listener, so both are
  // declared first and outlive it.
  FireworksManager bridge(controller, shown);
  const std::int64_t now = engine::DeviceClock::unixMillis();
  auto record = [](std::string key, std::int64_t createdAt, std::int64_t duration) {
    Firework f;
    f.key = std::move(key);
    f.createdAt = createdAt;
    f.duration = duration;
    return f;
  };
  ASSERT_TRUE(controller.remoteFireworkAddedListener) << "the bridge listens to the controller";
  controller.onFireworkReceivedFromDb(record("a", now, 3));
  controller.onFireworkReceivedFromDb(record("a", now, 3));
  // A duration of 2 puts the end 4000 ms after createdAt, and the end itself is already too late.
  // The 1 ms margin needs the clock to stand still between reading now and this call.
  bridge.onRemoteFirework(record("edge", now - 3999, 2));  // 1 ms before its end
  bridge.onRemoteFirework(record("over", now - 4000, 2));  // at its end
  bridge.onRemoteFirework(record("late", now - 60000, 2));
  // This copy is fresh but is still refused: the stale one before it used up the key, so a key is
  // remembered even when its record is not shown.
  bridge.onRemoteFirework(record("late", now, 2));  // its key is spent
  // In milliseconds this duration would not fit in 64 bits. A wrapped product could put the end in
  // the past, so the record being shown proves that the sum does not overflow.
  bridge.onRemoteFirework(record("huge", now, std::int64_t{1} << 62));
  EXPECT_EQ(shown.keys, (std::vector<std::string>{"a", "edge", "huge"}));
}

TEST_F(SkyRocketTest, ThemeImagesFaceTheViewerOnlyWhenTheRocketFliesSideways) {
  // The sideways ranges are 70 to 110 and 250 to 290 degrees, limits included.
  for (auto [yaw, turned] :
       {std::pair{69.9f, false}, std::pair{70.0f, true}, std::pair{110.0f, true},
        std::pair{110.1f, false}, std::pair{250.0f, true}, std::pair{290.0f, true},
        std::pair{300.0f, false}}) {
    auto& rocket = scene.createObject("Rocket");
    rocket.transform().setEulerAngles({0.0f, yaw, 0.0f});
    auto& image = scene.createObject("Flag", &rocket.transform());
    image.setTag("FireworkImage");
    auto& hidden = scene.createObject("Hidden", &rocket.transform());
    hidden.setTag("FireworkImage");
    hidden.setActive(false);
    UiUtils::ChangeImageRotationForUsFireworks(rocket);
    // The image inherits the rocket's yaw as its child, so its world rotation is near identity
    // only if the call turned it back.
    EXPECT_EQ(engine::angleBetween(image.transform().rotation(), engine::identityQuat()) < 0.01f,
              turned)
        << yaw;
    // An inactive image keeps the inherited yaw. Even the closest case, 300 degrees, is 60 degrees
    // away from facing the viewer.
    EXPECT_GT(engine::angleBetween(hidden.transform().rotation(), engine::identityQuat()), 1.0f);
    scene.destroyImmediate(rocket);
  }
}

TEST_F(SkyRocketTest, TheFirstParticleSystemIsTheObjectsOwnElseAnActiveDescendants) {
  auto& root = scene.createObject("Rocket");
  auto& off = scene.createObject("Off", &root.transform());
  off.addComponent<fx::ParticleSystem>();
  off.setActive(false);
  EXPECT_EQ(UiUtils::GetFirstParticleSystemInObject(root), nullptr);
  auto& trail = scene.createObject("Trail", &root.transform());
  auto& ps = trail.addComponent<fx::ParticleSystem>();
  EXPECT_EQ(UiUtils::GetFirstParticleSystemInObject(root), &ps);
  // The object's own system is added last, so its being returned shows that ownership wins over
  // the order of creation.
  auto& own = root.addComponent<fx::ParticleSystem>();
  EXPECT_EQ(UiUtils::GetFirstParticleSystemInObject(root), &own);
}

TEST(FireworkRecordTest, RoundTripsItsJsonAndRefusesRecordsThatAreNotOne) {
  Firework f;
  f.key = "-Nabc";
  f.fireworkId = 4;
  f.fireworkType = "SingleShotSkyRocket";
  f.heightInMeter = 81.5f;
  f.finalLat = 28.7;
  f.finalLng = 77.3;
  const std::string json = f.toJson();
  // A find result of 0 means that the text starts with this prefix.
  EXPECT_EQ(json.find("{\"key\":\"-Nabc\",\"fireworkId\":4,\"fireworkType\""), 0u)
      << "fields in declared order: " << json;
  auto back = Firework::fromJson(json);
  ASSERT_TRUE(back);
  // Comparing the text of both records covers each field that is written out, not just those set
  // above.
  EXPECT_EQ(back->toJson(), json);

  struct Case {
    std::string json;
    const char* message;
  };
  // The id 3000000000 is whole but exceeds the 32-bit maximum of 2147483647. The last row is both
  // too long and of the wrong type for a key, and the length is what gets reported.
  const Case cases[] = {
      {"[1, 2]", "must be a JSON object"},
      {"{\"fireworkId\": \"four\"}", "\"fireworkId\" must be a whole number"},
      {"{\"fireworkId\": 3000000000}", "\"fireworkId\" is out of range"},
      {"{\"finalLat\": \"north\"}", "\"finalLat\" must be a number"},
      {"{\"isAlreadyDisplayed\": 1}", "must be true or false"},
      {"{\"key\": " + std::string(5000, '1') + "}", "over the 4096-byte limit"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Firework::fromJson(c.json, &error)) << c.json.substr(0, 40);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // A number counts as whole by its value and not its spelling, so 2.0 is accepted as an id.
  auto sparse = Firework::fromJson("{\"fireworkId\": 2.0, \"duration\": 3}");
  ASSERT_TRUE(sparse);
  EXPECT_EQ(sparse->fireworkId, 2);
  EXPECT_EQ(sparse->text, "default") << "absent fields keep their defaults";
}

}  // namespace
}  // namespace glimora
