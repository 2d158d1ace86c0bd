// The popup framework behind both popup families of the game (Popup and Popup_Dussehra): the
// modal messages of the app, sliding in from below or above, optionally over a dimmed
// full-screen background, and sliding out again.
//
// All state is class-wide, one set per family: `Show` and `Hide` act on the family's current
// popup whichever popup object they are called on, so a handler of an older popup that calls
// `Hide` hides whatever popup is current. A hide ends the popup that was current when it began
// (and its background); a popup created during the slide-out is left alone.
//
// What the families differ in is their `Style`:
//   NAME                      the kind name of the plain popup in the trace;
//   BACKGROUND_COLOR/_ALPHA   the dim: colour, the alpha it fades to at BACKGROUND_FADE_RATE
//                             alpha units a second when shown, and BACKGROUND_FADE_OUT_TIME;
//   BOTTOM_MIDDLE_REST        where a BottomMiddle popup rests, in canvas fractions;
//   ONE_AT_A_TIME             true: creating a popup destroys the current one at once, without
//                             its callbacks, and a dimmed successor reuses its background (a
//                             popup that does not dim removes a background left behind, else
//                             the dim would sit over it and swallow its taps); false: the
//                             earlier popup stays on screen, the new one becomes current, and
//                             every dimmed creation brings its own background.
//
// Positions are fractions of the parent canvas; a position p becomes the popup's anchored
// position (p - midpoint of its anchors) * canvas size.
//
// The popup kinds derive from their family's class and add their labels and buttons; their
// templates put the kind component on the popup's root and fill in its fields. Every kind is
// made through `CreateKind`, which records it in the trace ({"k": "popup", "op": "create" |
// "show" | "hide" | "destroy", "kind", "text", "texts"}: "texts" are the texts the factory set,
// "text" the first of them).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Log.h"
#include "platform/engine/ObjectTemplate.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Trace.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Tween.h"

namespace glimora {

template <class Style>
class PopupFrame : public engine::Component {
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
  static constexpr float BACKGROUND_ALPHA = Style::BACKGROUND_ALPHA;
  static constexpr float BACKGROUND_FADE_RATE = 1.0f;  // alpha units per second
  static constexpr float BACKGROUND_FADE_OUT_TIME = Style::BACKGROUND_FADE_OUT_TIME;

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
  // The popup sliding out, if any: it is still current until it is gone, but no longer open.
  static inline engine::Handle<ui::RectTransform> hidingPopup;

  // --- Class-wide operations ---------------------------------------------------------------
  // Creates the popup off screen under the canvas, as the current popup, and returns its
  // object; does not show it. The template's root should carry a RectTransform (one is added
  // if not). REQUIRES: the template has a builder (else std::invalid_argument, as for any
  // instantiation).
  static engine::SceneObject& CreatePopup(const engine::ObjectTemplate& _popupPrefab,
                                          PopupSlideInDirection _popupSlideInDirection,
                                          ui::RectTransform& _parentCanvas, float _time,
                                          ui::Ease _enterEase, ui::Ease _exitEase,
                                          bool _isBackgroundFade, bool createInBackground);
  // Creates the dimming background under the parent canvas (reusing a present one when the
  // family keeps one popup at a time).
  static void CreateTransparentBG();
  static void SetStartEndPosition(PopupSlideInDirection popupSlideInDirection,
                                  engine::Vec2& startPosition, engine::Vec2& desiredPosition);

  // The shared path of every factory: creates a popup of kind `Kind` (0.2 s linear slides),
  // sets its height when given, lets `fill` set its texts and handlers, then traces it.
  // Null (logged, nothing left behind, an earlier popup still current) when the template has
  // no builder or no `Kind` on its root. Each kind names itself in `Kind::KIND`.
  template <class Kind, class Fill>
  static Kind* CreateKind(const engine::ObjectTemplate& tpl, ui::RectTransform& canvas,
                          PopupSlideInDirection direction, bool backgroundFade, bool inBackground,
                          std::optional<float> height, Fill&& fill);

