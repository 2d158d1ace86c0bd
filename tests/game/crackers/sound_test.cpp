// Firework sound: which particles are new and which are gone, the explosion and launch sounds
// that follow births, the counting sounds, the rain's delayed copies, the realistic roll-off,
// and the simple timed and one-shot players.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "CrackerFixtures2.h"
#include "crackers/AudioSourceExtensions.h"
#include "crackers/FireworkLaunchAudio.h"
#include "crackers/FireworkLongAudio.h"
#include "crackers/FireworkMediumAudio.h"
#include "crackers/FireworkShortAudio.h"
#include "crackers/FireworksParticleSoundSystem.h"
#include "crackers/FireworksParticleSoundSystemBlueRain.h"
#include "crackers/FireworksParticleSoundSystemRavan.h"
#include "crackers/PlaySound.h"
#include "crackers/SoundPlayTime.h"
#include "platform/fx/SoundManager.h"

namespace glimora::crackers::testing {
namespace {

using engine::Vec3;

// Drives the firework sound components with particle systems filled by hand, then checks which
// sources played, when, and what reached the mix. A typical test makes a system with burstSystem,
// adds the component, ticks once so it can start, emits particles and ticks again so it can notice
// them. SoundLog gives the plays by source and time, and MixCapture the mixed samples, which shows
// overlaps that a count of plays cannot. Tests that loop over cases destroy their object and clear
// or rename its records, so cases do not add up. Most steps are one frame of this length.
constexpr double DT = 1.0 / 60;
constexpr int RATE = fx::AudioSystem::OUTPUT_RATE;

// The tracker tells particles apart by seed; x is there so that two snapshots of the same particle
// can be told apart.
fx::Particle particle(std::uint32_t seed, float x = 0.0f) {
  fx::Particle p;
  p.randomSeed = seed;
  p.position = {x, 0.0f, 0.0f};
  return p;
}

// Keeps the order of the list, so comparing the result checks the order of births too.
std::vector<std::uint32_t> seeds(const std::vector<fx::Particle>& ps) {
  std::vector<std::uint32_t> out;
  for (auto& p : ps)
    out.push_back(p.randomSeed);
  return out;
}

struct SoundTest : ItemTest {
  // A burst system that the test starts: long-lived particles, so only births change it.
  fx::ParticleSystem& burstSystem(SceneObject& obj, int count, float lifetime = 3.0f) {
    auto& ps = obj.addComponent<fx::ParticleSystem>();
    ps.main.playOnAwake = false;
    ps.main.loop = false;
    ps.main.duration = 0.2f;
    ps.main.startLifetime = lifetime;
    ps.main.startSpeed = 6.0f;
    ps.main.simulationSpace = fx::SimulationSpace::World;
    ps.shape.type = fx::ShapeType::Sphere;
    ps.shape.radius = 0.1f;
    // With no steady rate, births come from the one burst at time 0 or from emit(). A count of 0
    // leaves emit() alone.
    ps.emission.rateOverTime = 0.0f;
    ps.emission.bursts = {fx::Burst{0.0f, static_cast<float>(count)}};
    ps.stop();  // it started playing on awake when it was added
    return ps;
  }
  Handle<fx::AudioSource> source(SceneObject& parent, const std::string& name, const char* clip) {
    return sound(parent, name.c_str(), clip);
  }
  SoundLog sounds;
};

// --- Particle delta ------------------------------------------------------------------------------

TEST_F(SoundTest, TheDeltaReportsBirthsInArrayOrderAndDeathsWithTheirLastSnapshot) {
  FireworkLaunchAudio tracker;  // GetParticleDelta needs no scene
  auto d1 =
      tracker.GetParticleDelta(std::vector{particle(5, 1.0f), particle(9), particle(5, 1.0f)});
  EXPECT_EQ(seeds(d1.Added), (std::vector<std::uint32_t>{5, 9})) << "a seed seen twice counts once";
  EXPECT_TRUE(d1.Removed.empty());

  // Seed 5 is missing and so has died, 12 is new, and 9 lives on at a new place.
  auto d2 = tracker.GetParticleDelta(std::vector{particle(12), particle(9, 4.0f)});
  EXPECT_EQ(seeds(d2.Added), (std::vector<std::uint32_t>{12}));
  ASSERT_EQ(seeds(d2.Removed), (std::vector<std::uint32_t>{5}));
  EXPECT_EQ(d2.Removed[0].position.x, 1.0f) << "the snapshot it was last seen with";
  EXPECT_EQ(tracker._trackedParticles.at(9).position.x, 4.0f) << "a tracked snapshot is replaced";

  auto d3 = tracker.GetParticleDelta({});
  EXPECT_TRUE(d3.Added.empty());
  // Counted through a set ordered by seed, so the two deaths may come in either order but must be
  // different particles.
  EXPECT_EQ(std::set(d3.Removed.begin(), d3.Removed.end(),
                     [](auto& a, auto& b) { return a.randomSeed < b.randomSeed; })
                .size(),
            2u);
  EXPECT_TRUE(tracker._trackedParticles.empty());
}

TEST_F(SoundTest, AParticleThatLivesOneFrameIsSeenBornAndThenGone) {
  auto& obj = scene.createObject("Spark");
  // Half a frame of life, so the particle cannot last through one step of the simulation.
  auto& ps = burstSystem(obj, 0, static_cast<float>(DT / 2));
  auto& launch = obj.addComponent<FireworkLaunchAudio>();
  launch.rocketLaunchAudio_02 = source(obj, "LaunchB", "rocket_launch_02");
  launch.launchAudioSelection = 1;  // always the second source
  scene.tick(DT);
  ps.emit(1);
  scene.tick(DT);  // seen by the update, dies in the frame's simulation
  EXPECT_EQ(ps.particleCount(), 0);
  // Tracked although the system is already empty, because the component looked before the
  // simulation ran.
  EXPECT_EQ(launch._trackedParticles.size(), 1u);
  EXPECT_EQ(sounds.plays("LaunchB").size(), 1u);
  scene.tick(DT);
  EXPECT_TRUE(launch._trackedParticles.empty()) << "removed on the next frame";
}

// --- Explosion and launch sounds
// ------------------------------------------------------------------

TEST_F(SoundTest, ThirtyBirthsInOneFrameGiveOneExplosionAndThirtyLaunchPlays) {
  // Made before any sound starts, so the peak taken from frame 0 covers the whole test.
  MixCapture mix;
  auto& obj = scene.createObject("Burst");
  auto& ps = burstSystem(obj, 30);
  auto& shortAudio = obj.addComponent<FireworkShortAudio>();
  // Twenty sources fill the places the draw can name, so the burst's one explosion cannot fall on
  // a missing source.
  for (int i = 0; i < 20; ++i) {
    const char* clip = i % 2 ? "firework_explode_01" : "firework_explode_02";
    shortAudio.fireworkExplodeAudios.push_back(source(obj, "Explode" + std::to_string(i), clip));
  }
  auto& launch = obj.addComponent<FireworkLaunchAudio>();
  launch.rocketLaunchAudio_01 = source(obj, "LaunchA", "rocket_launch_01");
  launch.rocketLaunchAudio_02 = source(obj, "LaunchB", "rocket_launch_02");
  scene.tick(DT);
  ps.play();
  scene.tick(DT);  // the burst is born
  ASSERT_EQ(ps.particleCount(), 30);
  scene.tick(DT);  // and heard

  std::size_t explosions = 0;
  for (int i = 0; i < 20; ++i)
    explosions += sounds.plays("Burst/Explode" + std::to_string(i)).size();
  EXPECT_EQ(explosions, 1u) << "the lock keeps the other 29 births quiet";
  EXPECT_TRUE(shortAudio.fireworkAudioPlaying);
  // Which of the two sources a birth plays is drawn, so the test fixes the sum and asks that both
  // were used.
  const auto a = sounds.plays("LaunchA").size(), b = sounds.plays("LaunchB").size();
  EXPECT_EQ(a + b, 30u) << "a launch sound per birth, a playing source starting again";
  EXPECT_GT(a, 0u);
  EXPECT_GT(b, 0u);
  run(0.2, DT);
  EXPECT_GT(mix.peak(0, mix.frames()), 0.05f) << "heard in the mix";
  EXPECT_FALSE(shortAudio.fireworkAudioPlaying) << "the lock is free after 0.1 s";
}

TEST_F(SoundTest, TheExplosionLockHoldsForItsTimeAndASourceTheDrawMissesStaysSilent) {
  struct Case {
    const char* what;
    double secondBurstAfter;
    std::size_t explosions;
  };
  // At 60 frames a second the second burst comes 3 frames after the first, inside the lock, or 9
  // frames after, outside it.
  const Case cases[] = {{"within the 0.1 s lock", 0.05, 1}, {"after it", 0.15, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sounds.clear();
    auto& obj = scene.createObject("Burst");
    auto& ps = burstSystem(obj, 0);
    auto& shortAudio = obj.addComponent<FireworkShortAudio>();
    shortAudio.explodeAudioSelection = 1;  // always the second source
    shortAudio.fireworkExplodeAudios = {source(obj, "Explode0", "firework_explode_01"),
                                        source(obj, "Explode1", "firework_explode_02")};
    scene.tick(DT);
    ps.emit(8);
    run(c.secondBurstAfter, DT);
    ps.emit(8);
    // Time for the component to notice the second burst before the plays are counted.
    run(0.1, DT);
    EXPECT_EQ(sounds.plays("Burst/Explode1").size(), c.explosions);
    EXPECT_TRUE(sounds.plays("Burst/Explode0").empty());
    // The next case uses the same names, so the old burst must be gone first.
    scene.destroy(obj);
    scene.tick(DT);
  }

  // With fewer than 20 sources most draws name no source.
  sounds.clear();
  auto& obj = scene.createObject("Sparse");
  auto& ps = burstSystem(obj, 0);
  auto& shortAudio = obj.addComponent<FireworkShortAudio>();
  shortAudio.fireworkExplodeAudios = {source(obj, "Only", "firework_explode_01")};
  scene.tick(DT);
  int bursts = 0;
  for (; bursts < 100; ++bursts) {
    ps.emit(4);
    // Longer than the 0.1 s lock, so each burst gets a draw of its own. At one in twenty, 100
    // bursts give about 5 plays, and the bounds of 0 and 15 leave room for chance.
    run(0.2, DT);
  }
  const auto heard = sounds.plays("Sparse/Only").size();
  EXPECT_GT(heard, 0u);
  EXPECT_LT(heard, 15u) << "about one burst in twenty with one source";
}

TEST_F(SoundTest, TheMediumAndLongBurstsPlayTheScenesSharedSourcesBySelection) {
  // The medium and long components find these objects by name in the scene, so they are made
  // before any burst.
  auto& shared = scene.createObject("SharedAudio");
  for (const char* name : {"FireworkMediumAudio_01", "FireworkMediumAudio_02",
                           "FireworkMediumAudio_03", "FireworkShortAudio_01"}) {
    sound(shared, name, "firework_explode_03");
  }
  struct Case {
    const char* what;
    std::function<void(SceneObject&)> add;
    const char* heard;  // the shared source expected, or nullptr for silence
  };
  // The selection counts from zero: 1 is the source ending in _02, and 3 is past the last of the
  // three and so silent. The long component plays a source named for the short one.
  const Case cases[] = {
      {"medium, selection 1",
       [](SceneObject& o) { o.addComponent<FireworkMediumAudio>().explodeAudioSelection = 1; },
       "FireworkMediumAudio_02"},
      {"medium, selection 3",
       [](SceneObject& o) { o.addComponent<FireworkMediumAudio>().explodeAudioSelection = 3; },
       nullptr},
      {"long", [](SceneObject& o) { o.addComponent<FireworkLongAudio>(); },
       "FireworkShortAudio_01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Repeated with a fresh component, so a source chosen by chance would be unlikely to pass as
    // the selected one.
    for (int round = 0; round < 3; ++round) {
      sounds.clear();
      auto& obj = scene.createObject("Burst");
      auto& ps = burstSystem(obj, 0);
      c.add(obj);
      scene.tick(DT);
      ps.emit(10);
      run(0.1, DT);
      const auto plays = sounds.plays();
      if (c.heard) {
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0].source, std::string("SharedAudio/") + c.heard);
      } else {
        EXPECT_TRUE(plays.empty());
      }
      // This burst comes 0.1 s after the first and is watched for 0.2 s, so the whole check lies
      // inside the lock.
      ps.emit(10);
      run(0.2, DT);
      EXPECT_EQ(sounds.plays().size(), plays.size()) << "the 0.5 s lock";
      scene.destroy(obj);
      scene.tick(DT);
    }
  }
}

TEST_F(SoundTest, AMultiShotsNextBurstOverlapsTheOneStillSoundingOnTheSameSource) {
  // Each burst component plays its bursts on one source (the short burst by its selection,
  // the medium and long on the scene's shared ones): the second of two bursts, as far apart
  // as the lock lets them be, must not cut off the first.
  auto& shared = scene.createObject("SharedAudio");
  for (const char* name : {"FireworkMediumAudio_02", "FireworkShortAudio_01"})
    source(shared, name, "firework_explode_03")->setClip(levelClip("bang", 0.25f, 2.0));
  struct Case {
    const char* what;
    std::function<void(SceneObject&)> add;
  };
  const Case cases[] = {
      {"short",
       [this](SceneObject& o) {
         auto& a = o.addComponent<FireworkShortAudio>();
         a.explodeAudioSelection = 1;
         // Two sources, because selection 1 names the second.
         for (int i = 0; i < 2; ++i) {
           a.fireworkExplodeAudios.push_back(source(o, "Explode" + std::to_string(i), "x"));
           a.fireworkExplodeAudios.back()->setClip(levelClip("bang", 0.25f, 2.0));
         }
       }},
      {"medium",
       [](SceneObject& o) { o.addComponent<FireworkMediumAudio>().explodeAudioSelection = 1; }},
      {"long", [](SceneObject& o) { o.addComponent<FireworkLongAudio>(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MixCapture mix;
    auto& obj = scene.createObject("MultiShot");
    auto& ps = burstSystem(obj, 0);
    c.add(obj);
    scene.tick(DT);
    ps.emit(10);
    // Just past the 0.5 s lock of the medium and long components, with about 1.45 s of the first 2
    // s clip still to play.
    run(0.55, DT);
    ps.emit(10);
    run(0.3, DT);
    // A few samples back from the audio clock, so the position has already been mixed.
    const std::int64_t now = fx::AudioSystem::clockFrames() - 10;
    // The clips hold a steady 0.25, so two together make 0.5, while a source started again would
    // give 0.25.
    EXPECT_NEAR(mix.left(now), 0.5f, 1e-5) << "both bursts sound together";
    scene.destroy(obj);
    // Outlasts the 2 s clip, so nothing of this case is left in the next one's mix.
    run(2.5, DT);
  }
}

TEST_F(SoundTest, TheMediumBurstWithoutTheSharedObjectsIsSilent) {
  auto& obj = scene.createObject("Burst");
  auto& ps = burstSystem(obj, 0);
  auto& medium = obj.addComponent<FireworkMediumAudio>();
  scene.tick(DT);
  EXPECT_FALSE(medium.fireworkExplodeAudio_01);
  ps.emit(5);
  run(0.1, DT);
  EXPECT_TRUE(sounds.plays().empty());
  // The lock follows the births and is taken even when there is no source to play.
  EXPECT_TRUE(medium.fireworkAudioPlaying) << "the births were seen";
}

// --- Counting ------------------------------------------------------------------------------------

// Deaths and births in one frame: clears the system and emits as many anew.
class Replacer : public engine::Component {
 public:
  engine::Handle<fx::ParticleSystem> ps;
  int replaceOnFrame = -1;

 protected:
  void onUpdate() override {
    // Acts in one chosen frame, so the test decides when the particles are exchanged.
    if (engine::Time::frameCount() != replaceOnFrame) return;
    // Read before clear(), which would leave nothing to count.
    const int n = ps->particleCount();
    ps->clear();
    ps->emit(n);
  }
};

TEST_F(SoundTest, CountingHearsOnlyARisingCountWhileTrackingSeesEveryBirth) {
  auto& obj = scene.createObject("Rockets");
  auto& ps = burstSystem(obj, 0);
  // Added ahead of the two sound components, since the exchange has to happen before they look at
  // the system.
  auto& replacer = scene.createObject("Replacer").addComponent<Replacer>();
  replacer.ps = ps.handleAs<fx::ParticleSystem>();
  auto& counting = obj.addComponent<FireworksParticleSoundSystem>();
  counting.rocketLaunchAudio_01 = source(obj, "CountA", "rocket_launch_01");
  counting.rocketLaunchAudio_02 = source(obj, "CountB", "rocket_launch_02");
  auto& tracking = obj.addComponent<FireworkLaunchAudio>();
  tracking.launchAudioSelection = 1;
  tracking.rocketLaunchAudio_02 = source(obj, "TrackB", "rocket_launch_02");
  // The source is drawn for each launch, so the two are counted together.
  auto countPlays = [&] { return sounds.plays("CountA").size() + sounds.plays("CountB").size(); };
  scene.tick(DT);

  ps.emit(5);
  scene.tick(DT);
  EXPECT_EQ(countPlays(), 1u) << "one launch sound for the frame, whatever the increase";
  EXPECT_EQ(sounds.plays("TrackB").size(), 5u);
  EXPECT_EQ(counting._currentNumberOfParticles, 5);

  // The frame about to be ticked, so the exchange happens in the very next step.
  replacer.replaceOnFrame = static_cast<int>(engine::Time::frameCount()) + 1;
  scene.tick(DT);  // five die and five are born before the sound components look
  scene.tick(DT);
  EXPECT_EQ(countPlays(), 1u) << "the count did not change";
  EXPECT_EQ(sounds.plays("TrackB").size(), 10u) << "but five new particles were born";

  ps.clear();
  // The count falls from 5 to 0, which must update the stored number without a sound.
  scene.tick(DT);
  EXPECT_EQ(countPlays(), 1u) << "a falling count sounds nothing";
  EXPECT_EQ(counting._currentNumberOfParticles, 0);

  // A search for the plain component must not find the Ravan one, or code that handles one kind
  // would also catch the other.
  auto& ravan = scene.createObject("RavanRockets");
  ravan.addComponent<FireworksParticleSoundSystemRavan>();
  EXPECT_EQ(ravan.getComponent<FireworksParticleSoundSystem>(), nullptr)
      << "the two kinds stay apart";
}

TEST_F(SoundTest, EveryComponentWithoutAParticleSystemSaysSoOnceAndStaysSilent) {
  struct Case {
    const char* name;
    std::function<void(SceneObject&)> add;
  };
  const Case cases[] = {
      {"FireworkShortAudio", [](SceneObject& o) { o.addComponent<FireworkShortAudio>(); }},
      {"FireworkMediumAudio", [](SceneObject& o) { o.addComponent<FireworkMediumAudio>(); }},
      {"FireworkLongAudio", [](SceneObject& o) { o.addComponent<FireworkLongAudio>(); }},
      {"FireworkLaunchAudio", [](SceneObject& o) { o.addComponent<FireworkLaunchAudio>(); }},
      {"FireworksParticleSoundSystem",
       [](SceneObject& o) { o.addComponent<FireworksParticleSoundSystem>(); }},
      {"FireworksParticleSoundSystemRavan",
       [](SceneObject& o) { o.addComponent<FireworksParticleSoundSystemRavan>(); }},
      {"FireworksParticleSoundSystemBlueRain",
       [](SceneObject& o) { o.addComponent<FireworksParticleSoundSystemBlueRain>(); }},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so the count of one belongs to this component alone.
    LogCapture log;
    auto& obj = scene.createObject(std::string("No") + c.name);
    c.add(obj);
    // About six frames, so a message logged on each update would be counted several times.
    run(0.1, DT);
    // The message carries the component's name and its object's, for example: FireworkLongAudio on
    // 'NoFireworkLongAudio': Missing ParticleSystem!
    const std::string line =
        std::string(c.name) + " on 'No" + c.name + "': Missing ParticleSystem!";
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), line), 1) << line;
  }
  EXPECT_TRUE(sounds.plays().empty());
}

// --- Rain with travel delay
// -------------------------------------------------------------------------

struct RainTest : SoundTest {
  // The three clips differ in name so the log can tell them apart. They are made at the output
  // rate, so a clip's start can be checked to the sample.
  std::shared_ptr<fx::AudioClip> born = levelClip("rain_born", 0.5f, 0.05, RATE);
  std::shared_ptr<fx::AudioClip> die = levelClip("rain_die", 0.3f, 0.05, RATE);
  std::shared_ptr<fx::AudioClip> away = levelClip("rain_away", 0.2f, 0.05, RATE);

