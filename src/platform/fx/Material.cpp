/*
 * Keeps a material's properties in three separate maps: textures with their offset and scale,
 * colours, and numbers. Setters validate before they insert or assign, so a rejected value leaves
 * the material as it was. Getters look up with find and fall back to a default, so reading never
 * creates an entry.
 */
#include "platform/fx/Material.h"

#include <cmath>
#include <stdexcept>

namespace glimora::fx {
namespace {

void checkName(const std::string& property) {
  if (property.empty()) throw std::invalid_argument("material property name is empty");
}

template <int N>
void checkFinite(const std::string& property, const glm::vec<N, float>& v) {
  for (int i = 0; i < N; ++i) {
    if (!std::isfinite(v[i])) {
      throw std::invalid_argument("material property '" + property + "' must be finite");
    }
  }
}

}  // namespace

// Inserts a slot with offset (0, 0), scale (1, 1) and no texture when the property is new. Setting
// just an offset therefore makes hasProperty true while texture still returns null.
Material::TextureSlot& Material::slot(const std::string& property) {
  checkName(property);
  return textures_[property];
}

std::shared_ptr<engine::Texture> Material::texture(const std::string& property) const {
  auto it = textures_.find(property);
  return it == textures_.end() ? nullptr : it->second.texture;
}

void Material::setTexture(const std::string& property, std::shared_ptr<engine::Texture> texture) {
  slot(property).texture = std::move(texture);
}

engine::Vec2 Material::textureOffset(const std::string& property) const {
  auto it = textures_.find(property);
  return it == textures_.end() ? engine::Vec2(0.0f) : it->second.offset;
}

void Material::setTextureOffset(const std::string& property, const engine::Vec2& offset) {
  // Comes before slot(), so a NaN offset under a new name does not leave an empty slot behind.
  checkFinite(property, offset);
  slot(property).offset = offset;
}

engine::Vec2 Material::textureScale(const std::string& property) const {
  auto it = textures_.find(property);
  return it == textures_.end() ? engine::Vec2(1.0f) : it->second.scale;
}

void Material::setTextureScale(const std::string& property, const engine::Vec2& scale) {
  checkFinite(property, scale);
  slot(property).scale = scale;
}

Color Material::color(const std::string& property) const {
  auto it = colors_.find(property);
  return it == colors_.end() ? COLOR_WHITE : it->second;
}

void Material::setColor(const std::string& property, const Color& color) {
  checkName(property);
  checkFinite(property, color);
  colors_[property] = color;
}

float Material::getFloat(const std::string& property) const {
  auto it = floats_.find(property);
  return it == floats_.end() ? 0.0f : it->second;
}

void Material::setFloat(const std::string& property, float value) {
  checkName(property);
  if (!std::isfinite(value)) {
    throw std::invalid_argument("material property '" + property + "' must be finite");
  }
  floats_[property] = value;
}

bool Material::hasProperty(const std::string& property) const {
  // The maps are independent, so one name may hold a texture, a colour and a number at once.
  return textures_.count(property) || colors_.count(property) || floats_.count(property);
}

}  // namespace glimora::fx
