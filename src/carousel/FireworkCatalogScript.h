// The sky-shot catalogue panel: a family's title, count line, description and (for the free
// single-shot bundle) a note, over a strip of looping preview tiles, one per variety; or the
// fire show's single preview. The content slides in from `startPosition` to `desirePosition`
// while the translucent background fades in; tapping the background asks, over the event bus
// ("remove_firework_catalog"), for the catalogue to be closed, and `Hide` slides the content
// out and deactivates the panel.
//
// The UI controller activates the panel and then calls `updateUi` (a family) or
// `updateUiForFireshow`. `updateUi` takes the three families that have catalogue texts
// (single shot, multi shot, USA); any other family is refused (logged, nothing changed). The
// fire show has a title and a duration line only: the description and the bundle note of a
// family shown before are cleared.
//
// Positions are screen points, converted to anchored positions of the content (centre pivot)
// in `canvas`'s space. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "carousel/FireworkSkyshotType.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/engine/ObjectTemplate.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollSnap.h"
#include "platform/ui/Text.h"
#include "platform/ui/Tween.h"
#include "play/FireworkType.h"

namespace glimora {

class FireworkCatalogScript : public engine::Component {
 public:
  static constexpr const char* REMOVE_EVENT = "remove_firework_catalog";
  static constexpr const char* FIRE_SHOW_TITLE = "Zenvara Fireworks";
  static constexpr const char* FIRE_SHOW_COUNT = "Duration: 5 min";
  static constexpr const char* COUNT_SUFFIX = " Varieties";
  static constexpr float BACKGROUND_ALPHA = 0.7f;
  static constexpr float BACKGROUND_FADE_RATE = 1.0f;  // alpha units per second
  static constexpr float BACKGROUND_FADE_OUT_TIME = 0.7f;

  engine::Handle<ui::Text> textTitle;
  engine::Handle<ui::Text> textCount;
  engine::Handle<ui::Text> textDescription;
  engine::Handle<ui::Text> textPurchased;  // inside a container that is its parent
  engine::Handle<ui::Image> imageTransBg;
  engine::Handle<ui::ScrollSnap> horizontalScrollSnap;
  engine::Handle<engine::SceneObject> contentParent;
  engine::ObjectTemplate fireworkVideoObjPrefab;
  engine::Handle<engine::SceneObject> fireworkShowVideo;
  engine::Vec2 startPosition{0.0f};
  engine::Vec2 desirePosition{0.0f};
  engine::Handle<ui::RectTransform> canvas;
  float time = 0.5f;
  ui::Ease enterEase = ui::Ease::InOutExpo;
  ui::Ease exitEase = ui::Ease::InOutExpo;
  engine::Handle<ui::RectTransform> thisRect;
  glimora::FireworkType currentFireWorkType = glimora::FireworkType::SingleShotSkyRocket;
  bool fireshowMode = false;

  void updateUi(glimora::FireworkType selectedFireWorkType);
  void updateUiForFireshow();
  void Show();
  void Hide();
  void OnFireworkBgClicked();
  void FillUpScrollView(const std::vector<FireworkSkyshotType>& items);
  void RemoveAllChildrenFromScroll();

  // The tiles in the strip, in order.
  std::vector<engine::SceneObject*> tiles() const;

 protected:
  void onEnabled() override;
  void onFirstRun() override;

 private:
  // The anchored position of the content (centre pivot) for a screen point.
  engine::Vec2 anchoredFor(engine::Vec2 screenPoint) const;
  engine::SceneObject* stripContent() const;

  ui::TweenHandle move_;
  ui::TweenHandle fade_;
};

}  // namespace glimora
