// Shared fixtures of the effects tests: a fresh scene per test, a capture of the mixed audio,
// and small object templates of the kinds the cracker behaviours are built from.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/fx/AudioClip.h"
#include "platform/fx/AudioListener.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/AudioSystem.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/fx/Physics.h"
#include "platform/fx/SoundManager.h"

namespace glimora::fx::testing {

// A fresh scene with the class-wide effects state reset.
struct FxTest : ::testing::Test {
  FxTest() {
    SoundManager::reset();
    Physics::setGravity(Physics::DEFAULT_GRAVITY);
    AudioListener::setVolume(1.0f);
    engine::Log::setEchoToStderr(false);
  }
  ~FxTest() override { engine::Log::setEchoToStderr(true); }

  void run(double seconds, double dt) {
    const double end = engine::Time::time() + seconds;
    while (engine::Time::time() + 1e-9 < end)
      scene.tick(dt);
  }

  engine::Scene scene;
};

// Everything the mixer outputs from the moment it is made, indexed by output frame.
struct MixCapture {
  MixCapture() {
    id = AudioSystem::addTap([this](std::int64_t first, std::span<const float> s) {
      const std::size_t end = static_cast<std::size_t>(first) * 2 + s.size();
      if (samples.size() < end) samples.resize(end, 0.0f);
      std::copy(s.begin(), s.end(), samples.begin() + first * 2);
    });
  }
  ~MixCapture() { AudioSystem::removeTap(id); }
  MixCapture(const MixCapture&) = delete;
  MixCapture& operator=(const MixCapture&) = delete;

  float left(std::int64_t frame) const { return at(frame * 2); }
  float right(std::int64_t frame) const { return at(frame * 2 + 1); }
  std::int64_t frames() const { return static_cast<std::int64_t>(samples.size() / 2); }
  // The first frame whose left or right sample is not 0 (-1 when none) from `from` on.
  std::int64_t firstSound(std::int64_t from = 0) const {
    for (std::int64_t f = from; f < frames(); ++f) {
      if (left(f) != 0.0f || right(f) != 0.0f) return f;
    }
    return -1;
  }
  std::int64_t firstSilence(std::int64_t from) const {
    for (std::int64_t f = from; f < frames(); ++f) {
      if (left(f) == 0.0f && right(f) == 0.0f) return f;
    }
    return -1;
  }
  float peak(std::int64_t from, std::int64_t to) const {
    float p = 0.0f;
    for (std::int64_t f = from; f < std::min(to, frames()); ++f)
      p = std::max({p, std::abs(left(f)), std::abs(right(f))});
    return p;
  }

  std::vector<float> samples;
  int id;

 private:
  float at(std::int64_t i) const {
    return i >= 0 && i < static_cast<std::int64_t>(samples.size()) ? samples[i] : 0.0f;
  }
};

// A clip holding one value for `seconds` (at `rate`): its output level shows the gain.
inline std::shared_ptr<AudioClip> constantClip(const char* name, float value, double seconds,
                                               int rate = AudioSystem::OUTPUT_RATE) {
  std::vector<float> d(static_cast<std::size_t>(std::llround(seconds * rate)), value);
  return std::make_shared<AudioClip>(name, 1, rate, std::move(d));
}

// A clip whose sample k is (k + 1) / n: where a voice is in it can be read off the output.
inline std::shared_ptr<AudioClip> rampClip(const char* name, int frames,
                                           int rate = AudioSystem::OUTPUT_RATE) {
  std::vector<float> d(frames);
  for (int k = 0; k < frames; ++k)
    d[k] = static_cast<float>(k + 1) / frames;
  return std::make_shared<AudioClip>(name, 1, rate, std::move(d));
}

// A sky rocket as the launcher sees it: a root carrying its first particle system (one
// particle that flies by velocity and force over lifetime) and a child burst system used as
// the rocket's death sub-emitter.
inline engine::ObjectTemplate rocketTemplate() {
  return {"Rocket", [](engine::SceneObject& root) {
            auto& ps = root.addComponent<ParticleSystem>();
            ps.main.playOnAwake = false;
            ps.main.loop = false;
            ps.main.duration = 1.0f;
            ps.main.startLifetime = 2.0f;
            ps.main.startSpeed = 0.0f;
            ps.main.simulationSpace = SimulationSpace::World;
            ps.shape.enabled = false;
            ps.emission.rateOverTime = 0.0f;
            ps.emission.bursts = {Burst{0.0f, 1.0f}};
            ps.velocityOverLifetime.enabled = true;
            ps.velocityOverLifetime.y = 12.0f;
            ps.forceOverLifetime.enabled = true;
            ps.forceOverLifetime.y = -2.0f;
            auto& burstObj = root.scene().createObject("Burst", &root.transform());
            auto& burst = burstObj.addComponent<ParticleSystem>();
            burst.main.playOnAwake = false;
            burst.main.startLifetime = 1.5f;
            burst.main.startSpeed = 4.0f;
            burst.main.simulationSpace = SimulationSpace::World;
            burst.shape.type = ShapeType::Sphere;
            burst.shape.radius = 0.0f;
            burst.emission.rateOverTime = 0.0f;
            burst.emission.bursts = {Burst{0.0f, 40.0f}};
            ps.subEmitters.add(burst, SubEmitterType::Death);
          }};
}

}  // namespace glimora::fx::testing
