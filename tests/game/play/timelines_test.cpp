// The timeline components rocket templates carry: the five-stage display, the ten-launch
// sequence and the delayed particle start.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/fx/ParticleSystem.h"
#include "play/FireworkLauncher.h"
#include "play/PlayRocket.h"
#include "play/RocketHandler.h"

namespace glimora {
namespace {

// The frame step is also the timing resolution: a change is noticed at the end of a tick, so the
// tests allow one step plus a little rounding error.
constexpr double DT = 0.05;

struct TimelineTest : ::testing::Test {
  struct CleanSlate {
    // The tests compare absolute readings of the engine's clock, so each one needs time to start
    // again from zero.
    CleanSlate() { engine::Statics::resetAll(); }
  } cleanSlate;
  engine::Scene scene;
  // The key is the object's name, so watched objects need distinct names.
  std::map<std::string, double> firstSeen;

  // Runs for `seconds`, noting when each watched object is first active.
  void run(double seconds, const std::vector<engine::SceneObject*>& watched) {
    // Adding 0.5 rounds to the nearest count. Without it, a quotient that came out just under 3620
    // for 181 s would lose a tick.
    for (int i = 0; i < static_cast<int>(seconds / DT + 0.5); ++i) {
      scene.tick(DT);
      for (auto* o : watched)
        if (o->activeSelf() && !firstSeen.contains(o->name()))
          firstSeen[o->name()] = engine::Time::time();
    }
  }
};

TEST_F(TimelineTest, TheFiveDisplaysAppearAtTheirOwnFixedTimes) {
  auto& show = scene.createObject("Show");
  auto& handler = show.addComponent<RocketHandler>();
  // If this value were used, the first display would appear at 1 s and miss the expected 5.
  handler.delayOne = 1;  // a template's value is not used
  std::vector<engine::SceneObject*> displays;
  for (auto* slot : {&handler.displayOne, &handler.displayTwo, &handler.displayThree,
                     &handler.displayFour, &handler.displayFive}) {
    auto& d =
        scene.createObject("Display" + std::to_string(displays.size() + 1), &show.transform());
    // Each display starts inactive, so its first active moment is the handler's doing.
    d.setActive(false);
    *slot = d.handle();
    displays.push_back(&d);
  }
  run(181.0, displays);
  const double expected[] = {5, 33, 68, 136, 180};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(firstSeen["Display" + std::to_string(i + 1)], expected[i], DT + 1e-6) << i;
  }
}

TEST_F(TimelineTest, TheLauncherLaunchesItsTenRocketsOneEveryFiveSecondsThenStops) {
  auto& launcher = scene.createObject("Launcher").addComponent<FireworkLauncher>();
  std::vector<double> launched;
  for (int i = 0; i < 10; ++i) {
    // The entries count from 0 while the clones count from 1. Each entry's x equals its index, so
    // launch 10 is recognised by x = 9.
    launcher.fireworks[static_cast<std::size_t>(i)] = {
        {"Rocket" + std::to_string(i + 1),
         [&launched](engine::SceneObject&) { launched.push_back(engine::Time::time()); }},
        engine::Vec3(static_cast<float>(i), 0.0f, 0.0f),
        engine::identityQuat()};
  }
  // The last launch is due at 1 + 5 * 9 = 46 s. Running on to 70 s would expose an eleventh, which
  // would come at 51 s.
  run(70.0, {});
  ASSERT_EQ(launched.size(), 10u);
  for (int i = 0; i < 10; ++i)
    EXPECT_NEAR(launched[i], 1.0 + 5.0 * i, DT + 1e-6) << i;
  EXPECT_EQ(launcher.fireworkCount, 10);
  ASSERT_TRUE(launcher.fireworkClone[10]);
  EXPECT_FLOAT_EQ(launcher.fireworkClone[10]->transform().position().x, 9.0f) << "at its own pose";
  EXPECT_FALSE(launcher.fireworkClone[0]) << "slot n holds launch n";
}

TEST_F(TimelineTest, ParticlesStartAtOnceOnAwakeOrAfterTheirWait) {
  auto make = [&](const char* name, bool awake, float wait) {
    auto& obj = scene.createObject(name);
    auto& ps = obj.addComponent<fx::ParticleSystem>();
    ps.main.playOnAwake = false;
    ps.stop(true, fx::StopBehavior::StopEmittingAndClear);  // it played when it was added
    auto& p = obj.addComponent<PlayRocket>();
    p.playOnAwake = awake;
    p.waitTime = wait;
    p.particleSystemComponent = ps.handleAs<fx::ParticleSystem>();
    return &ps;
  };
  // The 4 s wait is longer than the whole test, so these particles can play only if the wait is
  // ignored.
  fx::ParticleSystem* awake = make("Awake", true, 4.0f);
  fx::ParticleSystem* later = make("Later", false, 2.0f);
  run(0.1, {});
  EXPECT_TRUE(awake->isPlaying()) << "on awake the wait is dropped";
  EXPECT_FALSE(later->isPlaying());
  // Together with the first 0.1 s this makes 2.1 s, just past the second object's wait of 2 s.
  run(2.0, {});
  EXPECT_TRUE(later->isPlaying());
}

}  // namespace
}  // namespace glimora