  SceneObject& rain(const char* name, Vec3 at, int count, float lifetime) {
    auto& obj = scene.createObject(name);
    obj.transform().setPosition(at);
    burstSystem(obj, count, lifetime);
    // With a single clip in each list there is no choice left to chance. GoingAwaySound is left
    // for the test that needs it.
    auto& r = obj.addComponent<FireworksParticleSoundSystemBlueRain>();
    r.BornSounds = {born};
    r.DieSounds = {die};
    return obj;
  }
  // Births, deaths and going away sound from the same object, so the plays are separated by clip.
  std::vector<double> playTimes(const std::string& source, const std::string& clip) const {
    std::vector<double> out;
    for (auto& e : sounds.plays(source))
      if (e.clip == clip) out.push_back(e.at);
    return out;
  }
};

TEST_F(RainTest, ABurst343MetresAwayIsHeardOneSecondLateAndOneAtTheOriginAtOnce) {
  MixCapture mix;
  // The delay does not follow the listener: the far burst is 3 m from these ears and still comes a
  // second late, while the one at the origin is 340 m away and comes at once.
  auto& ears = scene.createObject("Ears");  // near the far burst, so it is audible
  ears.transform().setPosition({340.0f, 0.0f, 0.0f});
  ears.addComponent<fx::AudioListener>();
  auto& near = rain("RainNear", {0, 0, 0}, 3, 5.0f);
  auto& far = rain("RainFar", {343, 0, 0}, 3, 5.0f);
  scene.tick(DT);
  EXPECT_FALSE(fx::SoundManager::ignoreDuplicateSounds()) << "copies must overlap";
  near.getComponent<fx::ParticleSystem>()->play();
  far.getComponent<fx::ParticleSystem>()->play();
  scene.tick(DT);
  const double burstSeenAt = now();  // the end of the frame the particles were born in, when
                                     // the rain first sees them
  run(1.5, DT);

  const auto nearTimes = playTimes("RainNear", "rain_born");
  const auto farTimes = playTimes("RainFar", "rain_born");
  ASSERT_EQ(nearTimes.size(), 3u);
  ASSERT_EQ(farTimes.size(), 3u);
  // The trace gives audio-clock times to the microsecond.
  EXPECT_NEAR(nearTimes[0], burstSeenAt, 1e-6) << "no travel delay";
  // 343 m at the speed of sound, about 343 m/s, is one second.
  EXPECT_NEAR(farTimes[0], burstSeenAt + 1.0, 1e-6);
  for (std::size_t i = 1; i < 3; ++i) {
    // One copy for each of the three particles, at 0, 0.05 and 0.10 s after the first.
    EXPECT_NEAR(nearTimes[i] - nearTimes[i - 1], 0.05, 1e-6);
    EXPECT_NEAR(farTimes[i] - farTimes[i - 1], 0.05, 1e-6);
  }
  // The far copies in the mix: nothing before the travel delay, then the clip.
  const auto heardFrom = static_cast<std::int64_t>(std::llround((burstSeenAt + 1.0) * RATE));
  // The search begins 0.1 s after the burst. The near burst's last copy is still playing then, but
  // 340 m from the ears it leaves no sound in the mix.
  EXPECT_EQ(mix.firstSound(std::llround(burstSeenAt * RATE) + RATE / 10), heardFrom);
  EXPECT_GT(mix.peak(heardFrom, heardFrom + RATE / 20), 0.2f);
}

TEST_F(RainTest, ADyingBurstIsHeardOncePerParticleSpreadOverTime) {
  // Particles that live half a second are born and gone well within the 1.5 s run.
  auto& obj = rain("Rain", {0, 0, 0}, 6, 0.5f);
  obj.getComponent<FireworksParticleSoundSystemBlueRain>()->GoingAwaySound = {away};
  scene.tick(DT);
  obj.getComponent<fx::ParticleSystem>()->play();
  run(1.5, DT);
  EXPECT_EQ(playTimes("Rain", "rain_born").size(), 6u);
  EXPECT_EQ(playTimes("Rain", "rain_away").size(), 6u);
  const auto dying = playTimes("Rain", "rain_die");
  ASSERT_EQ(dying.size(), 6u) << "six particles gone, six copies";
  // Six copies have five gaps between them, and 5 * 0.05 = 0.25.
  EXPECT_NEAR(dying.back() - dying.front(), 0.25, 1e-6) << "0.05 s apart";
}

TEST_F(RainTest, ACopyStillWaitingWhenItsBurstIsRemovedIsNeverHeard) {
  auto& far = rain("RainFar", {343, 0, 0}, 3, 5.0f);
  scene.tick(DT);
  far.getComponent<fx::ParticleSystem>()->play();
  // Halfway through the one second of travel, so the copies are waiting when the burst is
  // destroyed.
  run(0.5, DT);
  scene.destroy(far);
  // Runs on to 2 s after the burst, well past the moment the copies were due.
  run(1.5, DT);
  EXPECT_TRUE(playTimes("RainFar", "rain_born").empty());
  // Silence alone could hide a copy that still waits; none may be left in the manager either.
  EXPECT_EQ(fx::SoundManager::liveSounds(), 0u);
}

// --- Roll-off
// -----------------------------------------------------------------------------------------

TEST_F(SoundTest, TheRealisticRolloffHasItsKeysAtTheDistancesAndIsHeardThatWay) {
  const fx::AnimationCurve curve = AudioSourceExtensions::realisticRolloffCurve(20.0f, 250.0f);
  ASSERT_EQ(curve.length(), 3);
  // The middle key lies a quarter of the way from the nearest to the farthest distance: 20 + 230 /
  // 4 = 77.5.
  const float keys[3][2] = {{20.0f, 1.0f}, {77.5f, 0.35f}, {250.0f, 0.0f}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(curve[i].time, keys[i][0]);
    EXPECT_FLOAT_EQ(curve[i].value, keys[i][1]);
  }
  // Flat tangents at both ends, so the curve leaves full volume and reaches silence without a
  // kink.
  for (int end : {0, 2}) {
    EXPECT_EQ(curve[end].inTangent, 0.0f);
    EXPECT_EQ(curve[end].outTangent, 0.0f);
  }
  EXPECT_LT(curve[1].inTangent, 0.0f) << "smooth through the middle key";
  EXPECT_EQ(curve[1].inTangent, curve[1].outTangent);
  // Heard as the mixer does, clamped to 0..1 (the smoothed middle key makes the tail dip a
  // thousandth below 0 just before the end).
  float last = 1.0f;
  for (float d = 20.0f; d <= 250.0f; d += 5.0f) {
    const float v = std::clamp(curve.evaluate(d), 0.0f, 1.0f);
    EXPECT_LE(v, last + 1e-4f) << "falls with distance, at " << d;
    last = v;
  }
  // Outside the keys the curve holds its end values: full volume nearer than 20 m, silence beyond
  // 250 m.
  EXPECT_EQ(curve.evaluate(5.0f), 1.0f);
  EXPECT_EQ(curve.evaluate(400.0f), 0.0f);

  // Applied to sources: heard at full volume near, at 0.35 of it at 77.5 m.
  MixCapture mix;
  auto level = levelClip("level", 0.6f, 0.2, RATE);
  auto sourceAt = [&](const char* name, float z) -> fx::AudioSource& {
    auto& obj = scene.createObject(name);
    obj.transform().setPosition({0.0f, 0.0f, z});
    auto& s = obj.addComponent<fx::AudioSource>();
    s.setPlayOnAwake(false);
    s.setClip(level);
    s.setSpatialBlend(1.0f);
    s.setMinDistance(20.0f);
    s.setMaxDistance(250.0f);
    // Comes after the distances are set, because the curve is built from the source's own minimum
    // and maximum.
    AudioSourceExtensions::RealisticRolloff(s);
    return s;
  };
  auto& nearSource = sourceAt("Near", 10.0f);
  auto& midSource = sourceAt("Mid", 77.5f);
  EXPECT_EQ(midSource.rolloffMode(), fx::RolloffMode::Custom);
  EXPECT_EQ(midSource.dopplerLevel(), 0.0f);
  EXPECT_EQ(midSource.spread(), 60.0f);
  scene.tick(DT);
  nearSource.play();
  run(0.5, DT);
  const float nearPeak = mix.peak(0, mix.frames());
  // Marks where the second sound begins, so its peak is not taken from the louder near one, whose
  // 0.2 s clip has ended by now.
  const auto from = mix.frames();
  midSource.play();
  run(0.5, DT);
  const float midPeak = mix.peak(from, mix.frames());
  EXPECT_NEAR(nearPeak, 0.6f, 1e-4f);
  // A ratio, so it tests the roll-off apart from the clip's level: 0.35 of 0.6 is 0.21.
  EXPECT_NEAR(midPeak / nearPeak, 0.35f, 1e-3f);

  // With equal distances the three keys would fall on one point, yet there must still be three and
  // silence just beyond.
  const fx::AnimationCurve squeezed = AudioSourceExtensions::realisticRolloffCurve(30.0f, 30.0f);
  EXPECT_EQ(squeezed.length(), 3) << "keys kept apart";
  EXPECT_EQ(squeezed.evaluate(31.0f), 0.0f);
}

// --- Simple players
// ----------------------------------------------------------------------------------

TEST_F(SoundTest, TheTimedPlayerPlaysAtOnceOrAfterItsWaitAndRepeatsOnlyWhenAskedTo) {
  struct Case {
    const char* what;
    bool playOnAwake, loopCheck;
    float waitTime, loopWaitTime;
    std::vector<double> expected;  // seconds after the first run
    bool removesItself;
  };
  // The first play comes at once or after waitTime, and repeats follow at loopWaitTime. In the
  // third row that is 0.5, then 0.8, 1.1 and 1.4; the next, at 1.7, lies beyond the 1.5 s run.
  const Case cases[] = {
      {"at once, once", true, false, 1.0f, 0.0f, {0.0}, true},
      {"after the wait, once", false, false, 0.5f, 0.0f, {0.5}, true},
      {"after the wait, repeating", false, true, 0.5f, 0.3f, {0.5, 0.8, 1.1, 1.4}, false},
      {"at once, then after the wait, repeating", true, true, 1.0f, 0.4f, {0.0, 1.0, 1.4}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sounds.clear();
    auto& obj = scene.createObject("Bell");
    auto& s = obj.addComponent<fx::AudioSource>();
    s.setPlayOnAwake(false);
    auto& timed = obj.addComponent<SoundPlayTime>();
    timed.playOnAwake = c.playOnAwake;
    timed.loopCheck = c.loopCheck;
    timed.waitTime = c.waitTime;
    timed.loopWaitTime = c.loopWaitTime;
    timed.sound01 = engine::Resources::load<fx::AudioClip>("Audio/firework_crackle");
    scene.tick(DT);  // first run; the clock reads the previous frame's end
    const double firstRunClock = now() - DT;
    // The component passes its own setting on to the source, which was made with it off.
    EXPECT_EQ(s.playOnAwake(), c.playOnAwake);
    run(1.5, DT);
    const auto plays = sounds.plays("Bell");
    ASSERT_EQ(plays.size(), c.expected.size());
    for (std::size_t i = 0; i < plays.size(); ++i) {
      // Waits end on a frame, so a play may be up to one frame away from its exact time.
      EXPECT_NEAR(plays[i].at - firstRunClock, c.expected[i], DT + 1e-6) << "play " << i;
      EXPECT_EQ(plays[i].clip, "firework_crackle");
    }
    // A player that does not repeat removes its component once it has played, while a repeating
    // one stays.
    EXPECT_EQ(obj.getComponent<SoundPlayTime>() == nullptr, c.removesItself);
    scene.destroy(obj);
    scene.tick(DT);
  }
}

TEST_F(SoundTest, TheOneShotPlayerOverlapsItsPlaysOnASourceOfItsOwn) {
  MixCapture mix;
  auto& obj = scene.createObject("Chime");
  auto& player = obj.addComponent<PlaySound>();
  // The source must exist as soon as the component is added, before any tick.
  ASSERT_TRUE(player.audioSource);
  EXPECT_EQ(player.audioSource->object().name(), "Chime");
  EXPECT_FALSE(player.audioSource->playOnAwake());
  player.audioClip = levelClip("chime", 0.25f, 0.3, RATE);
  scene.tick(DT);
  player.PlayAudioOnce();
  scene.tick(DT);
  // One frame after the first play of a 0.3 s clip, so the two overlap for most of their length.
  player.PlayAudioOnce();
  scene.tick(DT);
  const auto plays = sounds.plays("Chime");
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_TRUE(plays[0].oneShot && plays[1].oneShot);
  // The sample at which the second play starts; ten samples further on both voices are sounding.
  const auto both = static_cast<std::int64_t>(std::llround(plays[1].at * RATE));
  // Two voices of 0.25 give 0.5 in each channel, and left and right together 1.0.
  EXPECT_NEAR(mix.left(both + 10) + mix.right(both + 10), 2 * 0.5f, 1e-4f)
      << "two voices sound together";

  LogCapture log;
  // Without a clip the player has to report it by name in the log.
  player.audioClip = nullptr;
  player.PlayAudioOnce();
  EXPECT_TRUE(log.contains("PlaySound on 'Chime' has no clip to play"));
}

}  // namespace
}  // namespace glimora::crackers::testing
