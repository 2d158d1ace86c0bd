// Popups of the Dussehra styling: the login-bonus popup of the first sign-in, sliding in from
// below over a black dimmed background and sliding out again.
//
// Like the game's other popups all state is class-wide and `Show`/`Hide` act on the current
// popup, but these differ on purpose:
//  - creating a popup while one exists leaves the old one on screen; the new one becomes
//    current (so a hide then reaches only the newest);
//  - every creation that dims the screen brings its own dimming background (black, faded to
//    alpha 0.7 at one unit per second when shown, out over 0.7 s when hidden);
//  - `BottomMiddle` rests a quarter of the canvas up (0.5, 0.25).
//
// Traced as "popup" events like the other popups ({"op", "kind", "text", "texts"}).
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ObjectTemplate.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sprite.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Tween.h"

namespace glimora {

class PopupBonus_Dussehra;

class Popup_Dussehra : public engine::Component {
 public:
  enum class PopupSlideInDirection : std::int32_t {
    Left = 0,
    Right = 1,
    Top = 2,
    Bottom = 3,
    BottomMiddle = 4,
    TopMiddle = 5,
  };

  static constexpr float FACTORY_TIME = 0.2f;
  static constexpr float BACKGROUND_ALPHA = 0.7f;
  static constexpr float BACKGROUND_FADE_RATE = 1.0f;  // alpha units per second
  static constexpr float BACKGROUND_FADE_OUT_TIME = 0.7f;
  static constexpr float BONUS_HEIGHT = 361.0f;

  // --- Class-wide state --------------------------------------------------------------------
  static inline engine::ObjectTemplate popupPrefab;
  static inline engine::Vec2 startPosition{0.0f};
  static inline engine::Vec2 desiredPosition{0.0f};
  static inline engine::Handle<ui::RectTransform> parentCanvas;
  static inline float time = 0.5f;
  static inline ui::Ease enterEase = ui::Ease::InOutExpo;
  static inline ui::Ease exitEase = ui::Ease::InOutExpo;
  static inline engine::Handle<ui::RectTransform> popupInstanceRect;
  static inline engine::Handle<ui::RectTransform> transparentBlackBG;
  static inline bool isBackgroundFade = false;

  // --- Class-wide operations ---------------------------------------------------------------
  // Creates the popup off screen under the canvas, as the current popup, and returns its
  // object; does not show it. REQUIRES: the template has a builder.
  static engine::SceneObject& CreatePopup(const engine::ObjectTemplate& _popupPrefab,
                                          PopupSlideInDirection _popupSlideInDirection,
                                          ui::RectTransform& _parentCanvas, float _time,
                                          ui::Ease _enterEase, ui::Ease _exitEase,
                                          bool _isBackgroundFade, bool createInBackground);
  // Creates a new dimming background under the parent canvas.
  static void CreateTransparentBG();
  static void SetStartEndPosition(PopupSlideInDirection popupSlideInDirection,
                                  engine::Vec2& startPosition, engine::Vec2& desiredPosition);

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

  // --- On the current popup ----------------------------------------------------------------
  void Show(std::function<void()> callback = {});
  void Hide(std::function<void()> callback = {});

  virtual std::string kindName() const { return "Popup_Dussehra"; }
  const std::vector<std::string>& popupTexts() const { return texts_; }

  static void ResetStatics();

 protected:
  void onDestroyed() override;
  void trace(const char* op) const;
  std::vector<std::string> texts_;
  bool traced_ = false;

 private:
  static engine::Vec2 toAnchored(engine::Vec2 fraction);
  static Popup_Dussehra* current();
};

}  // namespace glimora
