// The bombs: the fuse's burn time at any frame rate, the explosion with its flash, effects and
// sound, the end report, the lighting guard, resets while burning and while fading, the
// flicker, the ground crack, the stand-alone bombs on the fire buttons, and a template with
// parts missing.
#include <gtest/gtest.h>

#include <set>

#include "CrackerFixtures1.h"
#include "crackers/Bomb.h"
#include "crackers/BombGroundCrack.h"
#include "crackers/Bomb_Firework.h"
#include "crackers/Bomb_GroundCrack.h"
#include "crackers/Bomb_Shockwave.h"

namespace glimora::crackers::testing {
namespace {

// The cord's texture offset moves 0.11 per second and the fuse ends at 0.43, which gives about
// 3.91 s.
constexpr double BURN = 0.43 / 0.11;  // the fuse, in seconds
constexpr double EPS = 1e-6;

struct Bombs : CrackerTest {
  // Finds the cord by its place in the template and dereferences it unchecked, so it only suits
  // bombs built with a "Fuse" child.
  fx::Renderer& cord(SceneObject& bomb) {
    return *bomb.transform().find("Fuse")->object().getComponent<fx::Renderer>();
  }
  // Measures how far the fuse has burnt: 0 when fresh, about 0.43 at its end.
  float fuseOffset(SceneObject& bomb) { return cord(bomb).material().mainTextureOffset().x; }

