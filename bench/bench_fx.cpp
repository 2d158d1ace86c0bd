// Effects layer: particle updates per second with 100,000 live particles (one core), the cost
// of a live-particle snapshot and of tracking births and deaths by seed across frames, and the
// mixer's cost per second of audio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <unordered_map>
#include <unordered_set>

#include "platform/engine/Engine.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/AudioSystem.h"
#include "platform/fx/ClipSynth.h"
#include "platform/fx/FxWorld.h"
#include "platform/fx/ParticleSystem.h"

namespace {

using namespace glimora;

// A scene with one system holding `count` live particles that never die during the run.
struct ParticleScene {
  explicit ParticleScene(int count, bool curves) {
    engine::Log::setEchoToStderr(false);
    auto& obj = scene.createObject("Fx");
    obj.transform().setLocalScale({1.0f, 2.0f, 1.0f});
    ps = &obj.addComponent<fx::ParticleSystem>();
    ps->main.maxParticles = count;
    ps->main.startLifetime = 1e6f;
    ps->main.startSpeed = fx::MinMaxCurve(1.0f, 5.0f);
    ps->main.gravityModifier = 0.3f;
    ps->main.simulationSpace = fx::SimulationSpace::World;
    ps->shape.type = fx::ShapeType::Sphere;
    ps->emission.rateOverTime = 0.0f;
    ps->velocityOverLifetime.enabled = true;
    ps->velocityOverLifetime.y = 2.0f;
    ps->forceOverLifetime.enabled = true;
    ps->forceOverLifetime.z = 0.5f;
    ps->colorOverLifetime.enabled = true;
    ps->colorOverLifetime.color = fx::Gradient::between(fx::COLOR_WHITE, fx::COLOR_CLEAR);
    ps->sizeOverLifetime.enabled = true;
    ps->sizeOverLifetime.size = fx::MinMaxCurve(1.0f, fx::AnimationCurve::linear(0, 1, 1, 0));
    if (curves) {
      ps->velocityOverLifetime.x = fx::MinMaxCurve(1.0f, fx::AnimationCurve::linear(0, 0, 1, 3));
    }
    ps->emit(count);
    world = fx::FxWorld::find(scene);
  }
  engine::Scene scene;
  fx::ParticleSystem* ps;
  std::shared_ptr<fx::FxWorld> world;
};

void BM_ParticleUpdate(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ParticleScene s(count, state.range(1) != 0);
  for (auto _ : state) {
    s.world->step(1.0 / 60);
    benchmark::DoNotOptimize(s.ps->buffers().positionY.data());
  }
  if (s.ps->particleCount() != count) state.SkipWithError("particles died during the run");
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["particle_updates_per_s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
// (count, per-particle curves)
BENCHMARK(BM_ParticleUpdate)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMicrosecond);

// The yardstick for BM_ParticleUpdate: the same per-particle work written as a bare
// structure-of-arrays loop the compiler vectorises (restrict-qualified arrays, its full cost
// model), with none of the system around it. range(1): the x velocity follows a curve over the
// particle's life, looked up per particle in a 64-segment table, as the system bakes it.
struct ReferenceParticles {
  std::vector<float> px, py, pz, vx, vy, vz, age, life;
  float table[65];
  explicit ReferenceParticles(std::size_t n)
      : px(n), py(n), pz(n), vx(n), vy(n), vz(n), age(n, 0.0f), life(n, 1e6f) {
    for (std::size_t i = 0; i < n; ++i) {
      vx[i] = static_cast<float>(i % 7) * 0.5f;
      vy[i] = static_cast<float>(i % 5) * 0.7f;
      vz[i] = static_cast<float>(i % 3) * 0.9f;
    }
    for (int k = 0; k <= 64; ++k)
      table[k] = 3.0f * static_cast<float>(k) / 64.0f;
  }
};

[[gnu::optimize("tree-vectorize", "vect-cost-model=dynamic")]] std::uint32_t referenceStep(
    std::size_t n, float dt, float ax, float ay, float az, float wx, float wy, float wz,
    const float* __restrict__ table, bool curve, float* __restrict__ px, float* __restrict__ py,
    float* __restrict__ pz, float* __restrict__ vx, float* __restrict__ vy, float* __restrict__ vz,
    float* __restrict__ age, const float* __restrict__ life) {
  std::uint32_t dead = 0;
  if (!curve) {
    const float hx = 0.5f * ax * dt + wx, hy = 0.5f * ay * dt + wy, hz = 0.5f * az * dt + wz;
    for (std::size_t i = 0; i < n; ++i) {
      px[i] += (vx[i] + hx) * dt;
      py[i] += (vy[i] + hy) * dt;
      pz[i] += (vz[i] + hz) * dt;
      vx[i] += ax * dt;
      vy[i] += ay * dt;
      vz[i] += az * dt;
      age[i] += dt;
      dead += age[i] >= life[i];
    }
    return dead;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const float t = std::min(age[i] / life[i], 1.0f) * 64.0f;
    const int k = std::min(static_cast<int>(t), 63);
    const float w = wx + table[k] + (table[k + 1] - table[k]) * (t - static_cast<float>(k));
    px[i] += (vx[i] + 0.5f * ax * dt + w) * dt;
    py[i] += (vy[i] + 0.5f * ay * dt + wy) * dt;
    pz[i] += (vz[i] + 0.5f * az * dt + wz) * dt;
    vx[i] += ax * dt;
    vy[i] += ay * dt;
    vz[i] += az * dt;
    age[i] += dt;
    dead += age[i] >= life[i];
  }
  return dead;
}

void BM_ParticleReferenceLoop(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const bool curve = state.range(1) != 0;
  ReferenceParticles p(count);
  std::uint32_t dead = 0;
  for (auto _ : state) {
    dead += referenceStep(count, 1.0f / 60, 0.0f, -2.943f, 0.5f, 0.0f, 2.0f, 0.0f, p.table, curve,
                          p.px.data(), p.py.data(), p.pz.data(), p.vx.data(), p.vy.data(),
                          p.vz.data(), p.age.data(), p.life.data());
    benchmark::DoNotOptimize(p.py.data());
  }
  if (dead != 0) state.SkipWithError("particles died during the run");
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // The same counters as BM_ParticleUpdate, so both can be reported from one run (bench/peers).
  state.counters["particle_updates_per_s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParticleReferenceLoop)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMicrosecond);

// Steady state: births and deaths every frame, as a fountain runs (about 100,000 live).
void BM_ParticleFountain(benchmark::State& state) {
  engine::Log::setEchoToStderr(false);
  engine::Scene scene;
  auto& ps = scene.createObject("Fountain").addComponent<fx::ParticleSystem>();
  ps.main.maxParticles = 200000;
  ps.main.startLifetime = 2.0f;
  ps.main.gravityModifier = 1.0f;
  ps.emission.rateOverTime = 50000.0f;
  auto world = fx::FxWorld::find(scene);
  for (int i = 0; i < 150; ++i)
    world->step(1.0 / 60);
  const int live = ps.particleCount();
  for (auto _ : state)
    world->step(1.0 / 60);
  state.counters["live"] = live;
  state.counters["particle_updates_per_s"] =
      benchmark::Counter(static_cast<double>(live), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParticleFountain)->Unit(benchmark::kMicrosecond);

// One snapshot of 10,000 live particles (what a sound component reads each frame).
void BM_ParticleSnapshot(benchmark::State& state) {
  ParticleScene s(10000, false);
  std::vector<fx::Particle> out;
  for (auto _ : state) {
    s.ps->getParticles(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ParticleSnapshot)->Unit(benchmark::kMicrosecond);

// Tracking births and deaths by seed across frames with 10,000 live particles, about 2% of
// them replaced every frame: one snapshot, one map pass, one set per frame.
void BM_ParticleDeltaTracking(benchmark::State& state) {
  engine::Log::setEchoToStderr(false);
  engine::Scene scene;
  auto& ps = scene.createObject("Burst").addComponent<fx::ParticleSystem>();
  ps.main.maxParticles = 20000;
  ps.main.startLifetime = 0.8333f;  // 12,000 a second for 0.833 s: about 10,000 live
  ps.emission.rateOverTime = 12000.0f;
  auto world = fx::FxWorld::find(scene);
  for (int i = 0; i < 120; ++i)
    world->step(1.0 / 60);
  std::unordered_map<std::uint32_t, fx::Particle> tracked;
  std::vector<fx::Particle> live, added, removed;
  std::unordered_set<std::uint32_t> present;
  long long live0 = ps.particleCount();
  for (auto _ : state) {
    state.PauseTiming();
    world->step(1.0 / 60);
    state.ResumeTiming();
    ps.getParticles(live);
    added.clear();
    removed.clear();
    present.clear();
    for (const fx::Particle& p : live) {
      auto [it, fresh] = tracked.try_emplace(p.randomSeed, p);
      if (fresh) {
        added.push_back(p);
      } else {
        it->second = p;
      }
      present.insert(p.randomSeed);
    }
    for (auto it = tracked.begin(); it != tracked.end();) {
      if (!present.count(it->first)) {
        removed.push_back(it->second);
        it = tracked.erase(it);
      } else {
        ++it;
      }
    }
    benchmark::DoNotOptimize(added.data());
    benchmark::DoNotOptimize(removed.data());
  }
  state.counters["live"] = static_cast<double>(live0);
}
BENCHMARK(BM_ParticleDeltaTracking)->Unit(benchmark::kMicrosecond);

// The mixer: one second of 48 kHz stereo with 32 positional voices of a 44.1 kHz clip.
void BM_MixerSecond(benchmark::State& state) {
  auto clip = fx::fizzLoop("fizz", 2.0, 1);
  fx::AudioMixer mixer;
  for (int i = 0; i < 32; ++i) {
    auto e = std::make_shared<fx::AudioEmitter>();
    e->loop = true;
    e->spatialBlend = 1.0f;
    e->position = {static_cast<float>(i), 0.0f, 5.0f};
    e->pitch = 0.8f + 0.01f * i;
    mixer.start(clip, e, 0);
  }
  std::vector<float> out;
  for (auto _ : state) {
    for (int block = 0; block < 60; ++block)
      mixer.mix(800, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["voices"] = 32;
}
BENCHMARK(BM_MixerSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
