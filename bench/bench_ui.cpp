// The interface per frame: a canvas of 2,000 elements, one ray cast and one layout pass, as a
// frame with a touch on screen does. Run with repetitions for the median:
//   glimora_bench --benchmark_filter=BM_Ui --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <string>

#include "platform/engine/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRaycaster.h"
#include "platform/ui/UiSystem.h"

namespace {

using namespace glimora;
using engine::Vec2;

// 40 panels of 49 elements (a grid of icons with labels and buttons): 2,000 with the panels.
struct UiCanvas {
  engine::Scene scene;
  ui::RectTransform* canvas = nullptr;
  int elements = 0;

  UiCanvas() {
    engine::Screen::setSize(1080, 1920);
    canvas = scene.createObject("Canvas").addComponent<ui::Canvas>().rectTransform();
    for (int p = 0; p < 40; ++p) {
      auto& panel = add(*canvas, "Panel" + std::to_string(p), {0, 0}, {1, 1}, {0, 0}, {-20, -20});
      panel.object().addComponent<ui::Image>().setRaycastTarget(false);
      for (int i = 0; i < 49; ++i) {
        float x = static_cast<float>(i % 7) * 150.0f - 450.0f + static_cast<float>(p % 4) * 3.0f;
        float y = static_cast<float>(i / 7) * 250.0f - 750.0f;
        auto& e =
            add(panel, "E" + std::to_string(i), {0.5f, 0.5f}, {0.5f, 0.5f}, {x, y}, {120, 200});
        if (i % 3 == 0) {
          e.object().addComponent<ui::Text>().setText("Item " + std::to_string(i));
        } else {
          e.object().addComponent<ui::Image>();
          if (i % 3 == 1) e.object().addComponent<ui::Button>();
        }
      }
    }
    scene.tick(1.0 / 60);
  }

  ui::RectTransform& add(ui::RectTransform& parent, const std::string& name, Vec2 amin, Vec2 amax,
                         Vec2 pos, Vec2 size) {
    auto& rt = scene.createObject(name, &parent.transform()).addComponent<ui::RectTransform>();
    rt.setAnchors(amin, amax);
    rt.setSizeDelta(size);
    rt.setAnchoredPosition(pos);
    ++elements;
    return rt;
  }
};

// Points spread over the screen, some on elements and some between them.
Vec2 pointFor(std::int64_t i) {
  return {static_cast<float>((i * 137) % 1080), static_cast<float>((i * 311) % 1920)};
}

void BM_UiRaycastAndLayout(benchmark::State& state) {
  UiCanvas ui;
  auto& system = ui::UiSystem::of(ui.scene);
  std::int64_t i = 0, hits = 0;
  for (auto _ : state) {
    system.layout();
    auto hit = ui::UiRaycaster::raycast(ui.scene, pointFor(i++));
    hits += hit.has_value();
    benchmark::DoNotOptimize(hit);
  }
  state.counters["elements"] = ui.elements;
  state.counters["hit_fraction"] = static_cast<double>(hits) / static_cast<double>(i);
}
BENCHMARK(BM_UiRaycastAndLayout)->Unit(benchmark::kMicrosecond);

void BM_UiRaycast(benchmark::State& state) {
  UiCanvas ui;
  std::int64_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(ui::UiRaycaster::raycast(ui.scene, pointFor(i++)));
}
BENCHMARK(BM_UiRaycast)->Unit(benchmark::kMicrosecond);

void BM_UiLayout(benchmark::State& state) {
  UiCanvas ui;
  auto& system = ui::UiSystem::of(ui.scene);
  for (auto _ : state)
    system.layout();
}
BENCHMARK(BM_UiLayout)->Unit(benchmark::kMicrosecond);

// A whole frame with a finger down: the input stage ray-casts, the systems stage lays out.
void BM_UiFrameWithTouch(benchmark::State& state) {
  UiCanvas ui;
  std::int64_t i = 0;
  for (auto _ : state) {
    engine::InputSnapshot s;
    s.touches.push_back(
        {0, pointFor(i), {0, 0}, i % 2 ? engine::TouchPhase::Ended : engine::TouchPhase::Began});
    ++i;
    engine::Input::queue(s);
    ui.scene.tick(1.0 / 60);
  }
}
BENCHMARK(BM_UiFrameWithTouch)->Unit(benchmark::kMicrosecond);

}  // namespace
