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
};

}  // namespace glimora::engine
