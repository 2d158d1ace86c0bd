/*
 * Builds bonus popups and fills them with their texts, picture and button handlers.
 * CreateBonusPopup passes a filling step to CreateKind; that step runs SetPopupUI, which turns the
 * prize into a label, hands everything to fillBonus and keeps the returned texts in texts_.
 * Afterwards the popup's user can play the coin animation and switch the two buttons on or off. A
 * label, image or button the template lacks is skipped, and the rest is still filled.
 */
#include "economy/PopupBonus.h"

namespace glimora {

PopupBonus* PopupBonus::CreateBonusPopup(
    const engine::ObjectTemplate& tpl, ui::RectTransform& canvas, const std::string& bonusTitle,
    const std::string& bonusDescription, std::shared_ptr<engine::Sprite> sprite,
    const std::string& prizeAmountText, const std::string& raiseAmountText,
    const std::string& noteText, float bonusPopupSize, PopupSlideInDirection direction,
    std::function<void()> claimButtonCallback, std::function<void()> raiseButtonCallback) {
  // The filling step captures the arguments by reference and moves the sprite and callbacks out of
  // them, so it has to run within this call and only once.
  return CreateKind<PopupBonus>(
      tpl, canvas, direction, true, false, bonusPopupSize, [&](PopupBonus& p) {
        p.SetPopupUI(bonusTitle, bonusDescription, std::move(sprite), prizeAmountText,
                     raiseAmountText, noteText, std::move(claimButtonCallback),
                     std::move(raiseButtonCallback));
      });
}

// For "400" the label reads "You won 400 coins", with "400 coins" larger than the lead-in and just
// the amount coloured.
std::string PopupBonus::PrizeLabel(const std::string& bonusPrizeText) {
  return "<size=16>You won</size> <size=24><color=#fcd517>" + bonusPrizeText +
         "</color> coins</size>";
}

std::vector<std::string> BonusPopupFields::fillBonus(
    const std::string& title, const std::string& description,
    std::shared_ptr<engine::Sprite> sprite, const std::string& prizeLabel, const std::string& raise,
    const std::string& note, std::function<void()> onClaim, std::function<void()> onRaise) {
  const std::string raiseCaption = "Raise by " + raise;
  if (ui::Text* t = bonusTitleComponent.get()) t->setText(title);
  if (ui::Text* t = bonusDescriptionComponent.get()) t->setText(description);
  if (ui::Image* i = imageComponent.get()) i->setSprite(std::move(sprite));
  if (ui::Text* t = bonusPrizeTextComponent.get()) t->setText(prizeLabel);
  if (ui::Text* t = raiseButtonTextComponent.get()) t->setText(raiseCaption);
  if (ui::Text* t = noteTextComponent.get()) t->setText(note);
  // An empty callback is not attached, because calling an empty std::function on a tap would
  // throw.
  if (ui::Button* b = claimButtonComponent.get(); b && onClaim) b->addListener(std::move(onClaim));
  if (ui::Button* b = raiseButtonComponent.get(); b && onRaise) b->addListener(std::move(onRaise));
  // The texts are returned as computed, even for labels the template lacks.
  return {title, description, prizeLabel, raiseCaption, note};
}

void PopupBonus::SetPopupUI(const std::string& bonusTitle, const std::string& bonusDescription,
                            std::shared_ptr<engine::Sprite> sprite,
                            const std::string& bonusPrizeText, const std::string& raiseButtonText,
                            const std::string& noteText, std::function<void()> claimButtonCallback,
                            std::function<void()> raiseButtonCallback) {
  texts_ = fillBonus(bonusTitle, bonusDescription, std::move(sprite), PrizeLabel(bonusPrizeText),
                     raiseButtonText, noteText, std::move(claimButtonCallback),
                     std::move(raiseButtonCallback));
}

void PopupBonus::PlayCoinAnimation(int coins) {
  if (ui::Text* t = coinAnimationText.get()) t->setText("+" + std::to_string(coins));
  if (fx::Animation* a = coinAnimation.get()) {
    a->stop();  // from the start, even if it played before
    a->play();
  }
  if (fx::AudioSource* s = coinAudioSource.get()) s->play();
}

// The flag goes straight to setInteractable: false stops taps, true allows them again.
void PopupBonus::DisableClaimButton(bool value) {
  if (ui::Button* b = claimButtonComponent.get()) b->setInteractable(value);
}

void PopupBonus::DisableAdRewardButton(bool value) {
  if (ui::Button* b = raiseButtonComponent.get()) b->setInteractable(value);
}

}  // namespace glimora
