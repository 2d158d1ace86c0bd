#include "dussehra/Popup_Dussehra.h"

#include "platform/cloud/Json.h"

#include "dussehra/PopupBonus_Dussehra.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Trace.h"
#include "platform/ui/Image.h"
#include "shell/Popup.h"

namespace glimora {
namespace {

engine::StaticsReset resetPopupDussehra{"Popup_Dussehra", [] { Popup_Dussehra::ResetStatics(); }};

const ui::Color BACKGROUND_COLOR{0.0f, 0.0f, 0.0f, 0.0f};

template <class T>
T* present(const engine::Handle<T>& h) {
  T* t = h.get();
  return t && !t->destroyRequested() ? t : nullptr;
}

}  // namespace

void Popup_Dussehra::ResetStatics() {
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

void Popup_Dussehra::SetStartEndPosition(PopupSlideInDirection popupSlideInDirection,
                                         engine::Vec2& startPosition,
                                         engine::Vec2& desiredPosition) {
  switch (popupSlideInDirection) {
    case PopupSlideInDirection::Top:
      startPosition = {0.5f, 1.0f};
      desiredPosition = {0.5f, 0.0f};
      break;
    case PopupSlideInDirection::BottomMiddle:
      startPosition = {0.5f, -1.0f};
      desiredPosition = {0.5f, 0.25f};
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

engine::Vec2 Popup_Dussehra::toAnchored(engine::Vec2 fraction) {
  ui::RectTransform* rect = popupInstanceRect.get();
  ui::RectTransform* canvas = parentCanvas.get();
  if (!rect || !canvas) return engine::Vec2(0.0f);
  return Popup::canvasFractionToAnchored(*rect, *canvas, fraction);
}

Popup_Dussehra* Popup_Dussehra::current() {
  ui::RectTransform* rect = popupInstanceRect.get();
  return rect ? rect->getComponent<Popup_Dussehra>() : nullptr;
}

engine::SceneObject& Popup_Dussehra::CreatePopup(const engine::ObjectTemplate& _popupPrefab,
                                                 PopupSlideInDirection _popupSlideInDirection,
                                                 ui::RectTransform& _parentCanvas, float _time,
                                                 ui::Ease _enterEase, ui::Ease _exitEase,
                                                 bool _isBackgroundFade, bool createInBackground) {
  engine::Scene& scene = _parentCanvas.scene();
  // An earlier popup stays where it is; the new one takes over as the current popup.
  popupPrefab = _popupPrefab;
  parentCanvas = _parentCanvas.handleAs<ui::RectTransform>();
  time = _time;
  enterEase = _enterEase;
  exitEase = _exitEase;
  SetStartEndPosition(_popupSlideInDirection, startPosition, desiredPosition);
  isBackgroundFade = _isBackgroundFade;
  if (isBackgroundFade) CreateTransparentBG();
  engine::SceneObject& obj = scene.instantiate(_popupPrefab, &_parentCanvas.transform());
  auto* rect = obj.getComponent<ui::RectTransform>();
  if (!rect) rect = &obj.addComponent<ui::RectTransform>();
  popupInstanceRect = rect->handleAs<ui::RectTransform>();
  if (createInBackground) rect->setAsFirstSibling();
  rect->setAnchoredPosition(toAnchored(startPosition));
  return obj;
}

void Popup_Dussehra::CreateTransparentBG() {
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

void Popup_Dussehra::Show(std::function<void()> callback) {
  ui::RectTransform* rect = present(popupInstanceRect);
  if (!rect) return;
  if (Popup_Dussehra* p = current()) p->trace("show");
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

void Popup_Dussehra::Hide(std::function<void()> callback) {
  ui::RectTransform* rect = present(popupInstanceRect);
  if (!rect) return;
  if (Popup_Dussehra* p = current()) p->trace("hide");
  // What is hidden is the popup current now (and its background); a popup created during
  // the slide-out is left alone.
  const engine::Handle<ui::RectTransform> hidden = popupInstanceRect;
  const bool fade = isBackgroundFade;
  const engine::Handle<ui::RectTransform> bgHandle =
      fade ? transparentBlackBG : engine::Handle<ui::RectTransform>();
  ui::Tween::move(*rect, toAnchored(startPosition), time)
      .setEase(exitEase)
      .setOnComplete([hidden, bgHandle, callback = std::move(callback)] {
        if (ui::RectTransform* r = hidden.get()) r->scene().destroy(r->object());
        if (popupInstanceRect == hidden) popupInstanceRect = {};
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

void Popup_Dussehra::onDestroyed() {
  if (traced_) trace("destroy");
}

void Popup_Dussehra::trace(const char* op) const {
  if (!engine::Trace::active()) return;
  const auto& texts = popupTexts();
  engine::Trace::emit("popup", {{"op", op},
                                {"kind", kindName()},
                                {"text", texts.empty() ? std::string() : texts.front()},
                                {"texts", texts}});
}

PopupBonus_Dussehra* Popup_Dussehra::CreateBonusPopup(
    const engine::ObjectTemplate& tpl, ui::RectTransform& canvas, const std::string& bonusTitle,
    const std::string& bonusDescription, std::shared_ptr<engine::Sprite> sprite,
    const std::string& prizeAmountText, const std::string& raiseAmountText,
    const std::string& noteText, PopupSlideInDirection direction,
    std::function<void()> claimButtonCallback, std::function<void()> raiseButtonCallback) {
  if (!tpl) {
    engine::Log::line("popup template '" + tpl.name + "' has no builder; no popup made");
    return nullptr;
  }
  // A template that cannot make this popup leaves the earlier one current, as it was.
  const engine::Handle<ui::RectTransform> previousPopup = popupInstanceRect;
  const engine::Handle<ui::RectTransform> previousBg = transparentBlackBG;
  engine::SceneObject& obj = CreatePopup(tpl, direction, canvas, FACTORY_TIME, ui::Ease::Linear,
                                         ui::Ease::Linear, true, false);
  auto* popup = obj.getComponent<PopupBonus_Dussehra>();
  if (!popup) {
    engine::Log::line("popup template '" + tpl.name + "' has no " +
                      std::string(PopupBonus_Dussehra::KIND) + " on its root");
    obj.scene().destroyImmediate(obj);
    popupInstanceRect = previousPopup;
    if (ui::RectTransform* bg = transparentBlackBG.get())
      bg->scene().destroyImmediate(bg->object());
    transparentBlackBG = previousBg;
    return nullptr;
  }
  if (auto* rect = popupInstanceRect.get()) {
    rect->setSizeWithCurrentAnchors(ui::Axis::Vertical, BONUS_HEIGHT);
  }
  popup->SetPopupUI(bonusTitle, bonusDescription, std::move(sprite), prizeAmountText,
                    raiseAmountText, noteText, std::move(claimButtonCallback),
                    std::move(raiseButtonCallback));
  popup->traced_ = true;
  popup->trace("create");
  return popup;
}

}  // namespace glimora
