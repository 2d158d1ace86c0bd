// Popups: the modal messages of the app, one at a time, sliding in from below or above,
// optionally over a dimmed full-screen background, and sliding out again.
//
// All state is class-wide: at most one popup exists. `Show` and `Hide` act on the current
// popup whichever popup object they are called on, so a handler of an older popup that calls
// `Hide` hides whatever popup is current. Creating a popup while one exists destroys the old
// one at once, without its callbacks; the dimming background is reused by a dimmed successor.
// A popup that does not dim the screen removes a background left over from an earlier one
// (else the dim would sit over the new popup and swallow its taps).
//
// Positions are fractions of the parent canvas; a position p becomes the popup's anchored
// position (p - midpoint of its anchors) * canvas size.
//
// The popup kinds (PopupOneLine, PopupMsgWithButton, ...) derive from Popup and add their own
// labels and buttons; their templates put the kind component on the popup's root and fill in
// its fields. Every kind is made through `CreateKind`, which records it in the trace
// ({"k": "popup", "op": "create" | "show" | "hide" | "destroy", "kind", "text", "texts"}:
// "texts" are the texts the factory set, "text" the first of them).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Log.h"
#include "platform/engine/ObjectTemplate.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Tween.h"

namespace glimora {

class PopupOneLine;
class PopupMsgWithButton;
class PopupInfoSharedExp;
class PopupGreetings;
class PopupShareVideo;
struct VideoDoneObject;

class Popup : public engine::Component {
 public:
  enum class PopupSlideInDirection : std::int32_t {
    Left = 0,
    Right = 1,
    Top = 2,
    Bottom = 3,
    BottomMiddle = 4,
    TopMiddle = 5,
  };

  // Every factory slides in and out in this time, linearly.
  static constexpr float FACTORY_TIME = 0.2f;
  static constexpr float BACKGROUND_ALPHA = 0.8f;
  static constexpr float BACKGROUND_FADE_RATE = 1.0f;  // alpha units per second
  static constexpr float BACKGROUND_FADE_OUT_TIME = 0.8f;
  static constexpr float GREETINGS_HEIGHT = 361.0f;
  static constexpr float SHARE_VIDEO_HEIGHT = 711.0f;

  // --- Class-wide state --------------------------------------------------------------------
  static inline engine::ObjectTemplate popupPrefab;
  static inline engine::Vec2 startPosition{0.0f};
  static inline engine::Vec2 desiredPosition{0.0f};
  static inline engine::Handle<ui::RectTransform> parentCanvas;
  static inline float time = 0.5f;
  static inline ui::Ease enterEase = ui::Ease::InOutExpo;
  static inline ui::Ease exitEase = ui::Ease::InOutExpo;
  static inline engine::Handle<ui::RectTransform> popupInstanceRect;
  static inline engine::Handle<ui::RectTransform> transparentBlackBG;
  static inline bool isBackgroundFade = false;

  // --- Class-wide operations ---------------------------------------------------------------
  // Creates the popup off screen under the canvas and returns its object; does not show it.
  // The template's root should carry a RectTransform (one is added if not). REQUIRES: the
  // template has a builder (else std::invalid_argument, as for any instantiation).
  static engine::SceneObject& CreatePopup(const engine::ObjectTemplate& _popupPrefab,
                                          PopupSlideInDirection _popupSlideInDirection,
                                          ui::RectTransform& _parentCanvas, float _time,
                                          ui::Ease _enterEase, ui::Ease _exitEase,
                                          bool _isBackgroundFade, bool createInBackground);
  // Creates the dimming background under the parent canvas unless one exists.
  static void CreateTransparentBG();
  static void SetStartEndPosition(PopupSlideInDirection popupSlideInDirection,
                                  engine::Vec2& startPosition, engine::Vec2& desiredPosition);

  // The shared path of every factory: creates a popup of kind `Kind` (0.2 s linear slides),
  // sets its height when given, lets `fill` set its texts and handlers, then traces it.
  // Null (logged, nothing left behind) when the template has no builder or no `Kind` on its
  // root. Each kind names itself in `Kind::KIND`.
  template <class Kind, class Fill>
  static Kind* CreateKind(const engine::ObjectTemplate& tpl, ui::RectTransform& canvas,
                          PopupSlideInDirection direction, bool backgroundFade, bool inBackground,
                          std::optional<float> height, Fill&& fill);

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

  // --- On the current popup ----------------------------------------------------------------
  // Slides the current popup to its resting place, then calls `callback`; a dimmed popup's
  // background fades from alpha 0 to 0.8 at one unit per second.
  void Show(std::function<void()> callback = {});
  // Slides the current popup back to its start, destroys it (and, for a dimmed popup, the
  // background), then calls `callback`; the background fades out meanwhile.
  void Hide(std::function<void()> callback = {});

  // --- For the trace -----------------------------------------------------------------------
  // The kind's name ("PopupOneLine"); the texts its factory set, in the factory's order.
  virtual std::string kindName() const { return "Popup"; }
  const std::vector<std::string>& popupTexts() const { return texts_; }

  // Resets the class-wide state (tests, scene reloads).
  static void ResetStatics();

  // A position in canvas fractions as the anchored position of `popup` under `canvas`:
  // (fraction - midpoint of the popup's anchors) x canvas size. The Dussehra twin shares it.
  static engine::Vec2 canvasFractionToAnchored(const ui::RectTransform& popup,
                                               const ui::RectTransform& canvas,
                                               engine::Vec2 fraction);

 protected:
  void onDestroyed() override;
  void trace(const char* op) const;
  // What the kind's SetPopupUI set, for the trace.
  std::vector<std::string> texts_;
  // Destroys this popup's object at once (the one-line and message popups' buttons).
  void destroyAtOnce();
  // What Show and Hide do; they need no popup instance.
  static void ShowCurrent(std::function<void()> callback);
  static void HideCurrent(std::function<void()> callback);

 private:
  // A canvas fraction as the current popup's anchored position.
  static engine::Vec2 toAnchored(engine::Vec2 fraction);

  static Popup* current();
  bool traced_ = false;
};

template <class Kind, class Fill>
Kind* Popup::CreateKind(const engine::ObjectTemplate& tpl, ui::RectTransform& canvas,
                        PopupSlideInDirection direction, bool backgroundFade, bool inBackground,
                        std::optional<float> height, Fill&& fill) {
  if (!tpl) {
    engine::Log::line("popup template '" + tpl.name + "' has no builder; no popup made");
    return nullptr;
  }
  engine::SceneObject& obj = CreatePopup(tpl, direction, canvas, FACTORY_TIME, ui::Ease::Linear,
                                         ui::Ease::Linear, backgroundFade, inBackground);
  Kind* kind = obj.getComponent<Kind>();
  if (!kind) {
    engine::Log::line("popup template '" + tpl.name + "' has no " + std::string(Kind::KIND) +
                      " on its root");
    obj.scene().destroyImmediate(obj);
    popupInstanceRect = {};
    if (ui::RectTransform* bg = transparentBlackBG.get())
      bg->scene().destroyImmediate(bg->object());
    transparentBlackBG = {};
    return nullptr;
  }
  if (height) {
    if (auto* rect = popupInstanceRect.get()) {
      rect->setSizeWithCurrentAnchors(ui::Axis::Vertical, *height);
    }
  }
  fill(*kind);
  kind->traced_ = true;
  kind->trace("create");
  return kind;
}

}  // namespace glimora
