// Fixtures of the bomb, chakri and anar tests: a fresh scene with clean class-wide state, the
// firework manager's end reports recorded, milestones of a show timed frame by frame, and
// object templates built the way the game's content builds its crackers: real particle
// systems, lights, renderers, animation and the generated sound clips, every part wired.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "content/CrackerTemplates.h"
#include "crackers/ICrackers.h"
#include "platform/engine/Engine.h"
#include "platform/fx/Animation.h"
#include "platform/fx/AudioClip.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/AudioSystem.h"
#include "platform/fx/ClipSynth.h"
#include "platform/fx/FxFixtures.h"
#include "platform/fx/Light.h"
#include "platform/fx/MeshRenderer.h"
#include "platform/fx/ParticleSystem.h"
#include "play/ARFireworksManager.h"

namespace glimora::crackers::testing {

using engine::Handle;
using engine::SceneObject;
using fx::testing::MixCapture;

// Parts and the bomb templates are the content's own.
using content::bombTemplate;
using content::burst;
using content::lamp;
using content::mesh;
using content::part;
using content::sound;
using content::spray;

// Templates of the chakri and anar families are the content's own.
using content::fountainTemplate;
using content::parachuteTemplate;
using content::standaloneParachutesTemplate;
using content::wheelTemplate;

// --- The test scene
// --------------------------------------------------------------------------------

// The first time each watched condition held, checked after every frame.
class Milestones {
 public:
  // `then`, if given, runs in that frame, to look at everything else as it stood.
  void watch(std::string name, std::function<bool()> condition,
             std::function<void()> then = nullptr) {
    watched_.push_back({std::move(name), std::move(condition), std::move(then)});
  }
  void check() {
    for (auto& w : watched_) {
      if (!seen_.contains(w.name) && w.condition()) {
        seen_[w.name] = {engine::Time::time(), engine::Time::frameCount()};
        if (w.then) w.then();
      }
    }
  }
  // Scene seconds of the frame in which it first held (fails the test when it never did).
  double at(const std::string& name) const {
    auto it = seen_.find(name);
    if (it == seen_.end()) {
      ADD_FAILURE() << "'" << name << "' never happened";
      return -1.0;
    }
    return it->second.first;
  }
  std::int64_t frame(const std::string& name) const {
    auto it = seen_.find(name);
    if (it == seen_.end()) {
      ADD_FAILURE() << "'" << name << "' never happened";
      return -1;
    }
    return it->second.second;
  }
  bool happened(const std::string& name) const { return seen_.contains(name); }

 private:
  struct Watch {
    std::string name;
    std::function<bool()> condition;
    std::function<void()> then;
  };
  std::vector<Watch> watched_;
  std::map<std::string, std::pair<double, std::int64_t>> seen_;
};

// Every "log" line traced while it lives.
struct LogCapture {
  LogCapture() {
    id = engine::Trace::addSink([this](const nlohmann::json& e) {
      if (e.value("k", "") == "log") lines.push_back(e.value("text", ""));
    });
  }
  ~LogCapture() { engine::Trace::removeSink(id); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  bool contains(const std::string& text) const {
    for (auto& l : lines)
      if (l == text) return true;
    return false;
  }
  std::vector<std::string> lines;
  int id;
};

struct CrackerTest : ::testing::Test {
  // Runs before the scene exists, so the scene starts from clean class-wide state.
  struct CleanSlate {
    CleanSlate() {
      engine::Statics::resetAll();
      engine::Input::reset();
      engine::Random::setSeed(20201114);
      fx::registerDefaultClips();
      engine::Log::setEchoToStderr(false);
    }
    ~CleanSlate() { engine::Log::setEchoToStderr(true); }
  } cleanSlate;
  engine::Scene scene;
  std::vector<double> reports;  // scene time of each end report the firework manager got
  engine::Connection reportsConnection =
      ARFireworksManager::OnFireworkEndEvent.connect([this] { reports.push_back(now()); });

  static double now() { return engine::Time::time(); }

  // Places a cracker on the ground as the firework manager's placement does.
  SceneObject& place(const engine::ObjectTemplate& tpl) {
    auto& obj = scene.instantiate(tpl);
    ARFireworksManager::ActiveFireworkPlacementType = ItemData::Placement::Ground;
    ARFireworksManager::objectInstancePlaced = obj.handle();
    return obj;
  }
  // Lights it as the firework manager does: through its one cracker behaviour.
  static void lightUp(SceneObject& obj) {
    auto* cracker = obj.getComponent<ICrackers>();
    ASSERT_NE(cracker, nullptr) << obj.name() << " has no cracker behaviour";
    cracker->StartFireworks();
  }

