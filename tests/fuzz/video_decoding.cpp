// Video decoding: any bytes as an MP4 file given to the video player. Refused with a reason,
// or played for a few frames into its texture without breaking the player's limits.
#include "platform/engine/Scene.h"
#include "platform/media/VideoPlayer.h"
#include "support/FuzzSupport.h"

using namespace glimora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = fuzz::scratchDir() / "video.mp4";
  fuzz::writeFile(file, fuzz::text(data, size));
  engine::Scene scene;
  auto& player = scene.createObject("Video").addComponent<media::VideoPlayer>();
  player.url = file.string();
  player.limits.maxWidth = player.limits.maxHeight = 512;
  player.limits.maxFrames = 120;
  player.limits.maxDurationSeconds = 10;
  player.targetTexture =
      std::make_shared<media::RenderTexture>(32, 32, 16, media::RenderTextureFormat::RGB565);
  player.Play();
  if (!player.isPrepared()) {
    if (player.lastError().empty()) fuzz::fail("a refused video gives no reason");
    return 0;
  }
  const auto& info = player.info();
  if (info.width < 1 || info.height < 1 || info.width > 512 || info.height > 512)
    fuzz::fail("a prepared video breaks the size limit");
  for (int i = 0; i < 20; ++i)
    scene.tick(0.1);
  if (player.targetTexture->texture()->rgba.size() != 32u * 32 * 4)
    fuzz::fail("the texture changed its size");
  return 0;
}
