/*
 * Fills a panel with texts and preview tiles and animates it in and out. Both update methods
 * rewrite the texts and clear the strip, so either may follow the other without a reset; a
 * family's items then become tiles through FillUpScrollView. Show and Hide share one tween handle
 * for the slide and one for the background fade, cancelling the old tween before starting its
 * successor. Sliding depends on thisRect, which onFirstRun resolves from contentParent, while the
 * text updates do not.
 */
#include "carousel/FireworkCatalogScript.h"

#include <string>

#include "carousel/FireworkVideoScript.h"
#include "carousel/TextResources.h"
#include "platform/engine/EventBus.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Transform.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/ScrollRect.h"

namespace glimora {
namespace {

void setText(const engine::Handle<ui::Text>& label, const std::string& text) {
  if (ui::Text* t = label.get()) t->setText(text);
}

// The container the note sits in (the label's parent), or the label's own object.
engine::SceneObject* noteContainer(const engine::Handle<ui::Text>& label) {
  ui::Text* t = label.get();
  if (!t) return nullptr;
  engine::Transform* parent = t->transform().parent();
  return parent ? &parent->object() : &t->object();
}

}  // namespace

void FireworkCatalogScript::updateUi(glimora::FireworkType selectedFireWorkType) {
  const auto& titles = TextResources::CatalogTitle();
  auto title = titles.find(selectedFireWorkType);
  // Checked before any member or label is touched, so a refused family leaves the panel as it was.
  if (title == titles.end()) {
    engine::Log::line("FireworkCatalogScript: no catalogue for the family " +
                      toString(selectedFireWorkType));
    return;
  }
  fireshowMode = false;
  if (engine::SceneObject* show = fireworkShowVideo.get()) show->setActive(false);
  currentFireWorkType = selectedFireWorkType;

  setText(textTitle, title->second);
  // The at call throws for a missing key, so CatalogSubText must cover every family that
  // CatalogTitle has.
  setText(textDescription, TextResources::CatalogSubText().at(selectedFireWorkType));
  const auto& notes = TextResources::PurchasedText();
  auto note = notes.find(selectedFireWorkType);
  if (engine::SceneObject* container = noteContainer(textPurchased)) {
    // The whole container is switched, not just the label, so a family without a note shows no
    // empty frame.
    container->setActive(note != notes.end());
    if (note != notes.end()) setText(textPurchased, note->second);
  }

  const std::vector<FireworkSkyshotType> items =
      FireworkSkyshotType::GetAllRocketOfType(selectedFireWorkType);
  setText(textCount, std::to_string(items.size()) + COUNT_SUFFIX);
  FillUpScrollView(items);
}

// Leaves currentFireWorkType at the last family, so that field describes the panel only while
// fireshowMode is false.
void FireworkCatalogScript::updateUiForFireshow() {
  fireshowMode = true;
  if (engine::SceneObject* show = fireworkShowVideo.get()) show->setActive(true);
  setText(textTitle, FIRE_SHOW_TITLE);
  setText(textCount, FIRE_SHOW_COUNT);
  // The family shown before leaves neither its line nor its bundle note under the fire show.
  setText(textDescription, "");
  if (engine::SceneObject* container = noteContainer(textPurchased)) container->setActive(false);
  RemoveAllChildrenFromScroll();
}

engine::SceneObject* FireworkCatalogScript::stripContent() const {
  ui::ScrollSnap* snap = horizontalScrollSnap.get();
  if (!snap || !snap->scrollRect()) return nullptr;
  ui::RectTransform* content = snap->scrollRect()->content();
  return content ? &content->object() : nullptr;
}

std::vector<engine::SceneObject*> FireworkCatalogScript::tiles() const {
  std::vector<engine::SceneObject*> out;
  if (engine::SceneObject* content = stripContent()) {
    engine::Transform& t = content->transform();
    for (int i = 0; i < t.childCount(); ++i)
      out.push_back(&t.child(i)->object());
  }
  return out;
}

void FireworkCatalogScript::FillUpScrollView(const std::vector<FireworkSkyshotType>& items) {
  // Clearing comes before the template check, so a missing template leaves an empty strip rather
  // than the previous family's tiles.
  RemoveAllChildrenFromScroll();
  engine::SceneObject* content = stripContent();
  if (!content) {
    engine::Log::line("FireworkCatalogScript: the catalogue has no strip to fill");
    return;
  }
  if (!fireworkVideoObjPrefab.build) {
    engine::Log::line("FireworkCatalogScript: the catalogue has no preview tile template");
    return;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    engine::SceneObject& tile = scene().instantiate(fireworkVideoObjPrefab, &content->transform());
    // Each tile receives its video path together with its zero-based position in the strip.
    if (auto* video = tile.getComponentInChildren<FireworkVideoScript>(true))
      video->UpdateUi(items[i].VideoPath, static_cast<int>(i));
  }
  // The first tile in the centre, at once.
  if (auto* layout = content->getComponent<ui::LayoutGroup>()) layout->apply();
  if (!items.empty()) {
    ui::ScrollSnap::MoveRequest first;
    first.jump = true;
    // The handle is used unchecked because stripContent found the content through this same scroll
    // snap.
    if (auto status = horizontalScrollSnap->moveTo(first); !status.isOk())
      engine::Log::line("FireworkCatalogScript: " + status.message());
  }
}

void FireworkCatalogScript::RemoveAllChildrenFromScroll() {
  // A copied list is walked because detaching a tile changes the children of the strip.
  std::vector<engine::SceneObject*> old = tiles();
  if (old.empty()) return;
  for (engine::SceneObject* tile : old) {
    // Out of the strip at once, so the strip's layout and lookups see only the new tiles; the
    // objects themselves go at the end of the frame.
    tile->transform().setParent(nullptr, false);
    tile->setActive(false);
    scene().destroy(*tile);
  }
}

engine::Vec2 FireworkCatalogScript::anchoredFor(engine::Vec2 screenPoint) const {
  ui::RectTransform* rect = thisRect.get();
  if (!rect) return screenPoint;
  // If the point cannot be converted, the current position is returned, so a slide to it goes
  // nowhere.
  return rect->screenPointToAnchoredPosition(screenPoint).value_or(rect->anchoredPosition());
}

void FireworkCatalogScript::onFirstRun() {
  if (engine::SceneObject* content = contentParent.get()) {
    if (auto* rect = content->getComponent<ui::RectTransform>())
      thisRect = rect->handleAs<ui::RectTransform>();
  }
  ui::RectTransform* rect = thisRect.get();
  if (!rect) {
    engine::Log::line("FireworkCatalogScript: the catalogue has no content to slide");
    return;
  }
  // The pivot is set before the position because anchored positions are measured to the pivot. The
  // content then waits at startPosition for Show to move it.
  rect->setPivot({0.5f, 0.5f});
  rect->setAnchoredPosition(anchoredFor(startPosition));
  Show();
}

void FireworkCatalogScript::onEnabled() {
  // Does nothing while thisRect is unset; onFirstRun sets it and starts that first slide itself.
  // Later activations replay the entrance from here, starting wherever the content was left.
  if (thisRect.get()) Show();
}

void FireworkCatalogScript::Show() {
  ui::RectTransform* rect = thisRect.get();
  if (!rect) return;
  // An exit slide still running would compete for the same rectangle and, on finishing, deactivate
  // the panel just shown.
  move_.cancel();
  move_ = ui::Tween::move(*rect, anchoredFor(desirePosition), time);
  move_.setEase(enterEase);
  if (ui::Image* bg = imageTransBg.get()) {
    fade_.cancel();
    ui::Color c = bg->color();
    // The fade restarts from fully transparent; reaching 0.7 at 1 alpha unit per second takes 0.7
    // seconds, whatever the slide's duration.
    c.a = 0.0f;
    bg->setColor(c);
    fade_ = ui::Tween::alphaAtRate(*bg, BACKGROUND_ALPHA, BACKGROUND_FADE_RATE);
  }
}

void FireworkCatalogScript::Hide() {
  ui::RectTransform* rect = thisRect.get();
  // With no content there is no slide whose completion could deactivate the panel, so that happens
  // at once.
  if (!rect) {
    object().setActive(false);
    return;
  }
  move_.cancel();
  move_ = ui::Tween::move(*rect, anchoredFor(startPosition), time);
  // The callback holds a handle instead of a raw pointer, since the component may be gone when the
  // slide ends. Deactivation waits for the slide, not for the background fade, which has its own
  // duration.
  move_.setEase(exitEase).setOnComplete([self = handleAs<FireworkCatalogScript>()] {
    if (FireworkCatalogScript* s = self.get()) s->object().setActive(false);
  });
  if (ui::Image* bg = imageTransBg.get()) {
    fade_.cancel();
    fade_ = ui::Tween::alpha(*bg, 0.0f, BACKGROUND_FADE_OUT_TIME);
  }
}

void FireworkCatalogScript::OnFireworkBgClicked() {
  // Only publishes the request; the panel stays open until something calls Hide or deactivates it.
  engine::EventBus::publish(REMOVE_EVENT, std::string());
}

}  // namespace glimora
