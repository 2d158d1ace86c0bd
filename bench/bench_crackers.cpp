// Firework sound: the cost per frame of a tracking sound component's particle delta (one
// snapshot of the live particles, one map pass, one set) with 10,000 live particles, in the
// steady state of a burst whose particles all live on and in a fountain that replaces about 2%
// of them every frame; and how the cost grows with the number of particles.
#include <benchmark/benchmark.h>

#include <vector>

#include "crackers/FireworkLaunchAudio.h"
#include "platform/engine/Engine.h"
#include "platform/fx/FxWorld.h"
#include "platform/fx/ParticleSystem.h"

namespace {

using namespace glimora;

// A system with `count` live particles and the launch-sound component that tracks them.
struct TrackedBurst {
  // `lifetime` 0 keeps every particle alive; otherwise the system emits count / lifetime a
  // second and is run until its count settles.
  TrackedBurst(int count, float lifetime) {
    engine::Log::setEchoToStderr(false);
    auto& obj = scene.createObject("Burst");
    ps = &obj.addComponent<fx::ParticleSystem>();
    ps->main.maxParticles = 2 * count;
    ps->main.simulationSpace = fx::SimulationSpace::World;
    ps->shape.type = fx::ShapeType::Sphere;
    world = fx::FxWorld::find(scene);
    if (lifetime <= 0.0f) {
      ps->main.startLifetime = 1e6f;
      ps->emission.rateOverTime = 0.0f;
      ps->emit(count);
    } else {
      ps->main.startLifetime = lifetime;
      ps->emission.rateOverTime = static_cast<float>(count) / lifetime;
      for (int i = 0; i < 120; ++i)
        world->step(1.0 / 60);
    }
    sound = &obj.addComponent<FireworkLaunchAudio>();
    frame();  // the first frame sees every particle born
  }
  // What the component does each frame before it plays anything.
  ParticleDelta frame() {
    ps->getParticles(live);
    return sound->GetParticleDelta(live);
  }

  engine::Scene scene;
  fx::ParticleSystem* ps;
  FireworkLaunchAudio* sound;
  std::shared_ptr<fx::FxWorld> world;
  std::vector<fx::Particle> live;
};

// Every particle lives on: each frame replaces 10,000 stored snapshots.
void BM_ParticleDeltaSteady(benchmark::State& state) {
  TrackedBurst b(static_cast<int>(state.range(0)), 0.0f);
  for (auto _ : state) {
    ParticleDelta d = b.frame();
    benchmark::DoNotOptimize(d.Added.data());
  }
  if (!b.frame().Added.empty()) state.SkipWithError("particles were born during the run");
  state.counters["live"] = b.ps->particleCount();
  state.SetItemsProcessed(state.iterations() * b.ps->particleCount());
}
BENCHMARK(BM_ParticleDeltaSteady)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

// The snapshot alone, for the share of the frame that is the delta's own.
void BM_ParticleDeltaSnapshotOnly(benchmark::State& state) {
  TrackedBurst b(static_cast<int>(state.range(0)), 0.0f);
  for (auto _ : state) {
    b.ps->getParticles(b.live);
    benchmark::DoNotOptimize(b.live.data());
  }
  state.counters["live"] = b.ps->particleCount();
}
BENCHMARK(BM_ParticleDeltaSnapshotOnly)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A fountain of about 10,000 live particles, 2% born and 2% gone each frame at 60 fps. The
// simulation step between frames is not timed.
void BM_ParticleDeltaFountain(benchmark::State& state) {
  TrackedBurst b(10000, 50.0f / 60.0f);
  std::size_t births = 0, deaths = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.world->step(1.0 / 60);
    state.ResumeTiming();
    ParticleDelta d = b.frame();
    births += d.Added.size();
    deaths += d.Removed.size();
    benchmark::DoNotOptimize(d.Removed.data());
  }
  state.counters["live"] = b.ps->particleCount();
  state.counters["born_per_frame"] =
      static_cast<double>(births) / static_cast<double>(state.iterations());
  state.counters["gone_per_frame"] =
      static_cast<double>(deaths) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ParticleDeltaFountain)->Unit(benchmark::kMicrosecond);

}  // namespace
