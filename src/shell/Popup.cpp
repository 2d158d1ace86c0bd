/*
 * Builds four kinds of popup, each in a factory that hands CreateKind its layout choices and a
 * small setup function. That function fills the new popup's texts and callbacks through
 * SetPopupUI. It captures the factory's arguments by reference and moves some of them out, so
 * CreateKind must run it before returning and no more than once.
 */
#include "shell/Popup.h"

#include "platform/engine/Statics.h"
#include "shell/PopupGreetings.h"
#include "shell/PopupInfoSharedExp.h"
#include "shell/PopupMsgWithButton.h"
#include "shell/PopupOneLine.h"

namespace glimora {
namespace {

engine::StaticsReset resetPopup{"Popup", [] { Popup::ResetStatics(); }};

}  // namespace

// --- Factories --------------------------------------------------------------------------------

PopupOneLine* Popup::CreateOneLinePopup(const engine::ObjectTemplate& tpl,
                                        ui::RectTransform& canvas, const std::string& oneLineText,
                                        bool showArrow, std::shared_ptr<engine::Sprite> icon,
                                        PopupSlideInDirection direction,
                                        std::function<void()> onTapScreenCallback) {
  // nullopt stands where the two kinds further down pass a height, so this factory asks for none.
  return CreateKind<PopupOneLine>(
      tpl, canvas, direction, false, true, std::nullopt, [&](PopupOneLine& p) {
        p.SetPopupUI(oneLineText, showArrow, std::move(icon), std::move(onTapScreenCallback));
      });
}

PopupMsgWithButton* Popup::CreateMsgWithButtonPopup(const engine::ObjectTemplate& tpl,
                                                    ui::RectTransform& canvas,
                                                    const std::string& oneLineText,
                                                    const std::string& buttonTextString,
                                                    PopupSlideInDirection direction,
                                                    std::function<void()> onTapButtonCallback) {
  // The setup reaches the popup's rectangle through the inherited popupInstanceRect, so CreateKind
  // must have set it by then. Without it the order stays as it was and the texts are still filled
  // in.
  return CreateKind<PopupMsgWithButton>(
      tpl, canvas, direction, false, true, std::nullopt, [&](PopupMsgWithButton& p) {
        // Behind everything but the first child (a full-screen tap catcher sits there).
        if (auto* rect = popupInstanceRect.get()) rect->setSiblingIndex(1);
        p.SetPopupUI(oneLineText, buttonTextString, std::move(onTapButtonCallback));
      });
}

PopupInfoSharedExp* Popup::CreateInfoSharedExpPopup(
    const engine::ObjectTemplate& tpl, ui::RectTransform& canvas, const std::string& title,
    const std::string& description, std::shared_ptr<engine::Sprite> imageSprite,
    PopupSlideInDirection direction, std::function<void()> buttonCallback, float popupHeight) {
  // The caller chooses the height, and both flags are the reverse of those passed for the two
  // kinds above.
  return CreateKind<PopupInfoSharedExp>(
      tpl, canvas, direction, true, false, popupHeight, [&](PopupInfoSharedExp& p) {
        p.SetPopupUI(std::move(imageSprite), title, description, std::move(buttonCallback));
      });
}

PopupGreetings* Popup::CreateGreetingsPopup(
    const engine::ObjectTemplate& tpl, ui::RectTransform& canvas, const std::string& greetingTitle,
    const std::string& greetingDescription, std::shared_ptr<engine::Sprite> sprite,
    const std::string& smallText, const std::string& prizeText, const std::string& buttonText,
    const std::string& noteText, PopupSlideInDirection direction,
    std::function<void()> buttonCallback) {
  // Takes the same flags as the kind above, but with the height fixed at 361 rather than left to
  // the caller.
  return CreateKind<PopupGreetings>(
      tpl, canvas, direction, true, false, GREETINGS_HEIGHT, [&](PopupGreetings& p) {
        p.SetPopupUI(greetingTitle, greetingDescription, std::move(sprite), smallText, prizeText,
                     buttonText, noteText, std::move(buttonCallback));
      });
}

}  // namespace glimora
