// The popup hub of the home screen: the login-bonus popup that ends a player's first sign-in.
// It announces the coins credited with the new user record and offers 50 more for watching a
// rewarded advert; claiming or completing the advert marks the bonus as seen
// ("PP_SEEN_LOGIN_BONUS" = 1) and loads the game. Until then the game is not loaded.
//
// Scene references (canvas, template, icon) are set by the home screen. The first hub created
// becomes `Instance`. The home screen's own parts are reached through the ledger's screen
// calls (UserRepo::screens.loadGameScene) and `playHomeCoinSound`, which the home screen sets
// when it comes up; unset, they are skipped (logged).
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "dussehra/PopupBonus_Dussehra.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ObjectTemplate.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Sprite.h"
#include "platform/ui/RectTransform.h"

namespace glimora {

class PopupManager_Dussehra : public engine::Component {
 public:
  using Action = std::function<void()>;

  static constexpr const char* MISSING_CANVAS_OR_IMAGE = "Eithre canvas or popup image is null.";
  static constexpr int RAISE_COINS = 50;

  // --- Class-wide state ------------------------------------------------------------------
  static inline engine::Handle<PopupManager_Dussehra> Instance;
  // The home screen's coin sound; set by the home screen.
  static inline Action playHomeCoinSound;

  // --- Scene references --------------------------------------------------------------------
  engine::Handle<ui::RectTransform> canvas;
  engine::ObjectTemplate BonusPopupPrefab;
  std::shared_ptr<engine::Sprite> loginPopupIcon;
  std::vector<Action> actions;
  // The popup being shown.
  engine::Handle<PopupBonus_Dussehra> bonusPopup;

  // Opens the login-bonus popup (shown after 0.5 s).
  void CreateBonusPopup();
  // Asks the home screen to load the game.
  void loadDussehra_GameScene();
  // Wait, then show (hide) the current popup; nothing if `popup` is gone by then.
  engine::Routine ShowPopupAfterSeconds(engine::Handle<Popup_Dussehra> popup, float seconds);
  engine::Routine HidePopupAfterSeconds(engine::Handle<Popup_Dussehra> popup, float seconds);

  static void ResetStatics();

 protected:
  void onCreated() override;
};

}  // namespace glimora