  // Places, lights and follows one bomb of class B; returns its milestones.
  template <class B>
  Milestones followBomb(double dt, double* litAt) {
    SceneObject& obj = place(bombTemplate<B>("Bomb"));
    scene.tick(dt);
    // A handle, because the manager removes the bomb after the report while this function is still
    // following it.
    auto bomb = obj.getComponent<B>()->template handleAs<B>();
    Milestones m;
    // The hidden Dynamite marks the explosion. The handle is tested first because the watcher may
    // be called after the bomb has been removed.
    m.watch("explosion", [bomb] { return bomb && !shown(bomb->Dynamite); });
    m.watch("report", [this] { return !reports.empty(); });
    *litAt = now();
    lightUp(obj);
    EXPECT_TRUE(shown(bomb->FuseCentre)) << "the fuse tip glows as soon as it is lit";
    // Halfway, at about 1.95 s, the offset should be 0.215. The tolerance is what the cord scrolls
    // in two frames, about 0.007 at 30 fps.
    run(BURN / 2, dt, &m);
    EXPECT_NEAR(fuseOffset(obj), 0.43 / 2, 0.11 * 2 * dt) << "the cord scrolls as it burns";
    EXPECT_FALSE(m.happened("explosion"));
    // Steps by hand in order to stop in the very frame of the explosion, whose state is checked
    // next. The 10 s limit turns a fuse that never ends into a failure instead of a hang.
    while (!m.happened("explosion") && now() < *litAt + 10.0) {
      scene.tick(dt);
      m.check();
    }
    // The frame of the explosion: the flash at its brightest, the tip gone, the effect on.
    EXPECT_GT(bomb->ExplodeLight->intensity(), 3.5f * (1.0f - 1.01f * static_cast<float>(dt)));
    EXPECT_FALSE(shown(bomb->FuseCentre));
    EXPECT_TRUE(shown(bomb->explosionFX));
    // Taken on the audio clock, since the peak level below is asked for in that time.
    const double bangAt = fx::AudioSystem::dspTime();
    float lastFlash = bomb->ExplodeLight->intensity();
    bool flashFalls = true;
    while (!m.happened("report") && now() < *litAt + 12.0) {
      scene.tick(dt);
      m.check();
      // Once the bomb has been removed its light can no longer be read; lastFlash keeps the last
      // value seen.
      if (!bomb) break;
      flashFalls = flashFalls && bomb->ExplodeLight->intensity() <= lastFlash;
      lastFlash = bomb->ExplodeLight->intensity();
    }
    EXPECT_TRUE(flashFalls) << "the flash fades without a step back";
    // Exactly zero, not merely small: the fade has to finish on 0 while the bomb still exists.
    EXPECT_EQ(lastFlash, 0.0f);
    EXPECT_GT(fx::AudioSystem::peakLevel(bangAt, bangAt + 0.5), 0.1f) << "the bang is heard";
    return m;
  }
};

TEST_F(Bombs, FuseBurnsAbout3_9SecondsAtAnyFrameRateAndTheEndIsReportedASecondLater) {
  auto check = [this]<class B>(double fps) {
    // Reports of the pass before would end the fade loop at once.
    reports.clear();
    const double dt = 1.0 / fps;
    double lit = 0.0;
    Milestones m = followBomb<B>(dt, &lit);
    const double burn = m.at("explosion") - lit;
    // The fuse ends on its first step at or past 0.43; the explosion follows next frame.
    EXPECT_GE(burn, BURN - EPS) << fps << " fps";
    // One frame for the last step's overshoot and one for the explosion after it. At 30 fps a step
    // is 0.00367, so 0.43 takes 118 steps or 3.93 s; the next frame is at 3.97 s, inside the limit
    // of 3.98 s.
    EXPECT_LE(burn, BURN + 2 * dt + EPS) << fps << " fps";
    const double fade = m.at("report") - m.at("explosion");
    EXPECT_GE(fade, 1.0 - EPS) << fps << " fps";
    EXPECT_LE(fade, 1.0 + dt + EPS) << fps << " fps";
  };
  for (double fps : {30.0, 60.0}) {
    check.template operator()<Bomb>(fps);
    check.template operator()<BombGroundCrack>(fps);
  }
}

TEST_F(Bombs, TheEndIsReportedOnceAndTheManagerRemovesTheBomb) {
  auto& obj = place(bombTemplate<Bomb>("Bomb"));
  auto handle = obj.handle();
  scene.tick(1.0 / 60);
  // Held apart from the bomb so that the callback below can ask whether the light still exists.
  auto flash = obj.getComponent<Bomb>()->ExplodeLight;
  EXPECT_EQ(flash->intensity(), 0.0f) << "dark from the first frame on";
  // Stays at -1 if the event never comes, and becomes -2 if the light is already gone by then.
  // Either value fails the comparison with 0.
  float flashAtReport = -1.0f;
  // Reads the flash inside the event itself; a look after the tick could miss a light that was put
  // out too late.
  auto c = ARFireworksManager::OnFireworkEndEvent.connect(
      [&] { flashAtReport = flash ? flash->intensity() : -2.0f; });
  lightUp(obj);
  ASSERT_TRUE(runUntil([this] { return !reports.empty(); }, 6.0, 1.0 / 60));
  EXPECT_EQ(flashAtReport, 0.0f) << "the flash is out when the end is reported";
  scene.tick(1.0 / 60);
  EXPECT_FALSE(handle) << "the firework manager removed the spent bomb";
  EXPECT_FALSE(ARFireworksManager::objectInstancePlaced);
  // Time for a second report to show up, if any routine were still running.
  run(3.0, 1.0 / 60);
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(Bombs, LightingAgainWhileTheFuseBurnsStartsNoSecondFuse) {
  const double dt = 1.0 / 60;
  auto& obj = place(bombTemplate<Bomb>("Bomb"));
  scene.tick(dt);
  auto bomb = obj.getComponent<Bomb>()->handleAs<Bomb>();
  // Keeps the bomb after its report, so that the light on a spent bomb further down has a target.
  ARFireworksManager::ActiveFireworkPlacementType = ItemData::Placement::Air;  // kept after
  // Counted after the first run, so whatever the bomb runs before being lit is included and the
  // light must add exactly one.
  const std::size_t before = scene.routineCount();
  const double lit = now();
  lightUp(obj);
  lightUp(obj);
  // Called directly as well, so the guard has to hold in the bomb's own method too.
  bomb->StartBomb();
  EXPECT_EQ(scene.routineCount(), before + 1);
  run(1.0, dt);
  lightUp(obj);
  EXPECT_EQ(scene.routineCount(), before + 1);
  auto explodedAt = runUntil([bomb] { return !shown(bomb->Dynamite); }, 5.0, dt);
  ASSERT_TRUE(explodedAt);
  // A fuse restarted by the light at 1 s would explode near 4.9 s, far beyond this limit of about
  // 3.94 s.
  EXPECT_LE(*explodedAt - lit, BURN + 2 * dt + EPS) << "the fuse was not restarted";
  ASSERT_TRUE(runUntil([this] { return !reports.empty(); }, 2.0, dt));
  // Spent: a light after the explosion does nothing either.
  lightUp(obj);
  run(0.5, dt);
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(Bombs, ResetWhileBurningLeavesItUnexplodedAndLightableAgain) {
  const double dt = 1.0 / 60;
  auto& obj = place(bombTemplate<Bomb>("Bomb"));
  scene.tick(dt);
  auto bomb = obj.getComponent<Bomb>()->handleAs<Bomb>();
  lightUp(obj);
  // Roughly half the fuse, with the offset near 0.22, so the reset has something to undo.
  run(2.0, dt);
  bomb->ResetBomb();
  EXPECT_EQ(fuseOffset(obj), 0.0f);
  EXPECT_FALSE(shown(bomb->FuseCentre));
  EXPECT_EQ(bomb->fuseLit, 0.0f);
  // Longer than a full fuse of 3.91 s, so neither the old fuse running on nor one started afresh
  // by the reset could go unnoticed.
  run(4.0, dt);
  EXPECT_TRUE(shown(bomb->Dynamite)) << "the burning fuse ended without exploding";
  EXPECT_FALSE(shown(bomb->explosionFX));
  EXPECT_TRUE(reports.empty());

  const double relit = now();
  lightUp(obj);
  auto explodedAt = runUntil([bomb] { return !shown(bomb->Dynamite); }, 5.0, dt);
  ASSERT_TRUE(explodedAt) << "a reset bomb lights again";
  // Allows BURN up to BURN plus two frames. A fuse that kept its first 2 s would explode much too
  // early.
  EXPECT_NEAR(*explodedAt - relit, BURN + dt, dt + EPS) << "with a full fuse";
  EXPECT_TRUE(runUntil([this] { return !reports.empty(); }, 2.0, dt));
}

// No frame passes between the reset and the light, so the old routine gets no turn in which to
// notice the reset. It must be gone all the same, or two routines would burn one cord.
TEST_F(Bombs, ResetAndRelitInOneFrameBurnsOneFullFuseAndReportsOnce) {
  const double dt = 1.0 / 60;
  auto& obj = place(bombTemplate<Bomb>("Bomb"));
  scene.tick(dt);
  auto bomb = obj.getComponent<Bomb>()->handleAs<Bomb>();
  const std::size_t before = scene.routineCount();
  lightUp(obj);
  run(1.0, dt);
  bomb->ResetBomb();
  const double relit = now();
  lightUp(obj);
  EXPECT_EQ(scene.routineCount(), before + 1) << "one fuse burns";
  auto explodedAt = runUntil([bomb] { return !shown(bomb->Dynamite); }, 5.0, dt);
  ASSERT_TRUE(explodedAt);
  EXPECT_NEAR(*explodedAt - relit, BURN + dt, dt + EPS) << "a full fuse, not a doubled one";
  // The one report is due a second after the explosion; the rest of the time would expose another
  // from a leftover routine.
  run(3.0, dt);
  EXPECT_EQ(reports.size(), 1u);
}

// The reset restores what is visible but does not cancel the fade. The fade sets the light from
// its own progress, so the darkness lasts until its next step, and the report keeps its time.
TEST_F(Bombs, ResetDuringTheFlashDarkensItForAFrameButTheFadeAndReportGoOn) {
  const double dt = 1.0 / 60;
  auto& obj = place(bombTemplate<Bomb>("Bomb"));
  scene.tick(dt);
  auto bomb = obj.getComponent<Bomb>()->handleAs<Bomb>();
  lightUp(obj);
  auto explodedAt = runUntil([bomb] { return !shown(bomb->Dynamite); }, 5.0, dt);
  ASSERT_TRUE(explodedAt);
  run(0.3, dt);
  bomb->ResetBomb();
  EXPECT_EQ(bomb->ExplodeLight->intensity(), 0.0f);
  EXPECT_TRUE(shown(bomb->Dynamite));
  EXPECT_FALSE(shown(bomb->explosionFX));
  scene.tick(dt);
  // The flash falls from 3.5 to 0 in one second: 3.5 * (1 - 0.3 - 0.017) is about 2.39. The
  // tolerance of 0.1 is under two frames of fading.
  EXPECT_NEAR(bomb->ExplodeLight->intensity(), 3.5f * (1.0f - 0.3f - static_cast<float>(dt)), 0.1f)
      << "the running fade carries on";
  auto reportedAt = runUntil([this] { return !reports.empty(); }, 2.0, dt);
  ASSERT_TRUE(reportedAt);
  EXPECT_NEAR(*reportedAt - *explodedAt, 1.0, dt + EPS);
}

TEST_F(Bombs, FuseLightFlickersEveryFrameBeforeDuringAndAfterTheBurn) {
  const double dt = 1.0 / 60;
  auto& obj = place(bombTemplate<Bomb>("Bomb"));
  // No tick before this, so the watch starts with the bomb's very first frame.
  auto bomb = obj.getComponent<Bomb>()->handleAs<Bomb>();
  // The flicker is also watched after the explosion, so the bomb must outlast its report.
  ARFireworksManager::ActiveFireworkPlacementType = ItemData::Placement::Air;  // kept after
  std::set<float> seen;
  // A failed ASSERT leaves only this lambda, not the test. The 1e-9 keeps rounding from adding a
  // frame at the end.
  auto watch = [&](double seconds) {
    for (double end = now() + seconds; now() + 1e-9 < end;) {
      scene.tick(dt);
      const float v = bomb->FuseLight->intensity();
      ASSERT_GE(v, 0.2f);
      ASSERT_LE(v, 0.4f);
      ASSERT_EQ(v, bomb->fuselightintensity);
      seen.insert(v);
    }
  };
  watch(1.0);
  // One second is 60 frames, so more than 50 different values leaves room for a few repeats.
  EXPECT_GT(seen.size(), 50u) << "a new value every frame before lighting";
  lightUp(obj);
  // Covers the 3.9 s fuse and the 1 s fade, with about a second to spare.
  watch(6.0);
  EXPECT_EQ(reports.size(), 1u);
  // Emptied so that values from before the explosion cannot help the second count.
  seen.clear();
  watch(1.0);
  EXPECT_GT(seen.size(), 50u) << "and after the explosion";
}

TEST_F(Bombs, TheGroundCrackBombSlamsQuakesAndShattersTheGroundAtTheExplosion) {
  const double dt = 1.0 / 60;
  // Created before the bomb is lit, so that the recording includes the slam.
  MixCapture mix;
  auto& obj = place(bombTemplate<BombGroundCrack>("GroundCrack"));
  scene.tick(dt);
  auto bomb = obj.getComponent<BombGroundCrack>()->handleAs<BombGroundCrack>();
  ASSERT_TRUE(bomb->animQuake) << "taken from the shattering ground at first run";
  (*bomb->animQuake)["Quake"].speed = 0.0f;
  lightUp(obj);
  // Stops a tenth of a second before the fuse can end, to show that nothing of the slam starts
  // early.
  run(BURN - 0.1, dt);
  EXPECT_FALSE(sounding(bomb->groundSlamAudio));
  EXPECT_FALSE(shown(bomb->groundSlamFX));
  ASSERT_TRUE(runUntil([bomb] { return !shown(bomb->Dynamite); }, 1.0, dt));
  EXPECT_TRUE(sounding(bomb->groundSlamAudio));
  EXPECT_TRUE(shown(bomb->groundSlamFX));
  EXPECT_TRUE(bomb->animQuake->isPlaying("Quake"));
  // The test set the speed to 0 before the light, so the 1 has to come from the explosion.
  EXPECT_EQ((*bomb->animQuake)["Quake"].speed, 1.0f);
  const double slamAt = fx::AudioSystem::dspTime();
  run(0.4, dt);
  auto* shards = obj.transform().find("GroundShatter/Shards");
  // After 0.4 s of a 0.8 s rise the height should be 0.5. The tolerance of 0.05 equals 0.04 s, a
  // little over two frames.
  EXPECT_NEAR(shards->localScale().y, 0.4f / 0.8f, 0.05f) << "the ground shatters at speed 1";
  auto* dust =
      obj.transform().find("GroundSlamFX/Dust")->object().getComponent<fx::ParticleSystem>();
  EXPECT_GT(dust->particleCount(), 0);
  EXPECT_GT(mix.peak(fx::AudioSystem::frameAt(slamAt), fx::AudioSystem::frameAt(slamAt + 0.4)),
            0.2f);
}

TEST_F(Bombs, StandAloneBombsLightOnFire1ResetOnFire2AndReportToNobody) {
  auto check = [this]<class B>(const char* name) {
    SCOPED_TRACE(name);
    const double dt = 1.0 / 60;
    SceneObject& obj = place(bombTemplate<B>(name));
    EXPECT_EQ(obj.getComponent<ICrackers>(), nullptr);
    scene.tick(dt);
    auto bomb = obj.getComponent<B>()->template handleAs<B>();
    // The press is queued first and then seen by the bomb in the tick that follows, so on return
    // the bomb has already acted on it.
    auto press = [this, dt](const char* button) {
      engine::InputSnapshot in;
      in.buttonsDown = {button};
      engine::Input::queue(in);
      scene.tick(dt);
    };
    press("Fire1");
    const double lit = now();
    EXPECT_EQ(bomb->fuseLit, 1.0f);
    run(1.0, dt);
    press("Fire1");  // ignored while burning
    // These types keep the body in a field called Bomb where the others have Dynamite, so
    // followBomb() does not fit them.
    auto explodedAt = runUntil([bomb] { return !shown(bomb->Bomb); }, 5.0, dt);
    ASSERT_TRUE(explodedAt);
    EXPECT_NEAR(*explodedAt - lit, BURN + dt, dt + EPS);
    EXPECT_TRUE(shown(bomb->explosionFX));
    // Twice the length of the fade, so the flash must be out and a report would have had time to
    // come.
    run(2.0, dt);
    EXPECT_EQ(bomb->ExplodeLight->intensity(), 0.0f);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(obj.handle()) << "nobody removes it";

    press("Fire2");
    EXPECT_TRUE(shown(bomb->Bomb));
    EXPECT_TRUE(shown(bomb->explosionFX)) << "the stand-alone reset leaves the effect on";
    EXPECT_EQ(bomb->fuseLit, 0.0f);
    press("Fire1");
    EXPECT_TRUE(runUntil([bomb] { return !shown(bomb->Bomb); }, 5.0, dt)) << "lit again";
    // A bomb left in the scene would also answer the button presses of the next pass.
    scene.destroy(obj);
    scene.tick(dt);
  };
  check.template operator()<Bomb_Firework>("Bomb_Firework");
  check.template operator()<Bomb_Shockwave>("Bomb_Shockwave");
  check.template operator()<Bomb_GroundCrack>("Bomb_GroundCrack");
}

// The bomb component sits alone on an empty object. Missing parts must be named in the log, in
// this order, and must not keep the fuse and the fade from running their time.
TEST_F(Bombs, ATemplateWithMissingPartsSaysWhichAndStillReportsItsEnd) {
  LogCapture log;
  auto& obj = scene.createObject("Bare");
  obj.addComponent<Bomb>();
  // The object is not made through place(), so the test registers it as the placed firework
  // itself.
  ARFireworksManager::objectInstancePlaced = obj.handle();
  scene.tick(1.0 / 60);
  EXPECT_TRUE(log.contains(
      "Bomb on 'Bare' lacks parts: FuseCentre, FuseLight, Dynamite, FuseObject, ExplodeLight, "
      "explosionFX"));
  lightUp(obj);
  // Fuse and fade take about 4.91 s plus a few frames; the limit is 5.11 s.
  EXPECT_TRUE(runUntil([this] { return !reports.empty(); }, BURN + 1.2, 1.0 / 60));
}

}  // namespace
}  // namespace glimora::crackers::testing
