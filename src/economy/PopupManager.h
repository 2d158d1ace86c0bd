// The popup hub of the Diwali scene: the one place other components open the app's messages
// through (`PopupManager::Instance`). It keeps the dated feature-unlock bonuses (one per
// firework kind, each with its prize, the advert-paid raise and the teaser of the next unlock),
// and opens the bonus popups, the first-time greeting, the shared-experience card, the
// one-line and recording hints, the coin offer and the "Get Coins" prompt.
//
// Scene references (templates, icons, the canvas) are set by the scene before the hub first
// runs. The hub's timed routines (delayed show and hide, the hints) run on the hub and stop
// with it.
//
// Preferences: every bonus key of the table (1 while the bonus is to be claimed, 0 once
// claimed), "reset_bonus_data_prefs" (a one-time reset of those keys on the first start),
// "show_phooljhadi_bomb_unlocked_feature_popup", "recording_help_popup".
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "economy/BonusPopupData.h"
#include "economy/PopupBonus.h"
#include "economy/PopupPurchaseCoins.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ObjectTemplate.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Sprite.h"
#include "platform/ui/RectTransform.h"
#include "play/ARFireworksType.h"
#include "shell/Popup.h"
#include "shell/PopupMsgWithButton.h"
#include "shell/PopupOneLine.h"

namespace glimora {

class PopupManager : public engine::Component {
 public:
  using Action = std::function<void()>;

  // Preference keys.
  static constexpr const char* RESET_BONUS_DATA_PREFS = "reset_bonus_data_prefs";
  static constexpr const char* SHOW_PHOOLJHADI_BOMB_UNLOCKED_FEATURE_POPUP =
      "show_phooljhadi_bomb_unlocked_feature_popup";
  static constexpr const char* RECORDING_HELP_POPUP = "recording_help_popup";
  static constexpr const char* SHOW_DIWALI_BONUS_POPUP = "show_diwali_unlocked_feature_bonus_popup";
  static constexpr const char* READY_TO_SHOW_FEATURE_BONUS_POPUP =
      "ready_to_show_feature_bonus_popup";

  static constexpr const char* MISSING_CANVAS_OR_IMAGE = "Eithre canvas or popup image is null.";
  static constexpr const char* MISSING_CANVAS = "canvas is null.";
  static constexpr int FREE_COINS_AMOUNT = 300;

  // --- Class-wide state ------------------------------------------------------------------
  static inline engine::Handle<PopupManager> Instance;
  // The bonus the carousel last looked up; empty when it found none.
  static inline std::optional<BonusPopupData> bonusPopupDataToShow;

  // --- Scene references --------------------------------------------------------------------
  engine::Handle<ui::RectTransform> canvas;
  engine::ObjectTemplate BonusPopupPrefab;
  engine::ObjectTemplate SharedExperienceBonusPopupPrefab;
  engine::ObjectTemplate SkyLanternBonusPopupPrefab;
  engine::ObjectTemplate PooljhadiBombBonusPopup;
  engine::ObjectTemplate GetCoinsPopupPrefab;
  engine::ObjectTemplate InfoSharedExpPopupPrefab;
  engine::ObjectTemplate OneLinePopupPrefab;
  engine::ObjectTemplate RecordingHelpPopupPrefab;
  engine::ObjectTemplate PurchaseCoinsPopupPrefab;
  std::shared_ptr<engine::Sprite> phooljhadiBombIcon;
  std::shared_ptr<engine::Sprite> chakriIcon;
  std::shared_ptr<engine::Sprite> anarIcon;
  std::shared_ptr<engine::Sprite> multishotIcon;
  std::shared_ptr<engine::Sprite> diwaliSpecialRocketIcon;
  std::shared_ptr<engine::Sprite> rangoliIcon;
  std::shared_ptr<engine::Sprite> sharedExperienceIcon;
  std::shared_ptr<engine::Sprite> skyLanternsIcon;
  std::shared_ptr<engine::Sprite> spriteCoins;
  std::shared_ptr<engine::Sprite> detectPlaneIcon;

  // The feature-unlock table, built when the hub first runs.
  std::vector<BonusPopupData> bonusPopupDatas;

  // --- Bonuses -----------------------------------------------------------------------------
  // Looks up the first bonus of `type`, keeps it in `bonusPopupDataToShow`, hands it to
  // `callback` (if given) and returns it; empty when the table has none of that kind.
  std::optional<BonusPopupData> SetBonusPopupDataToShow(
      ARFireworksType type, std::function<void(const std::optional<BonusPopupData>&)> callback);
  // The feature-unlock bonus popup: shown after 0.1 s while its key is 1; created and removed
  // at once when it was claimed already.
  void OpenBonusPopup(const BonusPopupData& data);
  // The first-time greeting; its claim button leads to the "Tap to light" hint.
  void CreateGreetingsPopup(Action action);

  // --- Cards and hints ---------------------------------------------------------------------
  void OpenInfoSharedExpPopup();
  void OnProfileButtonPressed();
  // A one-line hint sliding in from the bottom, shown at once. Null when the canvas or the
  // template is missing (logged).
  PopupOneLine* CreateOneLinePopup(const std::string& oneLineText, bool showArrow,
                                   std::shared_ptr<engine::Sprite> icon,
                                   Action onTapScreenCallback);
  // A message with a button sliding in from the bottom, shown at once; the button marks the
  // recording hint as acknowledged, then calls the callback.
  PopupMsgWithButton* CreateRecordingHelpPopup(const std::string& oneLineText,
                                               const std::string& buttonTextString,
                                               Action onTapScreenCallback);
  // Timed routines, started on the hub.
  engine::Routine OpenRecordingHelpPopup(Action action);
  engine::Routine OpenPhooljadiPopup();
  // Wait, then show (hide) the current popup; nothing if `popup` is gone by then.
  engine::Routine ShowPopupAfterSeconds(engine::Handle<Popup> popup, float seconds);
  engine::Routine HidePopupAfterSeconds(engine::Handle<Popup> popup, float seconds);

  // --- Coin offers -------------------------------------------------------------------------
  // The coin offer: 300 coins for watching an advert.
  void OpenPurchaseCoinsPopup();
  // "Get Coins" prompt with `msg`; its button leads to the coin offer.
  void OpenGetCoinsPopup(const std::string& msg);

  // Lights the placed firework: the hint's tap lands here (see the .cpp).
  static void LightPlacedFirework();

  // Back to the initial class-wide state (engine::Statics runs it).
  static void ResetStatics();

 protected:
  void onCreated() override;
  void onFirstRun() override;
  // The back key: the advert on screen takes it first, then the popup on top; on the bare
  // game screen it quits, as the other scenes' back key does.
  void onUpdate() override;

 private:
  void buildBonusTable();
  void startShowAfter(Popup& popup, float seconds);
  void startHideAfter(Popup& popup, float seconds);
};

}  // namespace glimora
