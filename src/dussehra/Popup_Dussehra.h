// Popups of the Dussehra styling: the login-bonus popup of the first sign-in, sliding in from
// below over a black dimmed background and sliding out again.
//
// The popup framework of PopupFrame.h with its own class-wide state and this styling:
//  - creating a popup while one exists leaves the old one on screen; the new one becomes
//    current (so a hide then reaches only the newest);
//  - every creation that dims the screen brings its own dimming background (black, faded to
//    alpha 0.7 at one unit per second when shown, out over 0.7 s when hidden);
//  - `BottomMiddle` rests a quarter of the canvas up (0.5, 0.25).
//
// Traced as "popup" events like the other popups ({"op", "kind", "text", "texts"}).
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/Sprite.h"
#include "platform/ui/Geometry.h"
#include "shell/PopupFrame.h"

namespace glimora {

class PopupBonus_Dussehra;

struct PopupStyle_Dussehra {
  static constexpr const char* NAME = "Popup_Dussehra";
  static inline const ui::Color BACKGROUND_COLOR{0.0f, 0.0f, 0.0f, 0.0f};
  static constexpr float BACKGROUND_ALPHA = 0.7f;
  static constexpr float BACKGROUND_FADE_OUT_TIME = 0.7f;
  static inline const engine::Vec2 BOTTOM_MIDDLE_REST{0.5f, 0.25f};
  static constexpr bool ONE_AT_A_TIME = false;
};

class Popup_Dussehra : public PopupFrame<PopupStyle_Dussehra> {
 public:
  static constexpr float BONUS_HEIGHT = 361.0f;

  // The login-bonus popup: created under `canvas` (0.2 s linear slides, dimmed, over the
  // canvas's other children, 361 canvas units tall) and filled; not shown. Null (logged, and
  // nothing left behind) when the template has no builder or no PopupBonus_Dussehra on its
  // root.
  static PopupBonus_Dussehra* CreateBonusPopup(
      const engine::ObjectTemplate& tpl, ui::RectTransform& canvas, const std::string& bonusTitle,
      const std::string& bonusDescription, std::shared_ptr<engine::Sprite> sprite,
      const std::string& prizeAmountText, const std::string& raiseAmountText,
      const std::string& noteText, PopupSlideInDirection direction,
      std::function<void()> claimButtonCallback, std::function<void()> raiseButtonCallback);
};

}  // namespace glimora
