// The catalogue's preview tiles: one frame of one 256 x 256 preview decoded and converted
// into its RGB565 texture, and what a scene frame costs with the catalogue open and its ten
// tiles playing, against the same frame with the catalogue closed (the ratio is the figure to
// read; the machine is shared).
#include <benchmark/benchmark.h>

#include "content/ui/Catalog.h"
#include "platform/engine/Device.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Paths.h"
#include "platform/media/VideoPlayer.h"
#include "platform/ui/Canvas.h"

namespace {

using namespace glimora;

// One preview playing on its own at 30 frames a second of scene time, so each tick is due a
// new frame from a 15 fps clip every other tick; per tick, then.
void BM_PreviewTileFrame(benchmark::State& state) {
  engine::Scene scene;
  auto& player = scene.createObject("Video").addComponent<media::VideoPlayer>();
  player.url = (engine::assetDir() / "Videos/MultiShot/Gold.mp4").string();
  player.targetTexture =
      std::make_shared<media::RenderTexture>(256, 256, 16, media::RenderTextureFormat::RGB565);
  player.Play();
  if (!player.isPrepared()) {
    state.SkipWithError(player.lastError().c_str());
    return;
  }
  const auto before = player.framesShown();
  for (auto _ : state)
    scene.tick(1.0 / 15);
  state.counters["frames"] = static_cast<double>(player.framesShown() - before);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreviewTileFrame);

// A 60 fps scene frame with the catalogue closed (arg 0) or open on the multi shots (arg 1).
void BM_CatalogueFrame(benchmark::State& state) {
  engine::Log::setEchoToStderr(false);
  engine::Screen::setSize(1080, 1920);
  content::registerCatalogAssets();
  engine::Scene scene;
  auto& canvas = *scene.createObject("Canvas").addComponent<ui::Canvas>().rectTransform();
  FireworkCatalogScript& catalog = content::buildFireworkCatalog(canvas);
  if (state.range(0) == 1) {
    catalog.object().setActive(true);
    catalog.updateUi(FireworkType::MultiShotSkyRocket);
  }
  for (int i = 0; i < 60; ++i)
    scene.tick(1.0 / 60);  // past the slide in and the tiles' start
  for (auto _ : state)
    scene.tick(1.0 / 60);
  engine::Log::setEchoToStderr(true);
}
BENCHMARK(BM_CatalogueFrame)->Arg(0)->Arg(1);

}  // namespace
