#include "dussehra/PopupBonus_Dussehra.h"

namespace glimora {

void PopupBonus_Dussehra::SetPopupUI(
    const std::string& bonusTitle, const std::string& bonusDescription,
    std::shared_ptr<engine::Sprite> sprite, const std::string& bonusPrizeText,
    const std::string& raiseButtonText, const std::string& noteText,
    std::function<void()> claimButtonCallback, std::function<void()> raiseButtonCallback) {
  const std::string raise = "Raise by " + raiseButtonText;
  texts_ = {bonusTitle, bonusDescription, bonusPrizeText, raise, noteText};
  if (ui::Text* t = bonusTitleComponent.get()) t->setText(bonusTitle);
  if (ui::Text* t = bonusDescriptionComponent.get()) t->setText(bonusDescription);
  if (ui::Image* i = imageComponent.get()) i->setSprite(std::move(sprite));
  if (ui::Text* t = bonusPrizeTextComponent.get()) t->setText(bonusPrizeText);
  if (ui::Text* t = raiseButtonTextComponent.get()) t->setText(raise);
  if (ui::Text* t = noteTextComponent.get()) t->setText(noteText);
  if (ui::Button* b = claimButtonComponent.get(); b && claimButtonCallback) {
    b->addListener(std::move(claimButtonCallback));
  }
  if (ui::Button* b = raiseButtonComponent.get(); b && raiseButtonCallback) {
    b->addListener(std::move(raiseButtonCallback));
  }
}

}  // namespace glimora