  void run(double seconds, double dt, Milestones* milestones = nullptr) {
    const double end = now() + seconds;
    while (now() + 1e-9 < end) {
      scene.tick(dt);
      if (milestones) milestones->check();
    }
  }
  // Ticks until `condition` holds after a frame; the scene time then, or nullopt after `limit`.
  std::optional<double> runUntil(const std::function<bool()>& condition, double limit, double dt) {
    const double end = now() + limit;
    while (now() + 1e-9 < end) {
      scene.tick(dt);
      if (condition()) return now();
    }
    return std::nullopt;
  }
};

inline bool shown(const Handle<SceneObject>& obj) {
  return obj && obj->activeSelf();
}
inline int liveParticles(const Handle<fx::ParticleSystem>& ps) {
  return ps ? ps->particleCount() : 0;
}
inline bool emitting(const Handle<fx::ParticleSystem>& ps) {
  return ps && ps->isEmitting();
}
inline bool sounding(const Handle<fx::AudioSource>& s) {
  return s && s->isPlaying();
}

// A clip holding one level for `seconds` at `rate`: which voice sounds where can be read off the
// mix. 0.6 s at 44.1 kHz is a whole number of output frames, as the generated clips are.
inline std::shared_ptr<fx::AudioClip> levelClip(const char* name, float level, double seconds,
                                                int rate = fx::SYNTH_RATE) {
  return fx::testing::constantClip(name, level, seconds, rate);
}

// Lights a cracker of `tpl` in a fresh scene whose frames last `pace` (repeated), with its
// ignition and burning sounds given level clips (the ignition `ignitionSeconds` long at
// 44.1 kHz), and checks the mix: the ignition starts 0.1 s after the audio clock the show read,
// and the burning sound takes over on the very frame after the ignition's last one, with
// neither a gap nor an overlap for a second after.
template <class C, class Fields>
void expectBurningRightAfterIgnition(const engine::ObjectTemplate& tpl,
                                     Handle<fx::AudioSource> Fields::*ignition,
                                     Handle<fx::AudioSource> Fields::*burning,
                                     double ignitionSeconds, const std::vector<double>& pace) {
  constexpr int RATE = fx::AudioSystem::OUTPUT_RATE;
  engine::Scene s;  // a fresh audio clock
  ARFireworksManager::ActiveFireworkPlacementType = ItemData::Placement::Air;
  auto& obj = s.instantiate(tpl);
  s.tick(pace[0]);
  auto& c = *obj.getComponent<C>();
  (c.*ignition)->setClip(levelClip("ignite", 0.5f, ignitionSeconds));
  (c.*burning)->setClip(levelClip("burn", 0.25f, 0.7));
  MixCapture mix;
  const double litClock = fx::AudioSystem::dspTime();
  c.StartFireworks();
  for (std::size_t i = 0; engine::Time::time() < ignitionSeconds + 2.0; ++i)
    s.tick(pace[i % pace.size()]);

  const std::int64_t a = mix.firstSound();
  ASSERT_GE(a, 0);
  EXPECT_NEAR(double(a) / RATE - litClock, 0.1, 1.0 / RATE)
      << "the ignition starts 0.1 s after the clock the show read when it scheduled";
  const std::int64_t b = a + std::llround(ignitionSeconds * RATE);
  EXPECT_EQ(mix.left(b - 1), 0.5f) << "the ignition's last sample";
  EXPECT_EQ(mix.left(b), 0.25f) << "the burning sound's first sample";
  int wrong = 0;
  for (std::int64_t f = a; f < b + RATE; ++f)
    wrong += mix.left(f) != (f < b ? 0.5f : 0.25f);
  EXPECT_EQ(wrong, 0) << "neither a gap nor an overlap, and the burning sound loops on";
}

// Frame paces for the audio-clock checks: steady, slow, and hitching.
inline const std::vector<std::pair<const char*, std::vector<double>>>& framePaces() {
  static const std::vector<std::pair<const char*, std::vector<double>>> paces = {
      {"steady 60 fps", {1.0 / 60}},
      {"slow 4 fps", {0.25}},
      {"hitching", {1.0 / 60, 0.31, 0.007, 1.0 / 30, 0.5}}};
  return paces;
}

}  // namespace glimora::crackers::testing
