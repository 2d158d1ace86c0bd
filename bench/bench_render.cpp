// Offscreen rendering on software OpenGL (Mesa llvmpipe, two threads unless LP_NUM_THREADS
// says otherwise): the time of one frame, read-back included, for the demo scene mid-explosion
// and for 20,000 live particles, at 540 x 960 and 1080 x 1920; draw calls per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "content/Content.h"
#include "content/DemoScene.h"
#include "platform/engine/Engine.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/render/Offscreen.h"

namespace {

using namespace glimora;

// Created on the first call and kept for the rest of the process, so both benchmarks share one
// renderer; renderFrames fetches it before its timed loop, which keeps start-up out of the
// figures.
render::OffscreenRenderer& renderer() {
  static std::unique_ptr<render::OffscreenRenderer> r = [] {
    // The last argument 0 keeps a value already in the environment. This has to come before
    // create(), because llvmpipe picks its thread count when the driver starts.
    setenv("LP_NUM_THREADS", "2", 0);
    std::string why;
    auto made = render::OffscreenRenderer::create(&why);
    if (!made) std::abort();
    return made;
  }();
  return *r;
}

void renderFrames(benchmark::State& state, engine::Scene& scene, bool glow = true) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  auto& r = renderer();
  render::RenderView view;
  view.drawRoom = state.range(2) != 0;
  // Fourth argument, where given: 0 draws every sprite at full size (no half-size layer).
  view.halfSizeDenseParticles = state.range(3) != 0;
  view.glow = glow;
  for (auto _ : state) {
    auto image = r.render(scene, w, h, view);
    benchmark::DoNotOptimize(image);
  }
  state.counters["draw_calls"] = r.lastStats().drawCalls;
  state.counters["particles"] = r.lastStats().particles;
  state.counters["half_size_layer"] = r.lastStats().halfSizeParticles ? 1 : 0;
  state.counters["cpu_sprites"] = r.lastStats().spritesOnCpu ? 1 : 0;
  state.SetLabel(r.rendererName());
}

void BM_RenderDemoMidExplosion(benchmark::State& state) {
  content::registerAll();
  host::HeadlessHost::Options o;
  o.fps = 30;
  o.dataDir = std::filesystem::temp_directory_path() / "glimora-bench-render";
  // Cleared before the host exists, so that nothing saved by an earlier run changes how the scene
  // plays.
  std::filesystem::remove_all(*o.dataDir);
  host::HeadlessHost host(o);
  engine::Log::setEchoToStderr(false);
  bool exploded = false;
  // Attached before the scene loads, so that no event is missed; the explosion is recognised by
  // its sound.
  host.setEventListener([&](const nlohmann::json& e) {
    if (e.value("k", "") == "sound" && e.value("clip", "") == "bomb_explosion") exploded = true;
  });
  host.scene().loadScene(content::DEMO_SCENE_NAME);
  // Waits at most 600 frames, 20 seconds of play at 30 fps.
  for (int i = 0; i < 600 && !exploded; ++i)
    host.frame();
  for (int i = 0; i < 4; ++i)
    host.frame();
  renderFrames(state, host.scene());
}
// Third argument: 1 with the room behind, 0 on black (what the room itself costs).
BENCHMARK(BM_RenderDemoMidExplosion)
    ->Args({540, 960, 1, 1})
    ->Args({1080, 1920, 1, 1})
    ->Args({540, 960, 0, 1})
    ->Unit(benchmark::kMillisecond);

void BM_Render20000Particles(benchmark::State& state) {
  engine::Log::setEchoToStderr(false);
  engine::Scene scene;
  auto& obj = scene.createObject("Sparks");
  obj.transform().setPosition({0.0f, 0.8f, 2.0f});
  auto& ps = obj.addComponent<fx::ParticleSystem>();
  ps.main.maxParticles = 20000;
  ps.main.startLifetime = 1e6f;
  ps.main.startSpeed = fx::MinMaxCurve(0.2f, 1.0f);
  ps.main.startSize = 0.03f;
  ps.main.startColor = fx::Color{1.0f, 0.6f, 0.2f, 1.0f};
  ps.main.simulationSpace = fx::SimulationSpace::World;
  ps.shape.type = fx::ShapeType::Sphere;
  ps.shape.radius = 0.5f;
  ps.emission.rateOverTime = 0.0f;
  ps.emission.bursts = {fx::Burst{0.0f, 20000.0f}};
  scene.tick(1.0 / 60.0);
  scene.tick(1.0 / 60.0);
  if (ps.particleCount() != 20000) state.SkipWithError("the burst did not make 20,000 particles");
  renderFrames(state, scene, state.range(4) != 0);
}
// Fifth argument: 1 with the glow pass, 0 without (what the glow costs).
BENCHMARK(BM_Render20000Particles)
    ->Args({540, 960, 1, 1, 1})
    ->Args({540, 960, 1, 1, 0})
    ->Args({1080, 1920, 1, 1, 1})
    ->Args({540, 960, 0, 1, 1})
    ->Args({540, 960, 1, 0, 1})
    ->Args({1080, 1920, 1, 0, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
