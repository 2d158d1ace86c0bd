/*
 * Ties a canvas to its scene's interface system and works out how canvas units map to screen
 * pixels. Creation gives the object a RectTransform, marks it as driven by this canvas and
 * registers with UiSystem; destruction undoes the mark and the registration. scaleFactor() reads
 * the screen size on each call and rootLayout() builds on it, so a change of screen size shows at
 * the next call.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Device.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UiSystem.h"

namespace glimora::ui {

void Canvas::onCreated() {
  rect_ = getComponent<RectTransform>();
  if (!rect_) rect_ = &object().addComponent<RectTransform>();
  rect_->drivingCanvas_ = this;
  rect_->sync();
  UiSystem& ui = UiSystem::of(scene());
  ui.addCanvas(*this);
  ui.ensureEventSystem();
}

void Canvas::onDestroyed() {
  if (rect_ && rect_->drivingCanvas_ == this) rect_->drivingCanvas_ = nullptr;
  if (auto* ui = UiSystem::find(scene())) ui->removeCanvas(*this);
}

void Canvas::setReferenceResolution(Vec2 reference, float match) {
  // Written as negated comparisons so that NaN, which fails every comparison, is refused too.
  if (!(reference.x > 0.0f) || !(reference.y > 0.0f) || !std::isfinite(reference.x) ||
      !std::isfinite(reference.y)) {
    engine::Log::line("Canvas '" + name() +
                      "': a reference resolution needs a positive width and height; ignored");
    return;
  }
  reference_ = reference;
  match_ = std::isfinite(match) ? std::clamp(match, 0.0f, 1.0f) : 0.0f;
  if (rect_) rect_->sync();
}

float Canvas::scaleFactor() const {
  if (!reference_) return 1.0f;
  float w = static_cast<float>(engine::Screen::width());
  float h = static_cast<float>(engine::Screen::height());
  // Blending logarithms makes doubling and halving cancel out. A 2000 x 500 screen with a 1000 x
  // 500 reference gives lw = 1 and lh = 0; match 0.5 then yields 2^0.5, about 1.41.
  float lw = std::log2(w / reference_->x);
  float lh = std::log2(h / reference_->y);
  return std::exp2(lw + (lh - lw) * match_);
}

Vec2 Canvas::size() const {
  return rootLayout().size;
}

RectTransform::Layout Canvas::rootLayout() const {
  float s = scaleFactor();
  Vec2 screen(static_cast<float>(engine::Screen::width()),
              static_cast<float>(engine::Screen::height()));
  Vec2 pivot = rect_ ? rect_->pivot() : Vec2(0.5f);
  RectTransform::Layout l;
  l.size = screen / s;
  l.pivot = pivot;
  // The canvas's local origin is its pivot, so the translation puts it at that fraction of the
  // screen: pivot 0.5 on 1920 x 1080 lands on (960, 540).
  l.toScreen = Affine2{s, 0.0f, 0.0f, s, pivot.x * screen.x, pivot.y * screen.y};
  return l;
}

std::vector<Canvas*> Canvas::inDrawOrder(engine::Scene& scene) {
  std::vector<Canvas*> out;
  UiSystem* ui = UiSystem::find(scene);
  if (!ui) return out;
  for (Canvas* c : ui->canvases()) {
    // A canvas under another interface element draws as part of it.
    if (c->isActiveAndEnabled() && !c->transform().parent()) out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) {
    if (a->sortingOrder() != b->sortingOrder()) return a->sortingOrder() < b->sortingOrder();
    return a->transform().siblingIndex() < b->transform().siblingIndex();
  });
  return out;
}

}  // namespace glimora::ui
