// The hand-held sparkler: its burn timeline at different frame rates, the reset that readies it
// for the next light, lighting while it burns, the stand-alone variant that burns once, and
// the flickering lights.
#include <gtest/gtest.h>

#include <deque>
#include <numeric>

#include "CrackerFixtures2.h"

namespace glimora::crackers::testing {
namespace {

// The main sparkle goes out when the offset has moved 0.4 at 0.085 a second, after a 0.4 s wait:
// 0.4 + 4.706 = about 5.106 s from lighting.
constexpr double OUT_AT = 0.4 + 0.4 / 0.085;  // the main sparkle goes out

// Member initialisers run after the ItemTest base is built, so the holder can be made from the
// scene right here.
struct SparklerTest : ItemTest {
  SceneObject& holder = scene.createObject("AirAnchor");
};

float glowHeight(const Phooljhadi& p) {
  return p.burnGlowTop->transform().localScale().y;
}
// The component is dereferenced unchecked, so the template must put an Animation on the
// sparklerAnim object.
fx::Animation& stickAnimation(const Phooljhadi& p) {
  return *p.sparklerAnim->getComponent<fx::Animation>();
}
engine::Vec2 detailOffset(const Phooljhadi& p) {
  return p.sparklerMesh->getComponent<fx::Renderer>()->material().textureOffset(
      sparkler::DETAIL_TEXTURE);
}

TEST_F(SparklerTest, BurnsDownReportsItsEndAndResetsOnTheFrameAfterTheSparkleGoesOut) {
  // Both rates must give the same times in seconds; only the glow's growth is counted in frames.
  for (double fps : {30.0, 60.0}) {
    SCOPED_TRACE(::testing::Message() << fps << " fps");
    const double dt = 1.0 / fps;
    // The list outlives a pass of the loop. Left uncleared, the first burn's report would trip the
    // "reported" milestone at once in the second pass and make the final count 2.
    reports.clear();
    auto& obj = hold(sparklerTemplate<Phooljhadi>("Phooljhadi"), &holder);
    auto& p = *obj.getComponent<Phooljhadi>();
    run(0.5, dt);
    EXPECT_FALSE(shown(p.sparklerFX)) << "hidden until lit";
    EXPECT_FLOAT_EQ(glowHeight(p), 0.5f) << "the tip glow starts at half height";

    // The time is read before lighting, and no frame runs until the checks below are done, so they
    // see what lighting itself sets.
    const double litAt = now();
    lightUp(obj);
    EXPECT_EQ(p.MatchLit, 1);
    EXPECT_TRUE(shown(p.sparklerFX));
    EXPECT_TRUE(p.smokeParticles->isPlaying());
    EXPECT_TRUE(stickAnimation(p).isPlaying());
    // Lighting puts the offset at 0.05; it stays there for the first 0.4 s and then climbs.
    EXPECT_FLOAT_EQ(detailOffset(p).x, 0.05f);

    Milestones m;
    // The small margin keeps float rounding of 0.05 from counting as movement.
    m.watch("burning", [&] { return p.offset > 0.05f + 1e-6f; });
    m.watch("glow grows", [&] { return glowHeight(p) > 0.5f; });
    m.watch("full glow", [&] { return glowHeight(p) >= 0.9999f; });
    m.watch("out", [&] { return !shown(p.mainFX); });
    m.watch("reported", [&] { return !reports.empty(); });
    // Six seconds cover the 5.106 s burn plus the frame in which the end is reported.
    run(6.0, dt, &m);

    // The tolerance can be tiny because 0.4 s is a whole number of frames at both rates: 12 at 30
    // fps and 24 at 60.
    EXPECT_NEAR(m.at("burning") - litAt, 0.4, 1e-6);
    // The glow waits until the offset has gone from 0.05 to 0.06, which takes 0.01 / 0.085 = 0.118
    // s. That is no whole number of frames, hence a tolerance of one frame.
    EXPECT_NEAR(m.at("glow grows") - litAt, 0.4 + 0.01 / 0.085, dt);
    // From 0.5 to 1.0 in 50 frames is 0.01 a frame, whatever the frame length: about 1.67 s at 30
    // fps but 0.83 s at 60. Scaling the step by time would break this check.
    EXPECT_NEAR(static_cast<double>(m.frame("full glow") - m.frame("glow grows")), 50.0, 1.0)
        << "the glow grows a step a frame";
    EXPECT_NEAR(m.at("out") - litAt, OUT_AT, dt);
    // The report must come exactly one frame after the sparkle is hidden, neither in the same
    // frame nor later.
    EXPECT_EQ(m.frame("reported"), m.frame("out") + 1);
    ASSERT_EQ(reports.size(), 1u);

    // Reset, and still there to be lit again.
    EXPECT_FALSE(obj.gone());
    EXPECT_EQ(p.MatchLit, 0);
    EXPECT_EQ(p.offset, 0.0f);
    EXPECT_FALSE(shown(p.sparklerFX));
    EXPECT_TRUE(shown(p.mainFX));
    EXPECT_FALSE(stickAnimation(p).isPlaying());
    // The reset leaves the glow at half of burnGlowScale, while burnGlowScale itself keeps its
    // grown value of at least 1. That is why a second burn starts differently from the first.
    EXPECT_NEAR(glowHeight(p), p.burnGlowScale * 0.5f, 1e-6f);
    EXPECT_GE(p.burnGlowScale, 1.0f);
    for (auto& sparks : p.spartParticles)
      EXPECT_FALSE(sparks->isPlaying()) << sparks->name();
    EXPECT_TRUE(p.smokeParticles->isPlaying()) << "the smoke is left to finish by itself";
    // The sparkler is removed and a frame is run before the next pass puts a new one on the same
    // holder.
    scene.destroy(obj);
    scene.tick(dt);
  }
}

TEST_F(SparklerTest, LightingWhileBurningChangesNothingAndAfterTheEndItLightsAgainAtOnce) {
  const double dt = 1.0 / 60;
  auto& obj = hold(sparklerTemplate<Phooljhadi>("Phooljhadi"), &holder);
  auto& p = *obj.getComponent<Phooljhadi>();
  scene.tick(dt);
  const double litAt = now();
  lightUp(obj);
  run(1.0, dt);
  // After 1 s the offset is about 0.05 + 0.6 * 0.085 = 0.101. No frame runs before the comparison,
  // so it can be exact, and a restart would show as a fall back to 0.05.
  const float offsetBefore = p.offset;
  lightUp(obj);
  EXPECT_EQ(p.offset, offsetBefore) << "a second light does not restart the burn";
  auto done = runUntil([&] { return !reports.empty(); }, 10.0, dt);
  ASSERT_TRUE(done);
  // The extra frame is the one between the sparkle going out and the report. A burn restarted by
  // the second light would end about a second later and fail here.
  EXPECT_NEAR(*done - litAt, OUT_AT + dt, dt);
  EXPECT_EQ(reports.size(), 1u);

  // Lit again straight after the report: a whole second burn, whose glow is at full height
  // from the first frame past the start.
  const double relitAt = now();
  lightUp(obj);
  EXPECT_EQ(p.MatchLit, 1);
  EXPECT_TRUE(shown(p.sparklerFX));
  // Two halvings give the quarter: a burnGlowScale of 1.0 leaves 0.5 after the burn's end and 0.25
  // once lit again.
  EXPECT_NEAR(glowHeight(p), p.burnGlowScale * 0.25f, 1e-6f) << "halved at the reset again";
  // An offset of 0.06 is where the glow starts to grow. In this burn it is at full height on the
  // first frame past that point, with no climb of 50 frames, because burnGlowScale was kept.
  auto grown = runUntil([&] { return p.offset > 0.06f; }, 1.0, dt);
  ASSERT_TRUE(grown);
  EXPECT_FLOAT_EQ(glowHeight(p), p.burnGlowScale);
  // Reports add up over both burns, so the second end is the moment the count reaches 2.
  done = runUntil([&] { return reports.size() == 2; }, 10.0, dt);
  ASSERT_TRUE(done);
  EXPECT_NEAR(*done - relitAt, OUT_AT + dt, dt);
}

TEST_F(SparklerTest, TheStandAloneSparklerLightsOnTheFireButtonAndBurnsOnlyOnce) {
  const double dt = 1.0 / 60;
  auto& obj = scene.instantiate(sparklerTemplate<Sparkler>("Sparkler"));
  auto& s = *obj.getComponent<Sparkler>();
  run(0.5, dt);
  EXPECT_EQ(s.MatchLit, 0);
  // The press takes effect in the next frame, so the burn is timed from after that tick.
  pressFire();
  scene.tick(dt);
  const double litAt = now();
  EXPECT_EQ(s.MatchLit, 1);
  EXPECT_TRUE(shown(s.sparklerFX));
  auto out = runUntil([&] { return !shown(s.mainFX); }, 30.0, dt);
  ASSERT_TRUE(out);
  // The same 0.4 of travel at 0.017 a second, a fifth of the hand-held speed, takes 23.5 s, so the
  // end comes near 23.9 s, within the 30 s limit above.
  EXPECT_NEAR(*out - litAt, 0.4 + 0.4 / 0.017, dt);
  run(0.5, dt);
  EXPECT_EQ(s.offset, 0.0f);
  // The offset returns to 0 but MatchLit stays 1, unlike the hand-held sparkler, which sets it
  // back to 0 to be lit again.
  EXPECT_EQ(s.MatchLit, 1) << "burnt once, it cannot be lit again";
  pressFire();
  // One second is longer than the 0.4 s wait, so a new burn would have moved the offset by the
  // checks below.
  run(1.0, dt);
  EXPECT_EQ(s.offset, 0.0f);
  EXPECT_FALSE(shown(s.mainFX));
  EXPECT_TRUE(reports.empty()) << "the stand-alone sparkler reports nothing";
}

// Every frame the intensity is the mean of the last N draws of the seeded random numbers.
template <class Flicker>
void expectSmoothedOver(engine::Scene& scene, std::size_t n) {
  auto& obj = scene.createObject("Candle");
  auto& light = obj.addComponent<fx::Light>();
  obj.addComponent<Flicker>().flickeringLight = light.template handleAs<fx::Light>();
  engine::Random::setSeed(77);
  std::vector<float> draws(40);
  // The draws are recorded first. Setting the same seed again below makes the component receive
  // these same values, in this order.
  for (float& d : draws)
    d = engine::Random::value();
  engine::Random::setSeed(77);
  // The window starts as n zeros, so the light rises from dark. With n = 2 and draws of 0.6 and
  // 0.2, the expected levels are 0.3 and then 0.4.
  std::deque<float> window(n, 0.0f);
  for (float d : draws) {
    scene.tick(1.0 / 60);
    window.pop_front();
    window.push_back(d);
    const float mean = std::accumulate(window.begin(), window.end(), 0.0f) / n;
    ASSERT_NEAR(light.intensity(), mean, 1e-5f) << "frame " << engine::Time::frameCount();
  }
}

TEST_F(SparklerTest, FlickeringLightsAverageTheLastTwoOrTwentyRandomLevels) {
  expectSmoothedOver<FlickeringLight>(scene, 2);
}

TEST_F(SparklerTest, TheSparklersFlickeringLightIsTheOneOverTwentyFrames) {
  // The nested class shares its name with the one tested above but averages over 20 frames. The 40
  // draws fill that window by frame 20 and then slide it for 20 more.
  expectSmoothedOver<Sparkler_Firework::FlickeringLight>(scene, 20);
}

}  // namespace
}  // namespace glimora::crackers::testing
