/*
 * Builds the coin offer popup, with a free amount, a button to earn it and a close button.
 * CreatePurchaseCoinsPopup has CreateKind run SetPopupUI, which writes the texts and attaches the
 * handlers, while onCreated sets the fixed box heights and the help text. PlayCoinAnimation is for
 * the moment the coins arrive.
 */
#include "economy/PopupPurchaseCoins.h"

namespace glimora {

PopupPurchaseCoins* PopupPurchaseCoins::CreatePurchaseCoinsPopup(
    const engine::ObjectTemplate& tpl, ui::RectTransform& canvas, int freeCoinsAmount,
    int freeCoinsRaiseAmount, std::function<void()> freeCoinsRaiseButtonCallback,
    PopupSlideInDirection direction) {
  return CreateKind<PopupPurchaseCoins>(tpl, canvas, direction, true, false, POPUP_HEIGHT,
                                        [&](PopupPurchaseCoins& p) {
                                          // The callback is moved out of the enclosing call's
                                          // parameter, so this step must run before that call
                                          // returns, and only once.
                                          p.SetPopupUI(freeCoinsAmount, freeCoinsRaiseAmount,
                                                       std::move(freeCoinsRaiseButtonCallback));
                                        });
}

void PopupPurchaseCoins::onCreated() {
  if (ui::RectTransform* r = boxTopRectTransform.get()) {
    r->setSizeWithCurrentAnchors(ui::Axis::Vertical, BOX_TOP_HEIGHT);
  }
  if (ui::RectTransform* r = boxBottomRectTransform.get()) {
    r->setSizeWithCurrentAnchors(ui::Axis::Vertical, BOX_BOTTOM_HEIGHT);
  }
  if (ui::Text* t = shareOnAppHelpText.get()) t->setText(SHARE_HELP_TEXT);
}

void PopupPurchaseCoins::SetPopupUI(int freeCoinsAmount, int freeCoinsRaiseAmount,
                                    std::function<void()> freeCoinsRaiseButtonCallback) {
  const std::string amount = std::to_string(freeCoinsAmount);
  // A raise below 1 means there is nothing extra to promise: 0 gives "Watch Ad", 50 gives "Raise
  // by 50".
  const std::string raise =
      freeCoinsRaiseAmount < 1 ? "Watch Ad" : "Raise by " + std::to_string(freeCoinsRaiseAmount);
  texts_ = {amount, raise};
  if (ui::Button* close = closeButton.get()) {
    auto self = handleAs<PopupPurchaseCoins>();
    // The handler keeps a handle, so a tap after the popup has gone does nothing.
    close->addListener([self] {
      if (PopupPurchaseCoins* p = self.get()) p->Hide();
    });
  }
  if (ui::Text* t = freeCoinsAmountText.get()) t->setText(amount);
  if (ui::Text* t = freeCoinsRaiseAmountText.get()) t->setText(raise);
  if (ui::Button* b = freeCoinsRaiseButtonComponent.get(); b && freeCoinsRaiseButtonCallback) {
    b->addListener(std::move(freeCoinsRaiseButtonCallback));
  }
}

void PopupPurchaseCoins::PlayCoinAnimation(int coins) {
  if (ui::Text* t = coinAnimationText.get()) t->setText("+" + std::to_string(coins));
  if (fx::Animation* a = coinAnimation.get()) {
    // Stopping first makes a repeated call start the animation from the beginning.
    a->stop();
    a->play();
  }
  if (fx::AudioSource* s = coinAudioSource.get()) s->play();
}

}  // namespace glimora
