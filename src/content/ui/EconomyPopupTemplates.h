// The economy's popup templates and artwork, laid out like the other popup templates for a
// 1080 x 1920 portrait canvas: the bonus popups (feature unlock, shared experience, sky
// lantern, the first-time greeting), the coin offer, the Dussehra login bonus, and the icons
// the hubs show in them (plain colour until the desktop renderer brings artwork).
//
// `assign...References` give a hub the templates, icons and canvas the game scenes use, so a
// scene (or a test) gets a working hub with one call.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/ObjectTemplate.h"
#include "platform/engine/Sprite.h"
#include "platform/ui/RectTransform.h"

namespace glimora::engine {
class Scene;
}

namespace glimora {
class PopupManager;
class PopupManager_Dussehra;
}  // namespace glimora

namespace glimora::content {

inline constexpr const char* BONUS_POPUP_PATH = "_prefabs/UI/popup_bonus";
inline constexpr const char* SHARED_EXPERIENCE_BONUS_POPUP_PATH =
    "_prefabs/UI/popup_bonus_shared_experience";
inline constexpr const char* SKY_LANTERN_BONUS_POPUP_PATH = "_prefabs/UI/popup_bonus_sky_lantern";
inline constexpr const char* GREETING_BONUS_POPUP_PATH = "_prefabs/UI/popup_bonus_greeting";
inline constexpr const char* PURCHASE_COINS_POPUP_PATH = "_prefabs/UI/popup_purchase_coins";
inline constexpr const char* DUSSEHRA_BONUS_POPUP_PATH = "_prefabs/UI/popup_bonus_dussehra";

// The bonus popup (PopupBonus). `withTitle` makes room for a headline above the description
// (the taller 561-unit popups); the height itself comes from the factory.
engine::ObjectTemplate bonusPopupTemplate(const std::string& name, bool withTitle);
// The coin offer (PopupPurchaseCoins): a top box with the free amount and the "Watch Ad"
// button, a bottom box with the first-share hint, a close button.
engine::ObjectTemplate purchaseCoinsPopupTemplate();
// The Dussehra login bonus (PopupBonus_Dussehra).
engine::ObjectTemplate dussehraBonusPopupTemplate();

// The rewarded advert's screen (RewardedAdScreen) on a canvas of its own over every other one,
// as the root object "AdvertScreen" of `scene`; it stays for the life of the app.
void buildAdvertScreen(engine::Scene& scene);

// An icon of one colour, registered in Resources as "Sprites/UI/<name>" on first use.
std::shared_ptr<engine::Sprite> economyIcon(const std::string& name);

// Registers the templates above by path (idempotent).
void registerEconomyPopupTemplates();

// Fills the Diwali hub's scene references: `canvas` as its canvas, the game's templates and
// icons.
void assignPopupManagerReferences(PopupManager& hub, ui::RectTransform& canvas);
// The same for the home screen's login-bonus hub.
void assignPopupManagerDussehraReferences(PopupManager_Dussehra& hub, ui::RectTransform& canvas);

}  // namespace glimora::content
