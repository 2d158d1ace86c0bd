/*
 * Builds the login-bonus popup by joining the shared popup framework to the bonus content.
 * `CreateKind` makes the popup from the template and calls back with it, and the callback fills it
 * through `SetPopupUI`.
 */
#include "dussehra/Popup_Dussehra.h"

#include "dussehra/PopupBonus_Dussehra.h"
#include "platform/engine/Statics.h"

namespace glimora {
namespace {

engine::StaticsReset resetPopupDussehra{"Popup_Dussehra", [] { Popup_Dussehra::ResetStatics(); }};

}  // namespace

PopupBonus_Dussehra* Popup_Dussehra::CreateBonusPopup(
    const engine::ObjectTemplate& tpl, ui::RectTransform& canvas, const std::string& bonusTitle,
    const std::string& bonusDescription, std::shared_ptr<engine::Sprite> sprite,
    const std::string& prizeAmountText, const std::string& raiseAmountText,
    const std::string& noteText, PopupSlideInDirection direction,
    std::function<void()> claimButtonCallback, std::function<void()> raiseButtonCallback) {
  // The callback refers to this function's parameters and moves the sprite and button callbacks
  // out of them, so it must run at most once and before this function returns.
  return CreateKind<PopupBonus_Dussehra>(
      tpl, canvas, direction, true, false, BONUS_HEIGHT, [&](PopupBonus_Dussehra& p) {
        p.SetPopupUI(bonusTitle, bonusDescription, std::move(sprite), prizeAmountText,
                     raiseAmountText, noteText, std::move(claimButtonCallback),
                     std::move(raiseButtonCallback));
      });
}

}  // namespace glimora
