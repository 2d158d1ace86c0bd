/*
 * Gives each onboarding background the vertical position, and on tablets the size, that suits the
 * screen's width-to-height ratio.
 */
#include "shell/OnBoardingScreenBg.h"

namespace glimora {

void OnBoardingScreenBg::fit(float ratio) const {
  ui::RectTransform* rt = bg.get();
  if (!rt) return;
  engine::Vec2 position = rt->anchoredPosition();
  position.y = ratio <= TALL_RATIO ? yPosForBigSize : yPosForSmallSize;
  // Overrides the choice above: 1536 / 2048 is 0.75, so the tablet values win.
  if (static_cast<double>(ratio) >= SQUARE_RATIO) {
    rt->setSizeDelta(sizeForiPad);
    position.y = yPosForiPad;
  }
  rt->setAnchoredPosition(position);
}

void OnBoardingScreenBg::fitAll(const std::vector<OnBoardingScreenBg>& bgs, float ratio) {
  for (const OnBoardingScreenBg& b : bgs)
    b.fit(ratio);
}

}  // namespace glimora
