// How one onboarding background is fitted to the screen's shape: tall phones, other phones
// and near-square tablets each get their own vertical position; tablets also their own size.
#pragma once

#include <vector>

#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/ui/RectTransform.h"

namespace glimora {

struct OnBoardingScreenBg {
  engine::Handle<ui::RectTransform> bg;
  engine::Vec2 sizeForiPad{0.0f};
  float yPosForiPad = 0.0f;
  float yPosForBigSize = 0.0f;
  float yPosForSmallSize = 0.0f;

  // Screens at most this wide for their height are tall phones.
  static constexpr float TALL_RATIO = 0.5f;
  // Screens at least this wide for their height are near-square (tablets).
  static constexpr double SQUARE_RATIO = 0.69;

  // Places `bg` for a screen of `ratio` = width / height, keeping its x. Nothing without a
  // background.
  void fit(float ratio) const;
  static void fitAll(const std::vector<OnBoardingScreenBg>& bgs, float ratio);
};

}  // namespace glimora
