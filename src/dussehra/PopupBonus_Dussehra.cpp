/*
 * Fills the bonus popup by passing texts, picture and callbacks on to the shared `fillBonus`,
 * whose result is kept in `texts_`.
 */
#include "dussehra/PopupBonus_Dussehra.h"

namespace glimora {

void PopupBonus_Dussehra::SetPopupUI(
    const std::string& bonusTitle, const std::string& bonusDescription,
    std::shared_ptr<engine::Sprite> sprite, const std::string& bonusPrizeText,
    const std::string& raiseButtonText, const std::string& noteText,
    std::function<void()> claimButtonCallback, std::function<void()> raiseButtonCallback) {
  // The sprite and both callbacks arrive by value and are moved on, so they are spent after this
  // call.
  texts_ =
      fillBonus(bonusTitle, bonusDescription, std::move(sprite), bonusPrizeText, raiseButtonText,
                noteText, std::move(claimButtonCallback), std::move(raiseButtonCallback));
}

}  // namespace glimora
