// Popups of the Diwali scene and the app: the modal messages, one at a time (see PopupFrame.h
// for what every popup does). A popup that does not dim the screen removes a background left
// over from an earlier one. The factories below make the kinds (PopupOneLine,
// PopupMsgWithButton, ...), each through `CreateKind`.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Sprite.h"
#include "platform/ui/Geometry.h"
#include "shell/PopupFrame.h"

namespace glimora {

class PopupOneLine;
class PopupMsgWithButton;
class PopupInfoSharedExp;
class PopupGreetings;
class PopupShareVideo;
struct VideoDoneObject;

// The look and rules of the game's popups.
struct PopupStyle {
  static constexpr const char* NAME = "Popup";
  static inline const ui::Color BACKGROUND_COLOR{0.3f, 0.3f, 0.37f, 0.0f};
  static constexpr float BACKGROUND_ALPHA = 0.8f;
  static constexpr float BACKGROUND_FADE_OUT_TIME = 0.8f;
  static inline const engine::Vec2 BOTTOM_MIDDLE_REST{0.5f, 0.5f};
  static constexpr bool ONE_AT_A_TIME = true;
};

class Popup : public PopupFrame<PopupStyle> {
 public:
  static constexpr float GREETINGS_HEIGHT = 361.0f;
  static constexpr float SHARE_VIDEO_HEIGHT = 711.0f;

  // --- Factories ---------------------------------------------------------------------------
  static PopupOneLine* CreateOneLinePopup(const engine::ObjectTemplate& tpl,
                                          ui::RectTransform& canvas, const std::string& oneLineText,
                                          bool showArrow, std::shared_ptr<engine::Sprite> icon,
                                          PopupSlideInDirection direction,
                                          std::function<void()> onTapScreenCallback);
  static PopupMsgWithButton* CreateMsgWithButtonPopup(const engine::ObjectTemplate& tpl,
                                                      ui::RectTransform& canvas,
                                                      const std::string& oneLineText,
                                                      const std::string& buttonTextString,
                                                      PopupSlideInDirection direction,
                                                      std::function<void()> onTapButtonCallback);
  static PopupInfoSharedExp* CreateInfoSharedExpPopup(
      const engine::ObjectTemplate& tpl, ui::RectTransform& canvas, const std::string& title,
      const std::string& description, std::shared_ptr<engine::Sprite> imageSprite,
      PopupSlideInDirection direction, std::function<void()> buttonCallback, float popupHeight);
  static PopupGreetings* CreateGreetingsPopup(
      const engine::ObjectTemplate& tpl, ui::RectTransform& canvas,
      const std::string& greetingTitle, const std::string& greetingDescription,
      std::shared_ptr<engine::Sprite> sprite, const std::string& smallText,
      const std::string& prizeText, const std::string& buttonText, const std::string& noteText,
      PopupSlideInDirection direction, std::function<void()> buttonCallback);

  // The share sheet of a recording: dimmed, sliding in from the bottom, 711 high. Per target
  // (general share, ShareChat, Twitter, Instagram, WhatsApp, Snapchat, Facebook) a callback
  // (none hides the button) and a coins text (none hides the label).
  using ShareAction = std::function<void()>;
  using ShareCoins = std::optional<std::string>;
  static PopupShareVideo* CreateShareVideoPopup(
      const engine::ObjectTemplate& tpl, ui::RectTransform& canvas,
      const VideoDoneObject& videoDoneObject, const std::string& headerString,
      ShareAction videoPlayerCallback, ShareAction backButtonCallback,
      ShareAction globalShareCallback, ShareCoins globalShareCoins, ShareAction shareChatCallback,
      ShareCoins shareChatCoins, ShareAction twitterCallback, ShareCoins twitterCoins,
      ShareAction instagramCallback, ShareCoins instagramCoins, ShareAction whatsappCallback,
      ShareCoins whatsappCoins, ShareAction snapchatCallback, ShareCoins snapchatCoins,
      ShareAction facebookCallback, ShareCoins facebookCoins);
};

}  // namespace glimora
