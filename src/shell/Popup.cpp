#include "shell/Popup.h"

#include "platform/cloud/Json.h"

#include "platform/engine/Scene.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Trace.h"
#include "platform/ui/Image.h"
#include "shell/PopupGreetings.h"
#include "shell/PopupInfoSharedExp.h"
#include "shell/PopupMsgWithButton.h"
#include "shell/PopupOneLine.h"

namespace glimora {
namespace {

engine::StaticsReset resetPopup{"Popup", [] { Popup::ResetStatics(); }};

const ui::Color BACKGROUND_COLOR{0.3f, 0.3f, 0.37f, 0.0f};

// Alive and not on its way out.
template <class T>
T* present(const engine::Handle<T>& h) {
  T* t = h.get();
  return t && !t->destroyRequested() ? t : nullptr;
}

}  // namespace

void Popup::ResetStatics() {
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
}

void Popup::SetStartEndPosition(PopupSlideInDirection popupSlideInDirection,
                                engine::Vec2& startPosition, engine::Vec2& desiredPosition) {
  switch (popupSlideInDirection) {
    case PopupSlideInDirection::Top:
      startPosition = {0.5f, 1.0f};
      desiredPosition = {0.5f, 0.0f};
      break;
    case PopupSlideInDirection::BottomMiddle:
      startPosition = {0.5f, -1.0f};
      desiredPosition = {0.5f, 0.5f};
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

engine::Vec2 Popup::canvasFractionToAnchored(const ui::RectTransform& popup,
                                             const ui::RectTransform& canvas,
                                             engine::Vec2 fraction) {
  engine::Vec2 mid = (popup.anchorMin() + popup.anchorMax()) * 0.5f;
  return (fraction - mid) * canvas.size();
}

engine::Vec2 Popup::toAnchored(engine::Vec2 fraction) {
  ui::RectTransform* rect = popupInstanceRect.get();
  ui::RectTransform* canvas = parentCanvas.get();
  if (!rect || !canvas) return engine::Vec2(0.0f);
  return canvasFractionToAnchored(*rect, *canvas, fraction);
}

Popup* Popup::current() {
  ui::RectTransform* rect = popupInstanceRect.get();
  return rect ? rect->getComponent<Popup>() : nullptr;
}

engine::SceneObject& Popup::CreatePopup(const engine::ObjectTemplate& _popupPrefab,
                                        PopupSlideInDirection _popupSlideInDirection,
                                        ui::RectTransform& _parentCanvas, float _time,
                                        ui::Ease _enterEase, ui::Ease _exitEase,
                                        bool _isBackgroundFade, bool createInBackground) {
  engine::Scene& scene = _parentCanvas.scene();
  // 1. One popup at a time: the old one goes at once, with no slide and no callbacks.
  if (ui::RectTransform* old = popupInstanceRect.get()) scene.destroyImmediate(old->object());
  popupInstanceRect = {};
  if (!_isBackgroundFade) {
    if (ui::RectTransform* bg = transparentBlackBG.get()) scene.destroyImmediate(bg->object());
    transparentBlackBG = {};
  }
  // 2.-4.
  popupPrefab = _popupPrefab;
  parentCanvas = _parentCanvas.handleAs<ui::RectTransform>();
  time = _time;
  enterEase = _enterEase;
  exitEase = _exitEase;
  SetStartEndPosition(_popupSlideInDirection, startPosition, desiredPosition);
  isBackgroundFade = _isBackgroundFade;
  if (isBackgroundFade) CreateTransparentBG();
  // 5. Appended last, so it draws over the background.
  engine::SceneObject& obj = scene.instantiate(_popupPrefab, &_parentCanvas.transform());
  auto* rect = obj.getComponent<ui::RectTransform>();
  if (!rect) rect = &obj.addComponent<ui::RectTransform>();
  popupInstanceRect = rect->handleAs<ui::RectTransform>();
  // 6.
  if (createInBackground) rect->setAsFirstSibling();
  // 7. Off screen until shown.
  rect->setAnchoredPosition(toAnchored(startPosition));
  return obj;
}

void Popup::CreateTransparentBG() {
  if (present(transparentBlackBG)) return;
  ui::RectTransform* canvas = parentCanvas.get();
  if (!canvas) return;
  engine::SceneObject& bg = canvas->scene().createObject("transparent-bg", &canvas->transform());
  auto& image = bg.addComponent<ui::Image>();
  image.setColor(BACKGROUND_COLOR);
  ui::RectTransform* rect = image.rectTransform();
  rect->setLocalScale(engine::Vec3(1.0f));
  rect->setPivot({0.5f, 0.5f});
  rect->stretchToParent();
  transparentBlackBG = rect->handleAs<ui::RectTransform>();
}

void Popup::Show(std::function<void()> callback) {
  ShowCurrent(std::move(callback));
}

void Popup::Hide(std::function<void()> callback) {
  HideCurrent(std::move(callback));
}

void Popup::ShowCurrent(std::function<void()> callback) {
  ui::RectTransform* rect = present(popupInstanceRect);
  if (!rect) return;
  if (Popup* p = current()) p->trace("show");
  ui::Tween::move(*rect, toAnchored(desiredPosition), time)
      .setEase(enterEase)
      .setOnComplete([callback = std::move(callback)] {
        if (callback) callback();
      });
  if (isBackgroundFade) {
    if (ui::RectTransform* bg = present(transparentBlackBG)) {
      if (auto* image = bg->getComponent<ui::Image>()) {
        ui::Tween::cancelAll(bg->object());
        image->setAlpha(0.0f);
        ui::Tween::alphaAtRate(*image, BACKGROUND_ALPHA, BACKGROUND_FADE_RATE);
      }
    }
  }
}

void Popup::HideCurrent(std::function<void()> callback) {
  ui::RectTransform* rect = present(popupInstanceRect);
  if (!rect) return;
  if (Popup* p = current()) p->trace("hide");
  ui::Tween::move(*rect, toAnchored(startPosition), time)
      .setEase(exitEase)
      .setOnComplete([callback = std::move(callback)] {
        if (ui::RectTransform* r = popupInstanceRect.get()) r->scene().destroy(r->object());
        popupInstanceRect = {};
        if (isBackgroundFade) {
          if (ui::RectTransform* bg = transparentBlackBG.get()) bg->scene().destroy(bg->object());
          transparentBlackBG = {};
        }
        if (callback) callback();
      });
  if (isBackgroundFade) {
    if (ui::RectTransform* bg = present(transparentBlackBG)) {
      if (auto* image = bg->getComponent<ui::Image>()) {
        ui::Tween::cancelAll(bg->object());
        ui::Tween::alpha(*image, 0.0f, BACKGROUND_FADE_OUT_TIME);
      }
    }
  }
}

void Popup::destroyAtOnce() {
  if (!destroyRequested()) scene().destroyImmediate(object());
}

void Popup::onDestroyed() {
  if (traced_) trace("destroy");
}

void Popup::trace(const char* op) const {
  if (!engine::Trace::active()) return;
  const auto& texts = popupTexts();
  engine::Trace::emit("popup", {{"op", op},
                                {"kind", kindName()},
                                {"text", texts.empty() ? std::string() : texts.front()},
                                {"texts", texts}});
}

// --- Factories --------------------------------------------------------------------------------

PopupOneLine* Popup::CreateOneLinePopup(const engine::ObjectTemplate& tpl,
                                        ui::RectTransform& canvas, const std::string& oneLineText,
                                        bool showArrow, std::shared_ptr<engine::Sprite> icon,
                                        PopupSlideInDirection direction,
                                        std::function<void()> onTapScreenCallback) {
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
  return CreateKind<PopupGreetings>(
      tpl, canvas, direction, true, false, GREETINGS_HEIGHT, [&](PopupGreetings& p) {
        p.SetPopupUI(greetingTitle, greetingDescription, std::move(sprite), smallText, prizeText,
                     buttonText, noteText, std::move(buttonCallback));
      });
}

}  // namespace glimora
