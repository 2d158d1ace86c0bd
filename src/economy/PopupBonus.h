// The bonus popup: a picture, a headline and description, the prize ("You won N coins"), a
// claim button and a raise button that offers more coins for watching an advert, a note, and a
// coin animation with its sound for the moment the coins arrive.
//
// Template fields (set by the template; any may be missing and is then skipped):
// `coinAnimation`, `coinAnimationText`, `coinAudioSource`, `bonusTitleComponent`,
// `bonusDescriptionComponent`, `bonusPrizeTextComponent`, `raiseButtonTextComponent`,
// `noteTextComponent`, `imageComponent`, `claimButtonComponent`, `raiseButtonComponent`.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Sprite.h"
#include "platform/fx/Animation.h"
#include "platform/fx/AudioSource.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "shell/Popup.h"

namespace glimora {

// The labels and buttons every bonus popup has, and how they are filled.
struct BonusPopupFields {
  engine::Handle<ui::Text> bonusTitleComponent;
  engine::Handle<ui::Text> bonusDescriptionComponent;
  engine::Handle<ui::Text> bonusPrizeTextComponent;
  engine::Handle<ui::Text> raiseButtonTextComponent;
  engine::Handle<ui::Text> noteTextComponent;
  engine::Handle<ui::Image> imageComponent;
  engine::Handle<ui::Button> claimButtonComponent;
  engine::Handle<ui::Button> raiseButtonComponent;

  // Sets the title, description, image, prize label and note, the raise caption
  // "Raise by <raise>", and the buttons' callbacks; gives the texts in that order.
  std::vector<std::string> fillBonus(const std::string& title, const std::string& description,
                                     std::shared_ptr<engine::Sprite> sprite,
                                     const std::string& prizeLabel, const std::string& raise,
                                     const std::string& note, std::function<void()> onClaim,
                                     std::function<void()> onRaise);
};

class PopupBonus : public Popup, public BonusPopupFields {
 public:
  static constexpr const char* KIND = "PopupBonus";

  engine::Handle<fx::Animation> coinAnimation;
  engine::Handle<ui::Text> coinAnimationText;
  engine::Handle<fx::AudioSource> coinAudioSource;

  // Creates a bonus popup under `canvas` (0.2 s linear slides, dimmed background, over the
  // canvas's other children), `bonusPopupSize` canvas units tall, and fills it; does not show
  // it. Null (logged) when the template has no builder or no PopupBonus on its root.
  static PopupBonus* CreateBonusPopup(
      const engine::ObjectTemplate& tpl, ui::RectTransform& canvas, const std::string& bonusTitle,
      const std::string& bonusDescription, std::shared_ptr<engine::Sprite> sprite,
      const std::string& prizeAmountText, const std::string& raiseAmountText,
      const std::string& noteText, float bonusPopupSize, PopupSlideInDirection direction,
      std::function<void()> claimButtonCallback, std::function<void()> raiseButtonCallback);

  // The prize label's text for an amount: "<size=16>You won</size> ... coins".
  static std::string PrizeLabel(const std::string& bonusPrizeText);

  void SetPopupUI(const std::string& bonusTitle, const std::string& bonusDescription,
                  std::shared_ptr<engine::Sprite> sprite, const std::string& bonusPrizeText,
                  const std::string& raiseButtonText, const std::string& noteText,
                  std::function<void()> claimButtonCallback,
                  std::function<void()> raiseButtonCallback);

  // Shows "+coins" on the coin label, plays the coin animation and the coin sound.
  void PlayCoinAnimation(int coins);

  // Set the claim (advert) button's interactable state to `value`.
  void DisableClaimButton(bool value);
  void DisableAdRewardButton(bool value);

  std::string kindName() const override { return KIND; }
};

}  // namespace glimora