  // --- On the current popup ----------------------------------------------------------------
  // Slides the current popup to its resting place, then calls `callback`; a dimmed popup's
  // background fades in.
  void Show(std::function<void()> callback = {}) { ShowCurrent(std::move(callback)); }
  // Slides the current popup back to its start, destroys it (and, for a dimmed popup, its
  // background), then calls `callback`; the background fades out meanwhile.
  void Hide(std::function<void()> callback = {}) { HideCurrent(std::move(callback)); }

  // --- The back key ------------------------------------------------------------------------
  // What the back key does to this popup: by default what its close control does, hide it. A
  // kind whose close control does more (tells others it is gone) does that here too.
  virtual void OnBackKey() { Hide(); }
  // The back key's answer for this family: the current popup, when one is on screen and not
  // already on its way out, takes the back key (OnBackKey). True when one did.
  static bool CloseCurrentOnBack();

  // --- For the trace -----------------------------------------------------------------------
  // The kind's name; the texts its factory set, in the factory's order.
  virtual std::string kindName() const { return Style::NAME; }
  const std::vector<std::string>& popupTexts() const { return texts_; }

  // Resets the class-wide state (tests, scene reloads).
  static void ResetStatics();

  // A position in canvas fractions as the anchored position of `popup` under `canvas`:
  // (fraction - midpoint of the popup's anchors) x canvas size.
  static engine::Vec2 canvasFractionToAnchored(const ui::RectTransform& popup,
                                               const ui::RectTransform& canvas,
                                               engine::Vec2 fraction) {
    engine::Vec2 mid = (popup.anchorMin() + popup.anchorMax()) * 0.5f;
    return (fraction - mid) * canvas.size();
  }

 protected:
  void onDestroyed() override {
    if (traced_) trace("destroy");
  }
  void trace(const char* op) const;
  // What the kind's SetPopupUI set, for the trace.
  std::vector<std::string> texts_;
  bool traced_ = false;
  // Destroys this popup's object at once (the one-line and message popups' buttons).
  void destroyAtOnce() {
    if (!destroyRequested()) scene().destroyImmediate(object());
  }
  // What Show and Hide do; they need no popup instance.
  static void ShowCurrent(std::function<void()> callback);
  static void HideCurrent(std::function<void()> callback);

