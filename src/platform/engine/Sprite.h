// Image assets: textures (pixels) and sprites (a named rectangle of a texture). Shared by the
// interface layer, materials and content; registered in Resources by path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace glimora::engine {

struct Texture {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows bottom to top; may be empty
};

struct Sprite {
  std::string name;
  std::shared_ptr<Texture> texture;
  // The sprite's rectangle within the texture, in pixels.
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

  // A sprite showing all of `texture`.
  static std::shared_ptr<Sprite> whole(std::shared_ptr<Texture> texture, std::string name) {
    auto s = std::make_shared<Sprite>();
    s->name = std::move(name);
    if (texture) {
      s->width = static_cast<float>(texture->width);
      s->height = static_cast<float>(texture->height);
    }
    s->texture = std::move(texture);
    return s;
  }
};

}  // namespace glimora::engine
