// The chakri family: the show's timeline with its 101-frame ramp at 30 and 60 fps, the flicker,
// the burning sound starting on the exact sample where the ignition ends however slow the
// frames, a restart while burning, the variants (second sparkles, the deer, the fire tornado)
// and the stand-alone wheels.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "CrackerFixtures1.h"
#include "crackers/Chakri.h"
#include "crackers/ChakriB.h"
#include "crackers/ChakriDeer.h"
#include "crackers/ChakriFireTornado.h"
#include "crackers/Chakri_SpinWheel_Deer.h"
#include "crackers/Chakri_SpinWheel_FireTornado.h"
#include "crackers/Chakri_SpinWheel_Firework.h"
#include "crackers/Chakri_SpinWheel_Firework_A.h"
#include "crackers/Chakri_SpinWheel_Firework_B.h"

namespace glimora::crackers::testing {
namespace {

constexpr double EPS = 1e-6;
// The ramp is counted in frames and not in seconds, so it lasts about 3.4 s at 30 fps and 1.7 s at
// 60 fps. Each frame adds 0.01, and the last one brings the base to 1.01.
constexpr int RAMP_FRAMES = 101;

// Every "sound" trace event: what each source was told to do.
struct SoundLog {
  // The sink keeps a pointer to this object, so a log must not be copied or moved while it is
  // registered.
  SoundLog() {
    id = engine::Trace::addSink([this](const nlohmann::json& e) {
      // value() supplies an empty string for a missing key, so other kinds of trace event are
      // passed over without an exception.
      if (e.value("k", "") == "sound")
        ops.push_back(e.value("source", "") + " " + e.value("op", ""));
    });
  }
  // Without this the trace would go on calling a sink whose object is gone.
  ~SoundLog() { engine::Trace::removeSink(id); }
  // Matches the whole entry, source path and operation with one space between them, as in
  // "Chakri/Sounds/Start schedule".
  int count(const std::string& sourceAndOp) const {
    return static_cast<int>(std::count(ops.begin(), ops.end(), sourceAndOp));
  }
  std::vector<std::string> ops;
  int id;
};

struct Chakris : CrackerTest {
  // Watches the stages of one wheel's show.
  template <class C>
  Milestones stages(const Handle<C>& c) {
    Milestones m;
    m.watch("sounds", [c] {
      // The fire tornado has a single sound of its own in place of the start sound; the choice is
      // made at compile time by the member the type has.
      if constexpr (requires { c->chakriFireTornadoAudio; }) {
        return sounding(c->chakriFireTornadoAudio);
      } else {
        return sounding(c->chakriStartAudio);
      }
    });
    m.watch("burning", [c] { return shown(c->fireworkFX); });
    m.watch("glow", [c] { return shown(c->sideGlow); });
    m.watch("full", [c] { return c->baseIntensity >= 1.0f; });
    // The glow is hidden before the ramp as well, so a base above 0 is what tells a wheel that has
    // burnt out from one not yet burning.
    m.watch("out", [c] { return c->baseIntensity > 0.0f && !shown(c->sideGlow); });
    m.watch("report", [this] { return !reports.empty(); });
    return m;
  }
  // The Air placement is set so that the wheel can still be examined after its report. A test that
  // makes several wheels in turn therefore has to destroy each one itself.
  template <class C>
  Handle<C> make(const engine::ObjectTemplate& tpl, double dt) {
    auto& obj = place(tpl);
    ARFireworksManager::ActiveFireworkPlacementType = ItemData::Placement::Air;  // kept after
    scene.tick(dt);
    return obj.getComponent<C>()->template handleAs<C>();
  }
};

// The waits are in seconds but the ramp is in frames, so the stages around the ramp are compared
// by frame number and the others by time.
TEST_F(Chakris, ShowRunsItsTimelineWithARampOf101FramesAtAnyFrameRate) {
  constexpr int F = 2;
  for (double fps : {30.0, 60.0}) {
    SCOPED_TRACE(fps);
    reports.clear();
    const double dt = 1.0 / fps;
    auto c = make<Chakri>(wheelTemplate<Chakri>("Chakri", F), dt);
    EXPECT_FALSE(shown(c->fireworkFX)) << "hidden until lit";
    EXPECT_FALSE(shown(c->sideGlow));
    Milestones m = stages(c);
    const double lit = now();
    lightUp(c->object());
    bool flickerInRange = true;
    std::set<float> flickers;
    // Four ramps' worth of time plus F, about 15.5 s at 30 fps and 8.7 s at 60 fps, is well beyond
    // the end of the show. The loop is written out because the light has to be read in every
    // frame.
    for (double end = lit + F + 4.0 * RAMP_FRAMES / fps; now() + 1e-9 < end;) {
      scene.tick(dt);
      m.check();
      // Sampled only after the ramp and before the end, while the base stands still at 1.01 and
      // the light should lie between 1.02 and 1.31.
      if (c->fireworkLit && m.happened("full")) {
        const float v = c->lightComponent->intensity();
        flickerInRange = flickerInRange && v >= c->baseIntensity + 0.01f - 1e-6f &&
                         v <= c->baseIntensity + 0.3f + 1e-6f;
        flickers.insert(v);
      }
    }
    EXPECT_NEAR(m.at("sounds") - lit, dt, EPS) << "one frame after the light";
    EXPECT_EQ(m.at("burning"), m.at("sounds"));
    EXPECT_GE(m.at("glow") - m.at("sounds"), 0.1 - EPS);
    EXPECT_LT(m.at("glow") - m.at("sounds"), 0.1 + dt);
    // The glow comes on with the first step, so the 101st is 100 frames later. In float arithmetic
    // a hundred additions of 0.01 stop just short of 1, so "full" is reached only by the last
    // step.
    EXPECT_EQ(m.frame("full") - m.frame("glow"), RAMP_FRAMES - 1) << "101 steps of 0.01";
    EXPECT_NEAR(c->baseIntensity, 1.01f, 1e-4f);
    // At 30 fps this is 101 + 60 = 161 frames and at 60 fps 101 + 120 = 221, give or take one.
    EXPECT_NEAR(double(m.frame("out") - m.frame("glow")), RAMP_FRAMES + F * fps, 1.0);
    EXPECT_GE(m.at("report") - m.at("out"), 0.1 - EPS);
    EXPECT_LT(m.at("report") - m.at("out"), 0.1 + dt);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(flickerInRange) << "base plus 0.01 to 0.3 while burning";
    EXPECT_GT(flickers.size(), 20u);
    // Out: no flicker, sparks no longer emitted, the dying sound on, the burning sound off.
    EXPECT_EQ(c->lightComponent->intensity(), 0.0f);
    EXPECT_FALSE(c->fireworkLit);
    for (auto* ps : {&c->sparkStreaksA, &c->sparkStreaksB, &c->spark_Balls_Continuous,
                     &c->spark_Balls_Pulse, &c->extra_Streaks, &c->smoke, &c->spark_Balls_Explode})
      EXPECT_FALSE(emitting(*ps));
    EXPECT_FALSE(sounding(c->chakriMiddleAudio));
    // The placement keeps the wheel, so it has to go before the next frame rate is tried.
    scene.destroy(c->object());
    scene.tick(dt);
  }
}

TEST_F(Chakris, SparksStillInTheAirFinishTheirLivesAfterTheBurnAndTheDyingSoundPlays) {
  const double dt = 1.0 / 60;
  auto c = make<Chakri>(wheelTemplate<Chakri>("Chakri", 1), dt);
  Milestones m = stages(c);
  lightUp(c->object());
  // Ends in the frame the wheel goes out, while its last sparks are in the air; the time limit
  // prevents a hang if it never does.
  while (!m.happened("out") && now() < 10.0) {
    scene.tick(dt);
    m.check();
    if (m.happened("glow") && !m.happened("out")) {
      ASSERT_GT(liveParticles(c->sparkStreaksA), 0) << "the wheel sparks while it burns";
    }
  }
  // Stopping the emitter must leave the living sparks alone: some exist now, and none are left a
  // second later.
  EXPECT_GT(liveParticles(c->sparkStreaksA), 0);
  EXPECT_TRUE(sounding(c->chakriEndAudio));
  const double outAt = fx::AudioSystem::dspTime();
  run(1.0, dt);
  EXPECT_EQ(liveParticles(c->sparkStreaksA), 0) << "0.8 s lives, none born since";
  EXPECT_GT(fx::AudioSystem::peakLevel(outAt, outAt + 0.5), 0.05f) << "the dying sound is heard";
}

// The burning sound has to be scheduled ahead on the audio clock. Started from a frame it could
// come up to a frame late, which at 30 fps and 48000 output frames per second is 1600 of them.
TEST_F(Chakris, BurningSoundStartsOnTheSampleWhereTheIgnitionEndsHoweverSlowTheFrames) {
  for (const auto& [name, pace] : framePaces()) {
    SCOPED_TRACE(name);
    // 0.6 s at 44.1 kHz, as the generated ignition clip: a whole 28800 output frames.
    expectBurningRightAfterIgnition<Chakri>(wheelTemplate<Chakri>("Chakri", 1),
                                            &Chakri::chakriStartAudio, &Chakri::chakriMiddleAudio,
                                            0.6, pace);
  }
}

TEST_F(Chakris, LightingAgainWhileBurningRestartsTheShowWhichSkipsTheFinishedRamp) {
  constexpr int F = 2;
  const double dt = 1.0 / 60;
  SoundLog sounds;
  auto c = make<Chakri>(wheelTemplate<Chakri>("Chakri", F), dt);
  lightUp(c->object());
  ASSERT_TRUE(runUntil([c] { return c->baseIntensity >= 1.0f; }, 3.0, dt));
  // Puts the second light in the middle of the burn, with the ramp finished and about 1.5 s left
  // to go.
  run(0.5, dt);
  const std::size_t routines = scene.routineCount();
  const double relit = now();
  lightUp(c->object());
  // An equal count means that the old routine ended as the new one began; two shows at once would
  // add one.
  EXPECT_EQ(scene.routineCount(), routines) << "the running show was stopped";
  EXPECT_TRUE(c->fireworkLit) << "left as it stood";
  // The base is already above 1, so the new show goes straight to the burn and is out after about
  // 2.12 s. Repeating the ramp would add 1.7 s and run past this 3 s limit.
  auto outAt = runUntil([c] { return !c->fireworkLit; }, F + 1.0, dt);
  ASSERT_TRUE(outAt);
  // One frame, 0.1 s, no ramp, then the burn.
  EXPECT_NEAR(*outAt - relit, dt + 0.1 + F, dt + EPS);
  EXPECT_EQ(sounds.count("Chakri/Sounds/Start schedule"), 2) << "the ignition again";
  run(0.5, dt);
  // The interrupted show must not report an end of its own.
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_NEAR(reports[0] - *outAt, 0.1, dt + EPS);
}

TEST_F(Chakris, TheSecondSparklesOfChakriBStopWithTheRest) {
  const double dt = 1.0 / 60;
  auto c = make<ChakriB>(wheelTemplate<ChakriB>("ChakriB", 1), dt);
  lightUp(c->object());
  ASSERT_TRUE(runUntil([c] { return c->baseIntensity >= 1.0f; }, 3.0, dt));
  // Checked while burning, so that the silence of this emitter afterwards means it was stopped and
  // not that it never ran.
  EXPECT_TRUE(emitting(c->sparklesB));
  ASSERT_TRUE(runUntil([c] { return !c->fireworkLit; }, 2.0, dt));
  EXPECT_FALSE(emitting(c->sparklesB));
  EXPECT_FALSE(emitting(c->smoke));
  EXPECT_TRUE(runUntil([this] { return !reports.empty(); }, 1.0, dt));
}

TEST_F(Chakris, TheDeerAppearsTurned3SecondsAfterTheRampAndGoesWithTheLight) {
  constexpr int F = 2;
  const double dt = 1.0 / 60;
  auto c = make<ChakriDeer>(wheelTemplate<ChakriDeer>("ChakriDeer", F), dt);
  EXPECT_FALSE(shown(c->deerA)) << "hidden at first run";
  Milestones m = stages(c);
  m.watch("deer", [c] { return shown(c->deerA); });
  lightUp(c->object());
  // The show needs about 6.9 s (ramp 1.7, deer 3, burn 2 and the short waits) and gets 7.7 s.
  run(RAMP_FRAMES * dt + F + 4.0, dt, &m);
  // "full" is seen on the last step of the ramp; the wait for the deer is counted from the frame
  // after it.
  const double rampEnd = m.at("full") + dt;
  EXPECT_NEAR(m.at("deer") - rampEnd, 3.0, dt + EPS);
  // The burn is counted from the deer's appearance, so the wheel goes out 3 + F seconds after the
  // ramp.
  EXPECT_NEAR(m.at("out") - m.at("deer"), F, dt + EPS);
  EXPECT_FALSE(shown(c->deerA));
  // The turn can still be read although the deer has been hidden again.
  const float yaw = c->deerA->transform().localEulerAngles().y;
  EXPECT_NEAR(yaw, std::round(yaw), 1e-3f) << "a whole number of degrees";
  EXPECT_GE(std::round(yaw), 1.0f);
  EXPECT_LE(std::round(yaw), 359.0f);
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(Chakris, DeerTurnsAreWholeDegreesFrom1To359) {
  const double dt = 1.0 / 30;
  std::vector<Handle<ChakriDeer>> herd;
  // Sixty wheels at once give enough random turns in a single run. They are instantiated directly
  // and started through StartFireworks(), because only one firework can be the placed one.
  for (int i = 0; i < 60; ++i) {
    auto& obj = scene.instantiate(wheelTemplate<ChakriDeer>("ChakriDeer", 5));
    herd.push_back(obj.getComponent<ChakriDeer>()->handleAs<ChakriDeer>());
  }
  scene.tick(dt);
  for (auto& c : herd)
    c->StartFireworks();
  // The deer is due about 6.5 s after the start at 30 fps and this stops at about 6.7 s. With F =
  // 5 it is still showing then.
  run(RAMP_FRAMES * dt + 3.3, dt);
  std::set<int> turns;
  for (auto& c : herd) {
    ASSERT_TRUE(shown(c->deerA));
    const float yaw = c->deerA->transform().localEulerAngles().y;
    // A turn of 360 would fold to 0 here and fail the lower bound.
    const int whole = static_cast<int>(std::lround(yaw)) % 360;
    EXPECT_NEAR(yaw, std::round(yaw), 1e-3f);
    EXPECT_GE(whole, 1);
    EXPECT_LE(whole, 359);
    turns.insert(whole);
  }
  // Sixty even draws from 359 values give about 55 different ones, so 40 leaves ample room for
  // chance.
  EXPECT_GT(turns.size(), 40u) << "random turns";
}

TEST_F(Chakris, TheFireTornadoSoundsAtOnceRisesAfter4SecondsAndEndsSilently) {
  const double dt = 1.0 / 60;
  // One duration on each side of the 4 s wait for the tornado. With 6 there are 2 s left to burn
  // after it rises; with 2 nothing is left.
  for (int F : {6, 2}) {
    SCOPED_TRACE(F);
    reports.clear();
    // Declared inside the loop so that each pass counts its own sounds from zero.
    SoundLog sounds;
    auto c = make<ChakriFireTornado>(wheelTemplate<ChakriFireTornado>("Tornado", F), dt);
    EXPECT_FALSE(shown(c->fireworkFX_B)) << "hidden at first run";
    Milestones m = stages(c);
    m.watch("tornado", [c] { return shown(c->fireworkFX_B); });
    lightUp(c->object());
    // The tornado's 4 s wait sets the length whenever F is shorter, hence the larger of the two.
    run(RAMP_FRAMES * dt + std::max(F, 4) + 1.0, dt, &m);
    EXPECT_NEAR(m.at("sounds") - m.at("burning"), 0.0, EPS) << "played, not scheduled";
    EXPECT_EQ(sounds.count("Tornado/Sounds/Tornado play"), 1);
    const double rampEnd = m.at("full") + dt;
    EXPECT_NEAR(m.at("tornado") - rampEnd, 4.0, dt + EPS);
    // F below 4: the second wait is negative and ends on the next frame.
    EXPECT_NEAR(m.at("out") - m.at("tornado"), F > 4 ? F - 4.0 : dt, dt + EPS);
    EXPECT_EQ(sounds.count("Tornado/Sounds/Tornado stop"), 0) << "the end neither stops";
    // The single entry is the play from the start, which rules out a dying sound as well as a
    // stop.
    EXPECT_EQ(sounds.ops.size(), 1u) << "nor plays any sound";
    EXPECT_EQ(c->lightComponent->intensity(), 0.0f) << "and the light stays out";
    EXPECT_EQ(reports.size(), 1u);
    scene.destroy(c->object());
    scene.tick(dt);
  }
}

TEST_F(Chakris, StandAloneWheelsLightThemselvesAndReportToNobody) {
  const double dt = 1.0 / 60;
  // firstWait is the time from the start to the first sound, and burn the time from the end of the
  // ramp until the wheel is out. Both are passed in because some types do not follow the
  // template's F alone.
  auto check = [&]<class C>(const char* name, double firstWait, double burn, int F) {
    SCOPED_TRACE(name);
    auto c = make<C>(wheelTemplate<C>(name, F), dt);
    // A wheel with no first wait is lit by the tick inside make(), so its effect is already
    // showing here.
    EXPECT_EQ(shown(c->fireworkFX), firstWait == 0.0) << "hidden unless lit at first run";
    EXPECT_EQ(c->object().template getComponent<ICrackers>(), nullptr);
    Milestones m = stages(c);
    // This kind never lights itself, so it is given 3 s to prove that before being started by
    // hand.
    if constexpr (requires { c->RestartChakri(); }) {
      run(3.0, dt, &m);
      EXPECT_FALSE(m.happened("sounds")) << "lit only through RestartChakri";
      c->RestartChakri();
      // The milestones are not passed here, so nothing from the first start is recorded. The
      // second restart comes before the 2 s wait is over and must begin it again.
      run(0.5, dt);
      const std::size_t routines = scene.routineCount();
      c->RestartChakri();
      EXPECT_EQ(scene.routineCount(), routines) << "a restart replaces the running show";
    }
    // For the restartable wheel this is the moment of the second restart, so a wait that merely
    // carried on would end half a second early and fail.
    const double start = now();
    run(firstWait + RAMP_FRAMES * dt + burn + 5.0, dt, &m);
    EXPECT_NEAR(m.at("sounds") - start, firstWait, dt + EPS);
    EXPECT_NEAR(m.at("out") - (m.at("full") + dt), burn, dt + EPS);
    EXPECT_FALSE(c->fireworkLit);
    EXPECT_EQ(c->light->intensity(), 0.0f);
    EXPECT_FALSE(emitting(c->smoke));
    if constexpr (requires { c->sparklesB; }) {
      EXPECT_FALSE(emitting(c->sparklesB));
    }
    if constexpr (requires { c->deerC; }) {
      EXPECT_TRUE(m.happened("glow"));
      EXPECT_FALSE(shown(c->deerA) || shown(c->deerB) || shown(c->deerC));
    }
    EXPECT_TRUE(reports.empty());
    // Unlike the placed wheels, these have no wait for a report after the burn, and nothing may
    // stay running.
    EXPECT_EQ(scene.routineCount(), 0u) << "the show ended with the burn";
    scene.destroy(c->object());
    scene.tick(dt);
  };
  // After the name come the first wait, the burn and F. For these plain wheels the burn is simply
  // F.
  check.template operator()<Chakri_SpinWheel_Firework_A>("A", 1.0, 2.0, 2);
  check.template operator()<Chakri_SpinWheel_Firework_B>("B", 1.0, 2.0, 2);
  check.template operator()<Chakri_SpinWheel_Firework>("Restartable", 2.0, 2.0, 2);
  // The stand-alone deer: lit at first run, a fixed 13 s after the deer whatever the template.
  check.template operator()<Chakri_SpinWheel_Deer>("Deer", 0.0, 3.0 + 13.0, 2);
  // The tornado rises 4 s after the ramp and F = 6 leaves 2 s more, 6 s in all.
  check.template operator()<Chakri_SpinWheel_FireTornado>("Tornado", 1.0, 4.0 + 2.0, 6);
}

TEST_F(Chakris, TheStandAloneDeerHidesAllThreeFiguresAndRevealsOnlyTheFirst) {
  const double dt = 1.0 / 60;
  auto c = make<Chakri_SpinWheel_Deer>(wheelTemplate<Chakri_SpinWheel_Deer>("Deer", 2), dt);
  EXPECT_FALSE(shown(c->deerA) || shown(c->deerB) || shown(c->deerC));
  // The first tick both sets the wheel up and lights it, so the ignition is already sounding when
  // make() returns.
  EXPECT_TRUE(sounding(c->chakriStartAudio)) << "lit in its first frame";
  // The deer is due 3.1 s plus the ramp after the light, which leaves most of a second in this
  // limit.
  ASSERT_TRUE(runUntil([c] { return shown(c->deerA); }, RAMP_FRAMES * dt + 4.0, dt));
  EXPECT_FALSE(shown(c->deerB) || shown(c->deerC));
}

}  // namespace
}  // namespace glimora::crackers::testing
