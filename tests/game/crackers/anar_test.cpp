// The anar family: the fountain's timeline (eruption, weakening, death, end report at F + 2.8 s)
// for the ordinary, magic and sparkling fountains, the guard against a second light, a zero
// duration, the fountain sound starting on the exact sample where the ignition ends however
// slow the frames, the parachute anar's replay, and the stand-alone fountains.
#include <gtest/gtest.h>

#include "CrackerFixtures1.h"
#include "crackers/Anar.h"
#include "crackers/AnarMagic.h"
#include "crackers/AnarParachutes.h"
#include "crackers/AnarSparkles.h"
#include "crackers/Anar_Firepot_Firework.h"
#include "crackers/Anar_Firepot_Magic.h"
#include "crackers/Anar_Firepot_Sparkles.h"
#include "crackers/Anar_Parachutes.h"

namespace glimora::crackers::testing {
namespace {

// Slack in seconds for rounding in summed frame times. It is far smaller than a frame (about
// 0.0167 s at 60 fps), so a slip of one frame still fails wherever EPS is the whole tolerance.
constexpr double EPS = 1e-6;

struct Anars : CrackerTest {
  // The watchers hold copies of the handle, so the returned set does not depend on the caller's
  // variable. "report" captures the fixture, so the set must not outlive the test. "weak" needs
  // the effect on with the light off, because before the eruption both are off.
  template <class A>
  Milestones stages(const Handle<A>& a) {
    Milestones m;
    m.watch("sounds", [a] { return sounding(a->anarStartAudio); });
    m.watch("erupt", [a] { return shown(a->fireworkFX); });
    m.watch("weak", [a] { return shown(a->fireworkFX) && !shown(a->fireworkLight); });
    m.watch("dies", [a] { return sounding(a->anarEndAudio); });
    m.watch("report", [this] { return !reports.empty(); });
    return m;
  }
  // The single tick gives the anar its first run, so the caller gets it with its effect already
  // hidden. A handle is returned because the manager may remove the object later, which a raw
  // pointer would not show.
  template <class A>
  Handle<A> make(const engine::ObjectTemplate& tpl, double dt) {
    auto& obj = place(tpl);
    scene.tick(dt);
    return obj.getComponent<A>()->template handleAs<A>();
  }
};

// The whole timeline is one frame, then 0.3 s of ignition, F s at full strength, 1.5 s weakened
// and 1 s until the report. With F = 3 at 60 fps that is 5.82 s after the light.
TEST_F(Anars, FountainEruptsWeakensDiesAndReportsFPlus2_8SecondsAfterTheLight) {
  constexpr int F = 3;
  auto check = [this]<class A>(const char* name, double dt) {
    SCOPED_TRACE(name);
    SCOPED_TRACE(1.0 / dt);
    // The fixture's list outlives a pass, and an old entry would make "report" come true at the
    // first check.
    reports.clear();
    auto a = make<A>(fountainTemplate<A>(name, F), dt);
    // Goes null once the object is destroyed, which is how the removal is seen at the end.
    auto root = a->object().handle();
    EXPECT_FALSE(shown(a->fireworkFX)) << "hidden until lit";
    EXPECT_FALSE(shown(a->fireworkLight));
    Milestones m = stages(a);
    // Set by callbacks in the frame of their milestone, since the emitters can only be judged at
    // that moment. Starting false, they also fail the test if the milestone is never reached.
    bool sprayed = false, weakOk = false, deadOk = false;
    m.watch("full", [a] { return shown(a->fireworkLight); });
    m.watch(
        "spraying", [a] { return liveParticles(a->smoke) > 0; }, [&] { sprayed = true; });
    // Same condition as "weak" in stages(), with a callback that samples the emitters as the
    // fountain weakens.
    m.watch(
        "weak+", [a] { return shown(a->fireworkFX) && !shown(a->fireworkLight); },
        [&] {
          // Chosen at compile time: the branch not taken is never instantiated, so it may name
          // members that this type lacks.
          if constexpr (requires { a->endExplode; }) {
            weakOk = emitting(a->magicEnergy) && emitting(a->electricity) && !shown(a->endExplode);
          } else {
            weakOk = !emitting(a->centreSparks) && emitting(a->sparkStreaks) && emitting(a->smoke);
          }
        });
    m.watch(
        "dies+", [a] { return sounding(a->anarEndAudio); },
        [&] {
          deadOk = !sounding(a->anarMiddleAudio) && !emitting(a->smoke) && !emitting(a->sparkles);
          if constexpr (requires { a->endExplode; }) {
            deadOk = deadOk && shown(a->endExplode) && !emitting(a->magicEnergy) &&
                     !emitting(a->sparksA) && !emitting(a->sparksB) && !emitting(a->sparklesB) &&
                     !emitting(a->electricity);
          } else {
            // Emission has ended but particles remain, so the streaks were stopped and not
            // cleared.
            deadOk = deadOk && !emitting(a->sparkStreaks) && liveParticles(a->sparkStreaks) > 0;
            if constexpr (requires { a->sparklesB; }) deadOk = deadOk && !emitting(a->sparklesB);
          }
        });
    const double lit = now();
    lightUp(a->object());
    EXPECT_EQ(a->MatchLit, 1);
    // Runs 7 s for F = 3, over a second past the expected report, so that a second report would be
    // counted too.
    run(F + 4.0, dt, &m);

    EXPECT_NEAR(m.at("sounds") - lit, dt, EPS) << "one frame after the light";
    // A wait ends on the first frame at or past its time: never early, and less than one frame
    // late.
    EXPECT_GE(m.at("erupt") - m.at("sounds"), 0.3 - EPS);
    EXPECT_LT(m.at("erupt") - m.at("sounds"), 0.3 + dt);
    EXPECT_EQ(m.at("full"), m.at("erupt")) << "the light comes on with the eruption";
    EXPECT_TRUE(sprayed);
    EXPECT_NEAR(m.at("weak") - m.at("erupt"), F, dt + EPS);
    EXPECT_TRUE(weakOk);
    EXPECT_NEAR(m.at("dies") - m.at("weak"), 1.5, dt + EPS);
    EXPECT_TRUE(deadOk);
    EXPECT_NEAR(m.at("report") - m.at("dies"), 1.0, dt + EPS);
    // Each wait can overshoot a little and the overshoots add up, so the total is allowed two
    // frames where a single stage gets one.
    EXPECT_NEAR(m.at("report") - lit, F + 2.8 + dt, 2 * dt + EPS);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_FALSE(root) << "the firework manager removed the spent anar";
  };
  // The type cannot be deduced from the arguments, so the lambda's call operator is named with it
  // explicitly.
  for (double dt : {1.0 / 30, 1.0 / 60})
    check.template operator()<Anar>("Anar", dt);
  check.template operator()<AnarMagic>("AnarMagic", 1.0 / 60);
  check.template operator()<AnarSparkles>("AnarSparkles", 1.0 / 60);
}

TEST_F(Anars, ASecondLightDuringTheFountainChangesNothing) {
  constexpr int F = 2;
  const double dt = 1.0 / 60;
  auto a = make<Anar>(fountainTemplate<Anar>("Anar", F), dt);
  const double lit = now();
  lightUp(a->object());
  // Baseline with one show running. A light that added a show would raise the count; one that
  // replaced the show would not, which is why the report time is checked as well.
  const std::size_t routines = scene.routineCount();
  // With F = 2 these fall in the full fountain (0.5 and 2.0 s) and after its death at about 3.8 s
  // but before the report at about 4.8 s.
  for (double at : {0.5, 2.0, 4.0}) {
    // run() takes a duration, so the moment counted from the light is turned into the time still
    // left.
    run(lit + at - now(), dt);
    lightUp(a->object());
    EXPECT_EQ(scene.routineCount(), routines) << "at " << at << " s";
  }
  run(F + 3.0 - (now() - lit), dt);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NEAR(reports[0] - lit, F + 2.8 + dt, 2 * dt + EPS) << "the show was not cut short";
}

// With no time at full strength the fountain weakens as soon as the 0.3 s ignition is over, but
// the 1.5 s of weakness and the 1 s before the report still apply, 2.5 s together.
TEST_F(Anars, AZeroDurationFountainEruptsAndDiesAtOnce) {
  const double dt = 1.0 / 60;
  auto a = make<Anar>(fountainTemplate<Anar>("Anar", 0), dt);
  Milestones m = stages(a);
  const double lit = now();
  lightUp(a->object());
  run(3.5, dt, &m);
  EXPECT_NEAR(m.at("weak") - lit, 0.3 + dt, dt + EPS) << "light off 0.3 s after the light";
  EXPECT_NEAR(m.at("report") - m.at("weak"), 2.5, dt + EPS);
}

// The fields are passed as member pointers, so one helper serves both types. The 0.5 is the
// ignition's length, and each frame pace must give the same join between the two sounds.
TEST_F(Anars, FountainSoundStartsOnTheSampleWhereTheIgnitionEndsHoweverSlowTheFrames) {
  for (const auto& [name, pace] : framePaces()) {
    SCOPED_TRACE(name);
    // 0.5 s at 44.1 kHz, as the generated ignition clip.
    expectBurningRightAfterIgnition<Anar>(fountainTemplate<Anar>("Anar", 2), &Anar::anarStartAudio,
                                          &Anar::anarMiddleAudio, 0.5, pace);
    expectBurningRightAfterIgnition<AnarMagic>(fountainTemplate<AnarMagic>("AnarMagic", 2),
                                               &AnarMagic::anarStartAudio,
                                               &AnarMagic::anarMiddleAudio, 0.5, pace);
  }
}

TEST_F(Anars, TheParachuteAnarPlaysForItsDurationAndReplaysFromTheStartWhenLitAgain) {
  constexpr int F = 2;
  const double dt = 1.0 / 60;
  auto& obj = place(parachuteTemplate<AnarParachutes>(F));
  // Needed for the replay: otherwise the manager would remove the spent anar and there would be
  // nothing to light again.
  ARFireworksManager::ActiveFireworkPlacementType = ItemData::Placement::Air;  // kept after
  scene.tick(dt);
  auto a = obj.getComponent<AnarParachutes>()->handleAs<AnarParachutes>();
  auto* rockets =
      obj.transform().find("FireworkFX/Parachutes")->object().getComponent<fx::ParticleSystem>();
  auto* audio = a->anarAudio->getComponent<fx::AudioSource>();
  EXPECT_FALSE(shown(a->fireworkFX) || shown(a->anarAudio)) << "hidden at first run";

  // The second pass lights the same object. The reports are not cleared between passes, so their
  // number must equal the pass number.
  for (int show = 1; show <= 2; ++show) {
    SCOPED_TRACE(show);
    const double lit = now();
    lightUp(a->object());
    EXPECT_TRUE(shown(a->fireworkFX) && shown(a->anarAudio)) << "on at once";
    EXPECT_EQ(a->MatchLit, 1);
    run(F / 2.0, dt);
    lightUp(a->object());  // ignored while it plays
    // Read just after the extra light: a restart would give about 0 here instead of 1.0. In the
    // second pass the same value shows that playback was rewound.
    EXPECT_NEAR(rockets->time(), F / 2.0, 2 * dt) << "from the beginning";
    EXPECT_NEAR(audio->time(), F / 2.0, 2 * dt);
    EXPECT_GT(rockets->particleCount(), 0);
    // The half second of output up to now, on the audio clock and not the scene clock.
    const double heardFrom = fx::AudioSystem::dspTime() - 0.5;
    EXPECT_GT(fx::AudioSystem::peakLevel(heardFrom, heardFrom + 0.5), 0.05f);
    auto endAt = runUntil([a] { return !shown(a->fireworkFX); }, F, dt);
    ASSERT_TRUE(endAt);
    EXPECT_NEAR(*endAt - lit, F, dt + EPS);
    EXPECT_FALSE(shown(a->anarAudio));
    EXPECT_EQ(a->MatchLit, 0);
    EXPECT_EQ(reports.size(), static_cast<std::size_t>(show));
    // Exact equality: the report comes in the very frame that hides the effect.
    EXPECT_EQ(reports.back(), *endAt);
    run(1.0, dt);
  }
}

TEST_F(Anars, StandAloneFountainsLightThemselvesASecondAfterTheyFirstRunAndReportToNobody) {
  constexpr int F = 2;
  const double dt = 1.0 / 60;
  auto check = [&]<class A>(const char* name) {
    SCOPED_TRACE(name);
    auto a = make<A>(fountainTemplate<A>(name, F), dt);
    const double firstRun = now();
    // Without this interface there is no lightUp() here; the fountain has to start by itself.
    EXPECT_EQ(a->object().template getComponent<ICrackers>(), nullptr);
    EXPECT_FALSE(shown(a->fireworkFX));
    EXPECT_FALSE(shown(a->fireworkLight));
    Milestones m = stages(a);
    // Death is due 4.8 s after the first run (1 + 0.3 + 2 + 1.5), well inside these 7 s.
    run(F + 5.0, dt, &m);
    EXPECT_NEAR(m.at("sounds") - firstRun, 1.0, dt + EPS);
    EXPECT_NEAR(m.at("erupt") - m.at("sounds"), 0.3, dt + EPS);
    EXPECT_NEAR(m.at("weak") - m.at("erupt"), F, dt + EPS);
    EXPECT_NEAR(m.at("dies") - m.at("weak"), 1.5, dt + EPS);
    EXPECT_FALSE(emitting(a->smoke));
    if constexpr (requires { a->endExplode; }) {
      EXPECT_TRUE(shown(a->endExplode));
    }
    EXPECT_EQ(scene.routineCount(), 0u) << "the show ends when the fountain dies";
    EXPECT_TRUE(reports.empty());
    // Nobody else removes it, and a leftover fountain could disturb the next pass's routine count.
    scene.destroy(a->object());
    scene.tick(dt);
  };
  check.template operator()<Anar_Firepot_Firework>("Firepot");
  check.template operator()<Anar_Firepot_Magic>("Magic");
  check.template operator()<Anar_Firepot_Sparkles>("Sparkles");
}

TEST_F(Anars, StandAloneParachutesLaunchASecondAfterTheyFirstRunForTheirDuration) {
  constexpr int F = 3;
  const double dt = 1.0 / 60;
  auto& obj = place(standaloneParachutesTemplate<Anar_Parachutes>(F));
  scene.tick(dt);
  auto a = obj.getComponent<Anar_Parachutes>()->handleAs<Anar_Parachutes>();
  const double firstRun = now();
  auto playing = runUntil([a] { return a->rocketLaunch->isPlaying(); }, 2.0, dt);
  ASSERT_TRUE(playing);
  EXPECT_NEAR(*playing - firstRun, 1.0, dt + EPS);
  EXPECT_TRUE(a->launchSparks->isPlaying());
  // Watches emission and not isPlaying(), because rockets launched earlier are still flying when
  // the launching ends.
  auto stopped = runUntil([a] { return !emitting(a->rocketLaunch); }, F + 1.0, dt);
  ASSERT_TRUE(stopped);
  EXPECT_NEAR(*stopped - *playing, F, dt + EPS);
  EXPECT_FALSE(emitting(a->launchSparks));
  EXPECT_GT(a->rocketLaunch->particleCount(), 0) << "the rockets still in the air fly on";
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace glimora::crackers::testing
