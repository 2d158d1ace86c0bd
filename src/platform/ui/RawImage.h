// A raw image: a texture drawn as it is, such as a video surface the player writes frames
// into. The texture is shared with its producer; the image only reads it.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/engine/Sprite.h"
#include "platform/ui/Graphic.h"

namespace glimora::ui {

class RawImage : public Graphic {
 public:
  const std::shared_ptr<engine::Texture>& texture() const { return texture_; }
  // May be null (nothing drawn but the colour).
  void setTexture(std::shared_ptr<engine::Texture> texture) { texture_ = std::move(texture); }

  // The part of the texture shown, in texture fractions (the whole texture by default).
  const Rect& uvRect() const { return uvRect_; }
  void setUvRect(const Rect& r) { uvRect_ = r; }

  // Sizes the rectangle to the texture's pixels (nothing without a texture).
  void setNativeSize();

 private:
  std::shared_ptr<engine::Texture> texture_;
  Rect uvRect_{0.0f, 0.0f, 1.0f, 1.0f};
};

}  // namespace glimora::ui