 private:
  // Alive and not on its way out.
  template <class T>
  static T* present(const engine::Handle<T>& h) {
    T* t = h.get();
    return t && !t->destroyRequested() ? t : nullptr;
  }
  // A canvas fraction as the current popup's anchored position.
  static engine::Vec2 toAnchored(engine::Vec2 fraction) {
    ui::RectTransform* rect = popupInstanceRect.get();
    ui::RectTransform* canvas = parentCanvas.get();
    if (!rect || !canvas) return engine::Vec2(0.0f);
    return canvasFractionToAnchored(*rect, *canvas, fraction);
  }
  static PopupFrame* current() {
    ui::RectTransform* rect = popupInstanceRect.get();
    return rect ? rect->getComponent<PopupFrame>() : nullptr;
  }
};

template <class Style>
void PopupFrame<Style>::ResetStatics() {
  popupPrefab = {};
  startPosition = engine::Vec2(0.0f);
  desiredPosition = engine::Vec2(0.0f);
  parentCanvas = {};
  time = 0.5f;
  enterEase = ui::Ease::InOutExpo;
  exitEase = ui::Ease::InOutExpo;
  popupInstanceRect = {};
  transparentBlackBG = {};
  isBackgroundFade = false;
  hidingPopup = {};
}

template <class Style>
void PopupFrame<Style>::SetStartEndPosition(PopupSlideInDirection popupSlideInDirection,
                                            engine::Vec2& startPosition,
                                            engine::Vec2& desiredPosition) {
  switch (popupSlideInDirection) {
    case PopupSlideInDirection::Top:
      startPosition = {0.5f, 1.0f};
      desiredPosition = {0.5f, 0.0f};
      break;
    case PopupSlideInDirection::BottomMiddle:
      startPosition = {0.5f, -1.0f};
      desiredPosition = Style::BOTTOM_MIDDLE_REST;
      break;
    case PopupSlideInDirection::TopMiddle:
      startPosition = {0.5f, 1.0f};
      desiredPosition = {0.5f, 0.25f};
      break;
    case PopupSlideInDirection::Bottom:
    case PopupSlideInDirection::Left:
    case PopupSlideInDirection::Right:
    default:
      startPosition = {0.5f, -1.0f};
      desiredPosition = {0.5f, 0.0f};
      break;
  }
}

template <class Style>
engine::SceneObject& PopupFrame<Style>::CreatePopup(const engine::ObjectTemplate& _popupPrefab,
                                                    PopupSlideInDirection _popupSlideInDirection,
                                                    ui::RectTransform& _parentCanvas, float _time,
                                                    ui::Ease _enterEase, ui::Ease _exitEase,
                                                    bool _isBackgroundFade,
                                                    bool createInBackground) {
  engine::Scene& scene = _parentCanvas.scene();
  if constexpr (Style::ONE_AT_A_TIME) {
    if (ui::RectTransform* old = popupInstanceRect.get()) scene.destroyImmediate(old->object());
    popupInstanceRect = {};
    if (!_isBackgroundFade) {
      if (ui::RectTransform* bg = transparentBlackBG.get()) scene.destroyImmediate(bg->object());
      transparentBlackBG = {};
    }
  }
  popupPrefab = _popupPrefab;
  parentCanvas = _parentCanvas.template handleAs<ui::RectTransform>();
  time = _time;
  enterEase = _enterEase;
  exitEase = _exitEase;
  SetStartEndPosition(_popupSlideInDirection, startPosition, desiredPosition);
  isBackgroundFade = _isBackgroundFade;
  if (isBackgroundFade) CreateTransparentBG();
  // Appended last, so it draws over the background.
  engine::SceneObject& obj = scene.instantiate(_popupPrefab, &_parentCanvas.transform());
  auto* rect = obj.getComponent<ui::RectTransform>();
  if (!rect) rect = &obj.addComponent<ui::RectTransform>();
  popupInstanceRect = rect->template handleAs<ui::RectTransform>();
  if (createInBackground) rect->setAsFirstSibling();
  // Off screen until shown.
  rect->setAnchoredPosition(toAnchored(startPosition));
  return obj;
}

template <class Style>
void PopupFrame<Style>::CreateTransparentBG() {
  if (Style::ONE_AT_A_TIME && present(transparentBlackBG)) return;
  ui::RectTransform* canvas = parentCanvas.get();
  if (!canvas) return;
  engine::SceneObject& bg = canvas->scene().createObject("transparent-bg", &canvas->transform());
  auto& image = bg.addComponent<ui::Image>();
  image.setColor(Style::BACKGROUND_COLOR);
  ui::RectTransform* rect = image.rectTransform();
  rect->setLocalScale(engine::Vec3(1.0f));
  rect->setPivot({0.5f, 0.5f});
  rect->stretchToParent();
  transparentBlackBG = rect->template handleAs<ui::RectTransform>();
}

template <class Style>
void PopupFrame<Style>::ShowCurrent(std::function<void()> callback) {
  ui::RectTransform* rect = present(popupInstanceRect);
  if (!rect) return;
  if (PopupFrame* p = current()) p->trace("show");
  ui::Tween::move(*rect, toAnchored(desiredPosition), time)
      .setEase(enterEase)
      .setOnComplete([callback = std::move(callback)] {
        if (callback) callback();
      });
  if (!isBackgroundFade) return;
  if (ui::RectTransform* bg = present(transparentBlackBG)) {
    if (auto* image = bg->getComponent<ui::Image>()) {
      ui::Tween::cancelAll(bg->object());
      image->setAlpha(0.0f);
      ui::Tween::alphaAtRate(*image, BACKGROUND_ALPHA, BACKGROUND_FADE_RATE);
    }
  }
}

template <class Style>
void PopupFrame<Style>::HideCurrent(std::function<void()> callback) {
  ui::RectTransform* rect = present(popupInstanceRect);
  if (!rect) return;
  if (PopupFrame* p = current()) p->trace("hide");
  const engine::Handle<ui::RectTransform> hidden = popupInstanceRect;
  hidingPopup = hidden;
  const engine::Handle<ui::RectTransform> bgHandle =
      isBackgroundFade ? transparentBlackBG : engine::Handle<ui::RectTransform>();
  ui::Tween::move(*rect, toAnchored(startPosition), time)
      .setEase(exitEase)
      .setOnComplete([hidden, bgHandle, callback = std::move(callback)] {
        if (ui::RectTransform* r = hidden.get()) r->scene().destroy(r->object());
        if (popupInstanceRect == hidden) popupInstanceRect = {};
        if (hidingPopup == hidden) hidingPopup = {};
        if (ui::RectTransform* bg = bgHandle.get()) bg->scene().destroy(bg->object());
        if (bgHandle.alive() && transparentBlackBG == bgHandle) transparentBlackBG = {};
        if (callback) callback();
      });
  if (ui::RectTransform* bg = present(bgHandle)) {
    if (auto* image = bg->getComponent<ui::Image>()) {
      ui::Tween::cancelAll(bg->object());
      ui::Tween::alpha(*image, 0.0f, BACKGROUND_FADE_OUT_TIME);
    }
  }
}

template <class Style>
bool PopupFrame<Style>::CloseCurrentOnBack() {
  ui::RectTransform* rect = present(popupInstanceRect);
  if (!rect || popupInstanceRect == hidingPopup) return false;
  PopupFrame* p = current();
  if (!p) return false;
  p->OnBackKey();
  return true;
}

template <class Style>
void PopupFrame<Style>::trace(const char* op) const {
  if (!engine::Trace::active()) return;
  const auto& texts = popupTexts();
  engine::Trace::emit("popup", {{"op", op},
                                {"kind", kindName()},
                                {"text", texts.empty() ? std::string() : texts.front()},
                                {"texts", texts}});
}

template <class Style>
template <class Kind, class Fill>
Kind* PopupFrame<Style>::CreateKind(const engine::ObjectTemplate& tpl, ui::RectTransform& canvas,
                                    PopupSlideInDirection direction, bool backgroundFade,
                                    bool inBackground, std::optional<float> height, Fill&& fill) {
  if (!tpl) {
    engine::Log::line("popup template '" + tpl.name + "' has no builder; no popup made");
    return nullptr;
  }
  const engine::Handle<ui::RectTransform> previousPopup = popupInstanceRect;
  const engine::Handle<ui::RectTransform> previousBg = transparentBlackBG;
  engine::SceneObject& obj = CreatePopup(tpl, direction, canvas, FACTORY_TIME, ui::Ease::Linear,
                                         ui::Ease::Linear, backgroundFade, inBackground);
  Kind* kind = obj.getComponent<Kind>();
  if (!kind) {
    engine::Log::line("popup template '" + tpl.name + "' has no " + std::string(Kind::KIND) +
                      " on its root");
    obj.scene().destroyImmediate(obj);
    // Back to what was current; a background whose popup is gone goes too.
    popupInstanceRect = previousPopup;
    ui::RectTransform* bg = transparentBlackBG.get();
    if (bg && (transparentBlackBG != previousBg || !previousPopup.alive()))
      bg->scene().destroyImmediate(bg->object());
    transparentBlackBG = previousPopup.alive() ? previousBg : engine::Handle<ui::RectTransform>();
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
