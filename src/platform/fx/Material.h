// Materials: named properties a renderer draws with: textures with their offset and scale
// ("_MainTex", "_DetailAlbedoMap", ...), colours ("_Color", "_TexTintColor", ...) and numbers.
//
// A property exists once it is set; reading one that was never set gives its default (no
// texture, offset (0, 0), scale (1, 1), white, 0). Property names must not be empty and values
// must be finite: std::invalid_argument otherwise, naming the property. A value type: copying
// makes an independent material (renderers use that for their own instances).
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/engine/Math.h"
#include "platform/engine/Sprite.h"
#include "platform/fx/Color.h"

namespace glimora::fx {

class Material {
 public:
  static constexpr const char* MAIN_TEXTURE = "_MainTex";
  static constexpr const char* MAIN_COLOR = "_Color";

  explicit Material(std::string name = "Material") : name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  std::shared_ptr<engine::Texture> texture(const std::string& property) const;
  void setTexture(const std::string& property, std::shared_ptr<engine::Texture> texture);
  engine::Vec2 textureOffset(const std::string& property) const;
  void setTextureOffset(const std::string& property, const engine::Vec2& offset);
  engine::Vec2 textureScale(const std::string& property) const;
  void setTextureScale(const std::string& property, const engine::Vec2& scale);

  Color color(const std::string& property) const;
  void setColor(const std::string& property, const Color& color);
  float getFloat(const std::string& property) const;
  void setFloat(const std::string& property, float value);

  bool hasProperty(const std::string& property) const;

  // The main texture ("_MainTex") and main colour ("_Color").
  std::shared_ptr<engine::Texture> mainTexture() const { return texture(MAIN_TEXTURE); }
  void setMainTexture(std::shared_ptr<engine::Texture> t) {
    setTexture(MAIN_TEXTURE, std::move(t));
  }
  engine::Vec2 mainTextureOffset() const { return textureOffset(MAIN_TEXTURE); }
  void setMainTextureOffset(const engine::Vec2& o) { setTextureOffset(MAIN_TEXTURE, o); }
  Color mainColor() const { return color(MAIN_COLOR); }
  void setMainColor(const Color& c) { setColor(MAIN_COLOR, c); }

 private:
  struct TextureSlot {
    std::shared_ptr<engine::Texture> texture;
    engine::Vec2 offset{0.0f};
    engine::Vec2 scale{1.0f};
  };
  TextureSlot& slot(const std::string& property);

  std::string name_;
  std::map<std::string, TextureSlot> textures_;
  std::map<std::string, Color> colors_;
  std::map<std::string, float> floats_;
};

}  // namespace glimora::fx
