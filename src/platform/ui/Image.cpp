/*
 * Holds the out-of-line setters of both Image and RawImage.
 */
#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"

namespace glimora::ui {

void Image::setFillAmount(float amount) {
  // NaN is tested first because clamp would let it through.
  fillAmount_ = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
}

void Image::setNativeSize() {
  if (!sprite_ || !rectTransform()) return;
  RectTransform& r = *rectTransform();
  // With both anchors at one point, the size delta is the size itself.
  r.setAnchorMax(r.anchorMin());
  r.setSizeDelta({sprite_->width, sprite_->height});
}

void RawImage::setNativeSize() {
  if (!texture_ || !rectTransform()) return;
  RectTransform& r = *rectTransform();
  r.setAnchorMax(r.anchorMin());
  // Counts just the part shown: a 256-pixel texture with a uv width of 0.5 gives 128.
  r.setSizeDelta({static_cast<float>(texture_->width) * uvRect_.width,
                  static_cast<float>(texture_->height) * uvRect_.height});
}

}  // namespace glimora::ui
