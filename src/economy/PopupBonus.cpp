#include "economy/PopupBonus.h"

namespace glimora {

PopupBonus* PopupBonus::CreateBonusPopup(
    const engine::ObjectTemplate& tpl, ui::RectTransform& canvas, const std::string& bonusTitle,
    const std::string& bonusDescription, std::shared_ptr<engine::Sprite> sprite,
    const std::string& prizeAmountText, const std::string& raiseAmountText,
    const std::string& noteText, float bonusPopupSize, PopupSlideInDirection direction,
    std::function<void()> claimButtonCallback, std::function<void()> raiseButtonCallback) {
  return CreateKind<PopupBonus>(
      tpl, canvas, direction, true, false, bonusPopupSize, [&](PopupBonus& p) {
        p.SetPopupUI(bonusTitle, bonusDescription, std::move(sprite), prizeAmountText,
                     raiseAmountText, noteText, std::move(claimButtonCallback),
                     std::move(raiseButtonCallback));
      });
}

std::string PopupBonus::PrizeLabel(const std::string& bonusPrizeText) {
  return "<size=16>You won</size> <size=24><color=#fcd517>" + bonusPrizeText +
         "</color> coins</size>";
}

void PopupBonus::SetPopupUI(const std::string& bonusTitle, const std::string& bonusDescription,
                            std::shared_ptr<engine::Sprite> sprite,
                            const std::string& bonusPrizeText, const std::string& raiseButtonText,
                            const std::string& noteText, std::function<void()> claimButtonCallback,
                            std::function<void()> raiseButtonCallback) {
  const std::string prize = PrizeLabel(bonusPrizeText);
  const std::string raise = "Raise by " + raiseButtonText;
  texts_ = {bonusTitle, bonusDescription, prize, raise, noteText};
  if (ui::Text* t = bonusTitleComponent.get()) t->setText(bonusTitle);
  if (ui::Text* t = bonusDescriptionComponent.get()) t->setText(bonusDescription);
  if (ui::Image* i = imageComponent.get()) i->setSprite(std::move(sprite));
  if (ui::Text* t = bonusPrizeTextComponent.get()) t->setText(prize);
  if (ui::Text* t = raiseButtonTextComponent.get()) t->setText(raise);
  if (ui::Text* t = noteTextComponent.get()) t->setText(noteText);
  if (ui::Button* b = claimButtonComponent.get(); b && claimButtonCallback) {
    b->addListener(std::move(claimButtonCallback));
  }
  if (ui::Button* b = raiseButtonComponent.get(); b && raiseButtonCallback) {
    b->addListener(std::move(raiseButtonCallback));
  }
}

void PopupBonus::PlayCoinAnimation(int coins) {
  if (ui::Text* t = coinAnimationText.get()) t->setText("+" + std::to_string(coins));
  if (fx::Animation* a = coinAnimation.get()) {
    a->stop();  // from the start, even if it played before
    a->play();
  }
  if (fx::AudioSource* s = coinAudioSource.get()) s->play();
}

void PopupBonus::DisableClaimButton(bool value) {
  if (ui::Button* b = claimButtonComponent.get()) b->setInteractable(value);
}

void PopupBonus::DisableAdRewardButton(bool value) {
  if (ui::Button* b = raiseButtonComponent.get()) b->setInteractable(value);
}

}  // namespace glimora
