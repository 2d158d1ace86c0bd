// One frame of the Diwali scene in the headless host with eight fireworks burning: two of each
// ground family (bombs, chakris, anars) and two sky rockets climbing, on top of the scene's own
// work (carousel, placement, AR session, popups, light estimate). The target is 2 ms a frame on
// one core; the live particle count is reported with it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "carousel/FireworkSkyshotType.h"
#include "content/Content.h"
#include "content/DiwaliCatalogue.h"
#include "content/DiwaliScene.h"
#include "crackers/ICrackers.h"
#include "platform/engine/Engine.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/host/headless/HeadlessHost.h"
#include "play/ARRocketManager.h"

namespace {

using namespace glimora;

struct DiwaliShow {
  DiwaliShow()
      : host([] {
          engine::Log::setEchoToStderr(false);
          content::registerAll();
          host::HeadlessHost::Options o;
          o.dataDir = std::filesystem::temp_directory_path() /
                      ("glimora-bench-diwali-" + std::to_string(::getpid()));
          return o;
        }()) {
    engine::DeviceClock::simulate(*engine::LocalDateTime::parse("2020-11-14T20:00:00"), 330);
    host.scene().loadScene(content::DIWALI_SCENE_NAME);
    host.advance(2.0);
    for (const auto& item : content::diwaliCatalogue()) {
      if (item.FireworksType == ARFireworksType::Bomb ||
          item.FireworksType == ARFireworksType::Chakri ||
          item.FireworksType == ARFireworksType::Anar) {
        ground.push_back(item.itemPrefab);
      }
    }
    rocket = content::singleShotRockets()[6];
  }

  // Lights the eight and lets them get going.
  void light() {
    engine::Scene& scene = host.scene();
    for (auto& h : lit)
      if (h) scene.destroyImmediate(*h);
    lit.clear();
    float x = -1.0f;
    for (const auto& tpl : ground) {
      for (int i = 0; i < 2; ++i, x += 0.4f) {
        auto& obj = scene.instantiate(tpl, {x, 0.0f, 2.5f}, engine::identityQuat());
        obj.getComponent<ICrackers>()->StartFireworks();
        lit.push_back(obj.handle());
      }
    }
    for (int i = 0; i < 2; ++i) {
      ARRocketManager::Instance->FireRocketinAir(rocket, FireworkSkyshotType::skyRocket5);
      lit.push_back(ARRocketManager::Instance->lastCreatedObject);
    }
    host.advance(WARM_UP);
  }

  int liveParticles() {
    int n = 0;
    for (auto* ps : host.scene().findObjectsOfType<fx::ParticleSystem>())
      n += ps->particleCount();
    return n;
  }

  static constexpr double WARM_UP = 1.0;
  static constexpr int FRAMES_PER_SHOW = 120;  // two seconds: every firework still burning
  host::HeadlessHost host;
  std::vector<engine::ObjectTemplate> ground;
  engine::ObjectTemplate rocket;
  std::vector<engine::Handle<engine::SceneObject>> lit;
};

void BM_DiwaliFrameEightFireworks(benchmark::State& state) {
  DiwaliShow show;
  show.light();
  int frames = 0;
  long particles = 0;
  for (auto _ : state) {
    if (frames == DiwaliShow::FRAMES_PER_SHOW) {
      state.PauseTiming();
      show.light();
      frames = 0;
      state.ResumeTiming();
    }
    show.host.frame();
    ++frames;
    if (frames == DiwaliShow::FRAMES_PER_SHOW / 2) {
      state.PauseTiming();
      particles = show.liveParticles();
      state.ResumeTiming();
    }
  }
  state.counters["live_particles"] = static_cast<double>(particles);
}
BENCHMARK(BM_DiwaliFrameEightFireworks)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
