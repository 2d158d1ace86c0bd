// The cost of one frame: 10,000 components doing trivial work and 1,000 pending routines.
#include <benchmark/benchmark.h>

#include "platform/engine/Engine.h"

namespace {

using namespace glimora::engine;

// Times whole scene ticks under two loads. One mixes components that each do a single multiply-add
// per update with routines that stay asleep; the other resumes 1,000 routines on every tick. Setup
// stays outside the timed loops.
class Spinner : public Component {
 public:
  float angle = 0.0f;

 protected:
  void onUpdate() override { angle += static_cast<float>(Time::deltaTime()) * 90.0f; }
};

class Waiter : public Component {
 public:
  // The endless loop starts a new wait whenever one ends, so the number of pending routines holds
  // however long the run lasts.
  Routine waitLong() {
    for (;;)
      co_await wait(1000.0);
  }
};

void BM_Frame(benchmark::State& state) {
  const int components = static_cast<int>(state.range(0));
  const int routines = static_cast<int>(state.range(1));
  Scene scene;
  for (int i = 0; i < components; ++i) {
    scene.createObject("Spinner" + std::to_string(i)).addComponent<Spinner>();
  }
  auto& waiterObj = scene.createObject("Waiters");
  for (int i = 0; i < routines; ++i) {
    auto& w = waiterObj.addComponent<Waiter>();
    w.startRoutine(w.waitLong());
  }
  scene.tick(1.0 / 60);  // first run of everything
  for (auto _ : state)
    scene.tick(1.0 / 60);
  // Sleeping routines count as items too: the first argument pair gives 10000 + 1000 = 11,000 per
  // tick.
  state.SetItemsProcessed(state.iterations() * (components + routines));
}
BENCHMARK(BM_Frame)->Args({10000, 1000})->Args({1000, 100})->Unit(benchmark::kMicrosecond);

// A routine that resumes every frame, for the per-resume cost.
void BM_RoutineResumeEveryFrame(benchmark::State& state) {
  Scene scene;
  struct Stepper : Component {
    int steps = 0;
    Routine run() {
      // Never returns, so each of the 1,000 routines has one resume due every tick.
      for (;;) {
        co_await nextFrame();
        ++steps;
      }
    }
  };
  auto& obj = scene.createObject("Steppers");
  for (int i = 0; i < 1000; ++i) {
    auto& s = obj.addComponent<Stepper>();
    s.startRoutine(s.run());
  }
  for (auto _ : state)
    scene.tick(1.0 / 60);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RoutineResumeEveryFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
