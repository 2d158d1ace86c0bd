// Textures of the renderer: the GPU copies of engine textures, and the pictures it generates
// itself (the particle sprite, the room's floor, walls and night sky).
// Needs a current GL context. Main thread only.
#pragma once

#include <map>
#include <memory>

#include "platform/engine/Sprite.h"

namespace glimora::render {

// Uploads rows bottom to top; `repeat` tiles and mipmaps (floors, walls), otherwise clamps.
unsigned makeTexture(const engine::Texture& pixels, bool repeat);

// Generated pictures (deterministic).
engine::Texture whitePixels();
// Red: a soft round disc; green: its hot centre.
engine::Texture particleSprite(int size);
engine::Texture woodFloor(int size);
engine::Texture plasterWall(int size);
engine::Texture nightSky(int width, int height);
// The sky overhead, tiling: deep blue with faint haze and stars of a few sizes and tints.
engine::Texture starField(int size);

// GPU copies of engine textures, by identity. A texture is uploaded once (or every frame
// with `live`, for pictures that change, such as video); a texture without pixels draws as
// `fallback`. Copies of textures nobody holds any more are freed at the next frame.
class TextureCache {
 public:
  ~TextureCache();
  unsigned get(const std::shared_ptr<engine::Texture>& texture, unsigned fallback,
               bool live = false);
  void beginFrame();

 private:
  struct Entry {
    std::weak_ptr<engine::Texture> source;
    unsigned id = 0;
    int width = 0, height = 0;
    std::uint64_t uploadedFrame = 0;
  };
  std::map<const engine::Texture*, Entry> entries_;
  std::uint64_t frame_ = 0;
};

}  // namespace glimora::render
