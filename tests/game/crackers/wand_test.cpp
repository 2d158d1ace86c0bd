// The magic wand: one shot's timeline (the flashes, the effect leaving and returning to the
// wand, the end report), taps during a shot, and the stand-alone wand whose bolt can hit a
// trigger volume.
#include <gtest/gtest.h>

#include "CrackerFixtures2.h"

namespace glimora::crackers::testing {
namespace {

using engine::Vec3;

struct WandTest : ItemTest {
  SceneObject& holder = scene.createObject("AirAnchor");
};

// The position is local to the bolt's parent, so moving the holder does not disturb the
// measurement.
float boltZ(const MagicWand& w) {
  return w.fireBoltAnimNode->transform().localPosition().z;
}

TEST_F(WandTest, TheFlashesFadeToDarkInHalfASecondWhateverTheFrameRate) {
  // At 1 fps a single frame is longer than the whole 0.5 s fade, which tests that the intensity
  // stops at 0 and does not go below it.
  for (double fps : {30.0, 60.0, 1.0}) {
    SCOPED_TRACE(::testing::Message() << fps << " fps");
    const double dt = 1.0 / fps;
    auto& obj = hold(wandTemplate<MagicWand>("MagicWand"), &holder);
    auto& w = *obj.getComponent<MagicWand>();
    scene.tick(dt);
    const double firedAt = now();
    lightUp(obj);
    EXPECT_FLOAT_EQ(w.fireBoltLight->intensity(), 4.0f);
    EXPECT_FLOAT_EQ(w.wandFireLight->intensity(), 5.0f);
    Milestones m;
    m.watch("bolt dark", [&] { return w.fireBoltLight->intensity() == 0.0f; });
    m.watch("tip dark", [&] { return w.wandFireLight->intensity() == 0.0f; });
    // The 1e-9 absorbs rounding in the summed frame times, which could otherwise delay the sample
    // by a frame.
    m.watch("at 0.2 s", [&] { return now() - firedAt >= 0.2 - 1e-9; });
    std::optional<float> boltAtQuarter, tipAtQuarter;
    const double end = now() + 1.0;
    // The loop is written out because the intensities must be read in the very frame that reaches
    // 0.2 s, while they are still changing.
    while (now() + 1e-9 < end) {
      scene.tick(dt);
      m.check();
      // The empty optional makes this happen once, so later frames do not overwrite the sample.
      if (!boltAtQuarter && m.happened("at 0.2 s")) {
        boltAtQuarter = w.fireBoltLight->intensity();
        tipAtQuarter = w.wandFireLight->intensity();
      }
    }
    if (fps == 1.0) {
      // At 1 fps the loop runs exactly one tick, so the current frame is the first one after
      // firing.
      EXPECT_EQ(m.frame("bolt dark"), engine::Time::frameCount()) << "a long frame jumps to 0";
    } else {
      EXPECT_NEAR(m.at("bolt dark") - firedAt, 0.5, 1e-6);
      EXPECT_NEAR(m.at("tip dark") - firedAt, 0.5, 1e-6);
      // At 0.2 s of a 0.5 s fade, 60% is left: 4 * 0.6 = 2.4 for the bolt and 5 * 0.6 = 3.0 for
      // the tip.
      EXPECT_NEAR(*boltAtQuarter, 2.4f, 1e-4f) << "a straight fade";
      EXPECT_NEAR(*tipAtQuarter, 3.0f, 1e-4f);
    }
    scene.destroy(obj);
    scene.tick(dt);
  }
}

TEST_F(WandTest, TheShotStaysWhereItWasFiredThenReturnsToTheWandAndTheEndFollowsAFrameLater) {
  const double dt = 1.0 / 60;
  auto& obj = hold(wandTemplate<MagicWand>("MagicWand"), &holder);
  auto& w = *obj.getComponent<MagicWand>();
  scene.tick(dt);
  EXPECT_FALSE(shown(w.wand_FX)) << "hidden until fired";
  EXPECT_FLOAT_EQ(w.animA->state("spiral")->speed, 5.0f);
  EXPECT_FLOAT_EQ(w.animB->state("firebolt")->speed, 5.0f);

  const double firedAt = now();
  lightUp(obj);
  EXPECT_TRUE(w.wandMagicActive);
  EXPECT_TRUE(shown(w.wand_FX));
  EXPECT_EQ(w.wand_FX->transform().parent(), nullptr) << "the effect leaves the wand";
  EXPECT_TRUE(w.animA->isPlaying("spiral"));
  EXPECT_TRUE(w.animB->isPlaying("firebolt"));
  // Once the effect has no parent this world position must hold, whatever the wand does, until the
  // shot is over.
  const Vec3 firedFrom = w.wand_FX->transform().position();

  run(0.5, dt);
  const float z0 = boltZ(w);
  run(0.2, dt);
  // The clip moves the bolt 2 units a second at normal speed, so at speed 5 it covers 5 * 2 * 0.2
  // = 2 units in 0.2 s.
  EXPECT_NEAR(boltZ(w) - z0, 5.0f * 2.0f * 0.2f, 1e-3f) << "the bolt flies at five times speed";

  // The player swings the wand; the shot does not follow.
  holder.transform().setPosition({0.4f, 0.1f, -0.2f});
  holder.transform().setEulerAngles({0.0f, 35.0f, 0.0f});
  Milestones m;
  m.watch("returned", [&] { return !w.wandMagicActive; });
  m.watch("reported", [&] { return !reports.empty(); });
  while (!m.happened("returned")) {
    // Checked before each tick, so the frame that brings the effect back, and moves it, is not
    // compared with the firing position.
    EXPECT_NEAR(glm::distance(w.wand_FX->transform().position(), firedFrom), 0.0f, 1e-5f);
    scene.tick(dt);
    m.check();
    // Ends the loop with a failure if the shot never returns; without it the test would hang.
    ASSERT_LT(now() - firedAt, 3.0);
  }
  EXPECT_NEAR(m.at("returned") - firedAt, 2.8, 1e-6);
  EXPECT_FALSE(shown(w.wand_FX));
  // The effect is a child of the wand again and takes the pose of the location node, which has
  // moved with the swung holder, and not its pose at firing.
  EXPECT_EQ(w.wand_FX->transform().parent(), &w.wandParent->transform());
  EXPECT_NEAR(glm::distance(w.wand_FX->transform().position(),
                            w.wand_FX_LocationNode->transform().position()),
              0.0f, 1e-5f);
  EXPECT_LT(engine::angleBetween(w.wand_FX->transform().rotation(),
                                 w.wand_FX_LocationNode->transform().rotation()),
            0.01f);
  // In the frame of the return nothing is reported yet; the next tick must bring the report.
  EXPECT_TRUE(reports.empty());
  scene.tick(dt);
  m.check();
  EXPECT_EQ(m.frame("reported"), m.frame("returned") + 1);
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_FALSE(obj.gone()) << "an air item stays for the next tap";
}

TEST_F(WandTest, ATapDuringAShotIsIgnoredAndAFreshShotFollowsTheEnd) {
  const double dt = 1.0 / 60;
  auto& obj = hold(wandTemplate<MagicWand>("MagicWand"), &holder);
  auto& w = *obj.getComponent<MagicWand>();
  scene.tick(dt);
  const double firedAt = now();
  lightUp(obj);
  run(1.0, dt);
  lightUp(obj);
  // The flash has been dark since 0.5 s, so an accepted tap would show here as an intensity of 4.
  EXPECT_LT(w.fireBoltLight->intensity(), 1e-6f) << "no second flash";
  // This reaches 3.5 s after firing. The shot reports at about 2.82 s, while one restarted by the
  // tap at 1 s would not have ended yet.
  run(2.5, dt);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NEAR(reports[0] - firedAt, 2.8 + dt, 1e-6);

  const double againAt = now();
  lightUp(obj);
  EXPECT_TRUE(w.wandMagicActive);
  EXPECT_FLOAT_EQ(w.fireBoltLight->intensity(), 4.0f);
  scene.tick(dt);
  // The bolt has flown during the first shot, so a position of 0 shows that the clip was rewound
  // and not resumed.
  EXPECT_NEAR(boltZ(w), 0.0f, 1e-6f) << "the animations start again from the beginning";
  run(3.0, dt);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NEAR(reports[1] - againAt, 2.8 + dt, 1e-6);
}

TEST_F(WandTest, TheStandAloneWandFiresOnTheFireButtonAndItsBoltHitsCutTheShotShort) {
  const double dt = 1.0 / 60;
  // A target 2.3 to 4.3 m in front of the wand.
  auto& target = scene.createObject("Target");
  target.transform().setPosition({0.0f, 0.0f, 3.3f});
  auto& box = target.addComponent<fx::BoxCollider>();
  box.size = {2.0f, 2.0f, 2.0f};
  // The box is handed to the template as the volume the bolt can hit, so it has to exist before
  // the wand is made.
  auto& obj =
      scene.instantiate(wandTemplate<MagicWandFX>("MagicWandFX", box.handleAs<fx::Collider>()));
  auto& w = *obj.getComponent<MagicWandFX>();
  auto* collision = w.fireBoltAnimNode->getComponentInChildren<FireBoltCollision>(true);
  ASSERT_NE(collision, nullptr);
  run(0.2, dt);
  EXPECT_FALSE(shown(w.wand_FX));
  EXPECT_TRUE(collision->ps) << "the bolt's system, taken when enabled";

  // The button is read during a frame, so the shot is timed from the end of that tick.
  pressFire();
  scene.tick(dt);
  const double firedAt = now();
  EXPECT_TRUE(w.wandMagicActive);
  EXPECT_TRUE(w.animB->isPlaying());
  // The hit flag is static, shared by all bolts, and is read here without an instance.
  auto hit = runUntil([] { return FireBoltCollision::wandHit; }, 1.0, dt);
  ASSERT_TRUE(hit) << "the bolt reaches the target";
  EXPECT_FALSE(collision->enter.empty());
  auto cut = runUntil([&] { return !w.animB->isPlaying(); }, 1.0, dt);
  ASSERT_TRUE(cut);
  // The extra frame allows for the wand noticing the hit after the flag is set, so the cut may
  // fall between 0.2 s and 0.2 s plus two frames.
  EXPECT_NEAR(*cut - *hit, 0.2 + dt, dt + 1e-6) << "0.2 s after the hit is seen";
  EXPECT_FALSE(w.animA->isPlaying());

  auto back = runUntil([&] { return !w.wandMagicActive; }, 3.0, dt);
  ASSERT_TRUE(back);
  // A hit stops the animations early but does not shorten the shot: the effect still returns after
  // 2.8 s.
  EXPECT_NEAR(*back - firedAt, 2.8, 1e-6);
  EXPECT_FALSE(shown(w.wand_FX));
  // The held wand reports one frame after its return, so half a second is ample for a report to
  // show up.
  run(0.5, dt);
  EXPECT_TRUE(reports.empty()) << "the stand-alone wand reports nothing";
}

}  // namespace
}  // namespace glimora::crackers::testing
