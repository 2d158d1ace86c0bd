// The effigy's burning: the show's timeline from the start to the collapse, and a show that
// cannot be started twice.
#include <gtest/gtest.h>

#include "CrackerFixtures2.h"
#include "content/DussehraScene.h"
#include "crackers/EffigyPiece.h"

namespace glimora::crackers::testing {
namespace {

// Plays the effigy's show on the scene's simulated clock and compares its moments with a table of
// expected times, then lets the figure's pieces drop and checks where they come to rest. The two
// show tests call start_Ravan_Dahan, step the scene at a fixed dt and read the end of the show
// from the static flag isDestroyedRavan. That flag belongs to no single effigy, so the timeline
// test clears it before each pass. The falling test skips the 124 seconds by activating
// destroyEffigyFX itself.
struct EffigyTest : ItemTest {
  Burning_Effigy& effigy() { return *ravan.getComponent<Burning_Effigy>(); }
  SceneObject& ravan = scene.instantiate(effigyTemplate());
};

bool anyStageShown(const Burning_Effigy& e) {
  for (auto& stage : e.shownStages())
    if (shown(stage)) return true;
  return false;
}

TEST_F(EffigyTest, TheShowRunsItsStagesAtTheirTimesAndCollapsesAt124Seconds) {
  // The predicate also gets the milestones because the end of a sound looks the same as a sound
  // that has not begun: both are silence.
  struct Mark {
    const char* what;
    double at;  // seconds after the start
    // Whether it has happened, seeing the marks so far.
    std::function<bool(Burning_Effigy&, const Milestones&)> happened;
  };
  // Keeps a pointer to the member, not a handle, so one table serves the fresh effigy of each
  // pass: the part is looked up in the effigy handed in.
  auto stage = [](Handle<SceneObject> Burning_Effigy::*part) {
    return [part](Burning_Effigy& e, const Milestones&) { return shown(e.*part); };
  };
  // Rows need not be in time order, as each mark is timed on its own: the laugh's end at 15.0
  // stands before stage A at 14.8.
  const std::vector<Mark> marks = {
      {"laugh", 10.0, [](auto& e, auto&) { return sounding(e.ominous_laugh); }},
      {"laugh ends", 15.0,
       [](auto& e, auto& m) { return m.happened("laugh") && !sounding(e.ominous_laugh); }},
      {"stage A", 14.8, stage(&Burning_Effigy::burnStageA)},
      {"fire roar", 15.8, [](auto& e, auto&) { return sounding(e.burningEffigyFireAudio); }},
      {"stage B", 16.8, stage(&Burning_Effigy::burnStageB)},
      {"stage C", 22.8, stage(&Burning_Effigy::burnStageC)},
      {"stage D", 32.8, stage(&Burning_Effigy::burnStageD)},
      {"stage E", 47.8, stage(&Burning_Effigy::burnStageE)},
      {"stage F", 61.8, stage(&Burning_Effigy::burnStageF)},
      {"stage G", 75.8, stage(&Burning_Effigy::burnStageG)},
      {"stage H", 89.8, stage(&Burning_Effigy::burnStageH)},
      {"stage I", 103.8, stage(&Burning_Effigy::burnStageI)},
      {"stage J", 117.8, stage(&Burning_Effigy::burnStageJ)},
      {"smoke stops", 122.0, [](auto& e, auto&) { return !emitting(e.smoke); }},
      {"ash", 124.0, [](auto& e, auto&) { return sounding(e.burningEffigyAsh); }},
      {"fire out", 124.0,
       [](auto& e, auto& m) {
         // The roar begins at 15.8 s, so silence alone would be true at the first check; asking
         // for the roar first makes this its end.
         return m.happened("fire roar") && !sounding(e.burningEffigyFireAudio);
       }},
      {"collapse", 124.0, [](auto&, auto&) { return Burning_Effigy::isDestroyedRavan; }},
  };
  // The table's times fall on whole frames at both rates (14.8 s is frame 444 at 30 fps and 888 at
  // 60), which is why a tolerance of 1e-6 can hold.
  for (double fps : {30.0, 60.0}) {
    SCOPED_TRACE(::testing::Message() << fps << " fps");
    const double dt = 1.0 / fps;
    // The first pass leaves the flag set; without this line the second would record its collapse
    // at the first check.
    Burning_Effigy::isDestroyedRavan = false;
    auto& obj = scene.instantiate(effigyTemplate());
    auto& e = *obj.getComponent<Burning_Effigy>();
    // An idle second before the start, so times counted from the scene's beginning would come out
    // one second wrong.
    run(1.0, dt);
    EXPECT_FALSE(anyStageShown(e)) << "the flames are hidden before the show";
    EXPECT_FALSE(shown(e.destroyEffigyFX));
    EXPECT_FALSE(e.animatorRavan->isPlaying());

    const double startedAt = now();
    e.start_Ravan_Dahan();
    EXPECT_TRUE(e.isAnimation_RavanDahan_Started);
    EXPECT_TRUE(sounding(e.Burning_Effigy_Music));
    EXPECT_TRUE(e.animatorRavan->isPlaying()) << "the body sways from the start";
    for (auto& head : e.headAnimators)
      EXPECT_TRUE(head->isPlaying());

    Milestones m;
    for (auto& mark : marks) {
      auto happened = mark.happened;
      m.watch(mark.what, [&e, &m, happened] { return happened(e, m); });
    }
    bool stagesKtoMStayedHidden = true;
    // Two seconds past the collapse, so a mark that comes slightly late is still recorded with its
    // time.
    const double end = now() + 126.0;
    // The small slack keeps rounding in the clock from adding one more frame.
    while (now() + 1e-9 < end) {
      scene.tick(dt);
      m.check();
      // Gathered frame by frame, since a look after the collapse would miss a stage that had been
      // shown for a moment.
      stagesKtoMStayedHidden &=
          !shown(e.burnStageK) && !shown(e.burnStageL) && !shown(e.burnStageM);
    }
    for (auto& mark : marks)
      EXPECT_NEAR(m.at(mark.what) - startedAt, mark.at, 1e-6) << mark.what;
    EXPECT_TRUE(stagesKtoMStayedHidden);

    // The collapse.
    EXPECT_TRUE(shown(e.destroyEffigyFX));
    EXPECT_FALSE(shown(e.effegyModel));
    EXPECT_FALSE(shown(e.rock));
    EXPECT_FALSE(anyStageShown(e));
    EXPECT_FALSE(emitting(e.sparksA));
    EXPECT_FALSE(emitting(e.sparksB));
    scene.destroy(obj);
    scene.tick(dt);
    EXPECT_TRUE(Burning_Effigy::isDestroyedRavan) << "the collapse outlives the effigy";
  }
}

TEST_F(EffigyTest, StartingAgainDuringOrAfterTheShowChangesNothing) {
  const double dt = 1.0 / 30;
  SoundLog sounds;
  auto& e = effigy();
  scene.tick(dt);
  const double startedAt = now();
  e.start_Ravan_Dahan();
  // The baseline is taken with the first show running. Routines may finish in the next 20 seconds,
  // so the later count may be lower but not higher.
  const std::size_t routines = scene.routineCount();
  // At 20 s stages A and B are burning and C, due at 22.8, is not. A restart here would move the
  // collapse to 144 s.
  run(20.0, dt);
  e.start_Ravan_Dahan();
  EXPECT_LE(scene.routineCount(), routines) << "no second show";
  // The limit reaches 140 s after the first start, so a show restarted at 20 s would run out of
  // time here.
  auto collapse = runUntil([] { return Burning_Effigy::isDestroyedRavan; }, 120.0, dt);
  ASSERT_TRUE(collapse);
  EXPECT_NEAR(*collapse - startedAt, 124.0, 1e-6) << "the first start's clock";

  e.start_Ravan_Dahan();
  // Long enough for a new show to give itself away: its laugh would come at 10 s and its stages A
  // to C by 22.8 s.
  run(30.0, dt);
  EXPECT_FALSE(anyStageShown(e)) << "the collapse is final";
  EXPECT_FALSE(shown(e.effegyModel));
  for (const char* sound : {"Sounds/Music", "Sounds/Laugh", "Sounds/Fire", "Sounds/Ash"})
    EXPECT_EQ(sounds.plays(sound).size(), 1u) << sound << " played once";
  EXPECT_TRUE(Burning_Effigy::isDestroyedRavan);
}

// The scene's effigy coming down: every piece of the figure falls from where it stood and ends
// lying on the ground, neither under it nor hanging in the air, and stays there; a figure tens
// of metres tall takes seconds to come down where a small one takes a fraction of a second.
TEST_F(EffigyTest, TheFiguresPiecesFallAtTheirSizesPaceAndStayOnTheGround) {
  // In free fall the time grows with the square root of the height, so scale 130 takes about 11.4
  // times as long as scale 1: 0.15 s becomes about 1.7 s, and the bound is 1.5.
  struct Case {
    float scale;
    double crownDownAfter;  // the central head is still in the air before this
    double allDownBy;       // every piece lies on the ground by this
  };
  for (const Case c : {Case{1.0f, 0.15, 3.0}, Case{130.0f, 1.5, 12.0}}) {
    SCOPED_TRACE(::testing::Message() << "scale " << c.scale);
    const double dt = 1.0 / 30;
    // Placed off the origin and 2 m below zero, so pieces that took y = 0 for the ground would end
    // too high.
    auto& ravan = scene.instantiate(content::ravanaTemplate(), engine::Vec3(5.0f, -2.0f, 40.0f),
                                    engine::identityQuat());
    ravan.transform().setLocalScale(engine::Vec3(c.scale));
    auto& e = *ravan.getComponentInChildren<Burning_Effigy>();
    scene.tick(dt);
    ASSERT_FALSE(shown(e.destroyEffigyFX));
    e.destroyEffigyFX->setActive(true);  // what the collapse does, 124 s into the show
    const auto pieces = e.destroyEffigyFX->getComponentsInChildren<EffigyPiece>();
    ASSERT_GE(pieces.size(), 14u) << "the body's parts and the nine heads";
    const EffigyPiece* crown = nullptr;
    std::vector<float> startY;
    for (const EffigyPiece* p : pieces) {
      // Stored in the order of pieces before the next tick, so startY[i] is where pieces[i] stood.
      startY.push_back(p->transform().position().y);
      if (p->object().name() == "Head") crown = p;
    }
    ASSERT_NE(crown, nullptr);
    const double start = now();
    // sinceLanding() is negative while the piece is still in the air.
    auto crownDown = runUntil([crown] { return crown->sinceLanding() >= 0.0f; }, 60.0, dt);
    ASSERT_TRUE(crownDown);
    EXPECT_GT(*crownDown - start, c.crownDownAfter);
    auto allDown = runUntil(
        [&pieces] {
          return std::all_of(pieces.begin(), pieces.end(), [](const EffigyPiece* p) {
            return p->phase() == EffigyPiece::Phase::Lying;
          });
        },
        60.0, dt);
    ASSERT_TRUE(allDown);
    EXPECT_LT(*allDown - start, c.allDownBy);
    const float ground = ravan.transform().position().y;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const float y = pieces[i]->transform().position().y;
      EXPECT_GE(y, ground) << pieces[i]->object().name() << " lies on the ground, not under it";
      // The allowance grows with the figure: 0.05 at scale 1, 6.5 at scale 130.
      EXPECT_LT(y - ground, 0.05f * c.scale) << pieces[i]->object().name() << " came down";
      EXPECT_LT(y, startY[i]) << pieces[i]->object().name();
    }
    // Hidden and shown again (another effigy became the nearest one for a while), the pieces
    // stay down: the collapse is final.
    std::vector<engine::Vec3> lying;
    for (const EffigyPiece* p : pieces)
      lying.push_back(p->transform().position());
    e.destroyEffigyFX->setActive(false);
    run(1.0, dt);
    e.destroyEffigyFX->setActive(true);
    run(1.0, dt);
    for (std::size_t i = 0; i < pieces.size(); ++i)
      EXPECT_LT(glm::distance(pieces[i]->transform().position(), lying[i]), 1e-4f * c.scale)
          << pieces[i]->object().name() << " stays where it fell";
    // Lying there, it chars but its embers still glow.
    run(4.0, dt);
    const auto* paint = pieces.front()->object().getComponent<fx::MeshRenderer>();
    ASSERT_NE(paint, nullptr);
    EXPECT_LT(paint->sharedMaterial()->mainColor().r, 0.3f) << "charred";
    EXPECT_GT(paint->sharedMaterial()->color("_EmissionColor").r, 0.02f) << "smouldering";
    scene.destroy(ravan);
    scene.tick(dt);
  }
}

}  // namespace
}  // namespace glimora::crackers::testing
