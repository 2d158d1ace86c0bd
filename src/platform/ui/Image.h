// An image: a sprite tinted by a colour, drawn whole, nine-sliced, tiled or partly filled.
//
// The fill draws only `fillAmount` of the sprite: along an axis, or as a sector swept around
// the centre (radial, the usual cooldown ring) from `fillOrigin`, clockwise unless told
// otherwise. The fill changes what is drawn, not what takes taps: the whole rectangle does.
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/engine/Sprite.h"
#include "platform/ui/Graphic.h"

namespace glimora::ui {

class Image : public Graphic {
 public:
  enum class Type { Simple, Sliced, Tiled, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
  // Where a radial fill starts: 0 bottom, 1 right, 2 top, 3 left (Radial360); an axis fill
  // starts at 0 left/bottom, 1 right/top.
  using FillOrigin = int;

  const std::shared_ptr<engine::Sprite>& sprite() const { return sprite_; }
  // May be null (a plain coloured rectangle).
  void setSprite(std::shared_ptr<engine::Sprite> sprite) { sprite_ = std::move(sprite); }

  Type type() const { return type_; }
  void setType(Type t) { type_ = t; }
  FillMethod fillMethod() const { return fillMethod_; }
  void setFillMethod(FillMethod m) { fillMethod_ = m; }
  FillOrigin fillOrigin() const { return fillOrigin_; }
  void setFillOrigin(FillOrigin o) { fillOrigin_ = o; }
  bool fillClockwise() const { return fillClockwise_; }
  void setFillClockwise(bool cw) { fillClockwise_ = cw; }
  // Clamped to [0, 1]; NaN reads as 0.
  float fillAmount() const { return fillAmount_; }
  void setFillAmount(float amount);
  bool preserveAspect() const { return preserveAspect_; }
  void setPreserveAspect(bool on) { preserveAspect_ = on; }

  // Sizes the rectangle to the sprite's pixels (nothing without a sprite).
  void setNativeSize();

 private:
  std::shared_ptr<engine::Sprite> sprite_;
  Type type_ = Type::Simple;
  FillMethod fillMethod_ = FillMethod::Radial360;
  FillOrigin fillOrigin_ = 0;
  bool fillClockwise_ = true;
  float fillAmount_ = 1.0f;
  bool preserveAspect_ = false;
};

}  // namespace glimora::ui
