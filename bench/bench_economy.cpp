// The economy's screens: what a frame pays when a profile picture arrives (decode of a
// 500 x 500 picture, PNG encode for the data folder) and when a bonus popup opens (template
// instantiation, texts, trace). Run with repetitions for the median:
//   glimora_bench --benchmark_filter=BM_Economy --benchmark_repetitions=9
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "content/ui/EconomyPopupTemplates.h"
#include "economy/PopupBonus.h"
#include "platform/engine/Engine.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Canvas.h"
#include "shell/Popup.h"

namespace {

using namespace glimora;

// A photo-like picture: smooth gradients with some noise, so the PNG is not trivially small.
engine::Texture photo(int side) {
  engine::Texture t;
  t.width = t.height = side;
  t.rgba.reserve(static_cast<std::size_t>(side) * side * 4);
  std::uint32_t seed = 12345;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const auto noise = static_cast<std::uint8_t>(seed >> 28);
      t.rgba.insert(t.rgba.end(), {static_cast<std::uint8_t>(x * 255 / side + noise),
                                   static_cast<std::uint8_t>(y * 255 / side + noise),
                                   static_cast<std::uint8_t>((x + y) & 0xFF), 255});
    }
  }
  return t;
}

void BM_EconomyDecodeProfilePicture(benchmark::State& state) {
  const std::vector<std::uint8_t> png = media::encodePng(photo(500));
  for (auto _ : state) {
    auto tex = media::decodeImage(png);
    benchmark::DoNotOptimize(tex);
  }
  state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_EconomyDecodeProfilePicture)->Unit(benchmark::kMillisecond);

void BM_EconomyEncodeProfilePicture(benchmark::State& state) {
  const engine::Texture tex = photo(500);
  for (auto _ : state) {
    auto png = media::encodePng(tex);
    benchmark::DoNotOptimize(png);
  }
}
BENCHMARK(BM_EconomyEncodeProfilePicture)->Unit(benchmark::kMillisecond);

void BM_EconomyOpenBonusPopup(benchmark::State& state) {
  engine::Screen::setSize(1080, 1920);
  engine::Scene scene;
  auto& canvas = *scene.createObject("Canvas").addComponent<ui::Canvas>().rectTransform();
  const engine::ObjectTemplate tpl = content::bonusPopupTemplate("BonusPopup", false);
  auto icon = content::economyIcon("icon_chakri");
  for (auto _ : state) {
    PopupBonus* p = PopupBonus::CreateBonusPopup(
        tpl, canvas, "", "Chakri Unlocked", icon, "400", "50",
        "Next feature unlocks on <b><color=yellow>31st Oct</color></b>", 361.0f,
        Popup::PopupSlideInDirection::BottomMiddle, [] {}, [] {});
    benchmark::DoNotOptimize(p);
    scene.tick(1.0 / 60);  // the replaced popup's removal happens in the frame
  }
  Popup::ResetStatics();
}
BENCHMARK(BM_EconomyOpenBonusPopup)->Unit(benchmark::kMicrosecond);

}  // namespace
