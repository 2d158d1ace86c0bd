// The coin offer: free coins for watching an advert ("Watch Ad"), with a close button, the
// first-share hint and a coin animation with its sound for the moment the coins arrive.
//
// Template fields (any may be missing and is then skipped): `closeButton`, `coinAnimation`,
// `coinAnimationText`, `coinAudioSource`, `shareOnAppHelpText`, `boxTopRectTransform`,
// `boxBottomRectTransform`, `freeCoinsAmountText`, `freeCoinsRaiseAmountText`,
// `freeCoinsRaiseButtonComponent`.
//
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "platform/fx/Animation.h"
#include "platform/fx/AudioSource.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "shell/Popup.h"

namespace glimora {

class PopupPurchaseCoins : public Popup {
 public:
  static constexpr const char* KIND = "PopupPurchaseCoins";
  static constexpr float POPUP_HEIGHT = 621.0f;
  static constexpr float BOX_TOP_HEIGHT = 199.0f;
  static constexpr float BOX_BOTTOM_HEIGHT = 325.0f;
  static constexpr const char* SHARE_HELP_TEXT =
      "          Earn 500 coins on first share on each new platfoms";

  engine::Handle<ui::Button> closeButton;
  engine::Handle<fx::Animation> coinAnimation;
  engine::Handle<ui::Text> coinAnimationText;
  engine::Handle<fx::AudioSource> coinAudioSource;
  engine::Handle<ui::Text> shareOnAppHelpText;
  engine::Handle<ui::RectTransform> boxTopRectTransform;
  engine::Handle<ui::RectTransform> boxBottomRectTransform;
  engine::Handle<ui::Text> freeCoinsAmountText;
  engine::Handle<ui::Text> freeCoinsRaiseAmountText;
  engine::Handle<ui::Button> freeCoinsRaiseButtonComponent;

  // Creates the coin offer under `canvas` (0.2 s linear slides, dimmed background, 621 canvas
  // units tall) and fills it; does not show it. Null (logged) when the template has no builder
  // or no PopupPurchaseCoins on its root.
  static PopupPurchaseCoins* CreatePurchaseCoinsPopup(
      const engine::ObjectTemplate& tpl, ui::RectTransform& canvas, int freeCoinsAmount,
      int freeCoinsRaiseAmount, std::function<void()> freeCoinsRaiseButtonCallback,
      PopupSlideInDirection direction);

  // The close button hides the popup; the amount shows as a number; the button reads
  // "Watch Ad" for a raise below 1, else "Raise by N", and calls the callback.
  void SetPopupUI(int freeCoinsAmount, int freeCoinsRaiseAmount,
                  std::function<void()> freeCoinsRaiseButtonCallback);

  void PlayCoinAnimation(int coins);

  std::string kindName() const override { return KIND; }

 protected:
  // Sizes the two boxes and sets the share hint.
  void onCreated() override;
};

}  // namespace glimora
