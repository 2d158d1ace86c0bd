/*
 * Finds or makes the interface system of a scene, runs its frame work and answers ray casts over
 * the element tree. Components register in lists of handles, and two frame hooks then drive them:
 * one passes pointer events to the event system, the other advances tweens, scroll views, snap
 * controls and pagers and ends with layout. Layout and ray cast are recursive walks from each
 * canvas root that hand the parent's layout down to the children. The ray cast derives layouts as
 * it descends and runs no layout groups, so it sees whatever those last set.
 */
#include "platform/ui/UiSystem.h"

#include <algorithm>
#include <map>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Trace.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/LayoutGroup.h"
#include "platform/ui/PagedScroller.h"
#include "platform/ui/RectMask2D.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/ScrollSnap.h"
#include "platform/ui/UiRaycaster.h"

namespace glimora::ui {
namespace {

// Holds weak pointers, so an entry here does not keep a system alive after its scene has dropped
// the hooks.
std::map<engine::Scene*, std::weak_ptr<UiSystem>>& registry() {
  static std::map<engine::Scene*, std::weak_ptr<UiSystem>> r;
  return r;
}

// Activity changes of interface objects are part of the trace.
void traceActivity(engine::SceneObject& obj) {
  // Whether tracing is on is tested first, so the component lookup and the path are skipped when
  // nobody records.
  if (!engine::Trace::active() || obj.name().empty()) return;
  if (!obj.getComponent<RectTransform>()) return;
  engine::Trace::emit("ui", {{"op", "active"}, {"path", obj.path()}, {"value", obj.activeSelf()}});
}

template <class T>
void addTo(std::vector<engine::Handle<T>>& list, T& c) {
  list.push_back(c.template handleAs<T>());
}

template <class T>
void removeFrom(std::vector<engine::Handle<T>>& list, T& c) {
  // Also sweeps out handles whose component is already gone, so dead entries do not pile up.
  std::erase_if(list, [&c](const engine::Handle<T>& h) { return !h || h.get() == &c; });
}

// Copies out the components that still exist, in registration order. One that is added during a
// walk over the result is first seen by the next call.
template <class T>
std::vector<T*> live(const std::vector<engine::Handle<T>>& list) {
  std::vector<T*> out;
  out.reserve(list.size());
  for (const auto& h : list) {
    if (T* c = h.get()) out.push_back(c);
  }
  return out;
}

// Takes the point into the element's own space, where the pivot is the origin: a 200 by 100
// element with pivot (0.5, 0.5) covers x from -100 and y from -50. A transform without an inverse,
// such as a scale of zero, holds no point.
bool holds(const RectTransform::Layout& l, Vec2 p) {
  auto inv = l.toScreen.inverse();
  if (!inv) return false;
  Vec2 local = inv->apply(p);
  Rect r{-l.pivot.x * l.size.x, -l.pivot.y * l.size.y, l.size.x, l.size.y};
  return r.contains(local);
}

// Topmost first: the children, last to first, then the element itself.
bool castInto(RectTransform& rt, const RectTransform::Layout& parent, Vec2 p,
              std::vector<RaycastHit>* all, RaycastHit& top) {
  const RectTransform::Layout l = rt.layoutIn(parent);
  // A point outside an active mask rules out the element and its whole subtree, so no descendant
  // is visited.
  if (RectMask2D* m = rt.mask(); m && m->isActiveAndEnabled() && !holds(l, p)) return false;
  const auto& children = rt.transform().children();
  for (std::size_t i = children.size(); i-- > 0;) {
    engine::SceneObject& child = children[i]->object();
    if (!child.activeInHierarchy()) continue;
    // A child without a RectTransform ends the walk on that branch; elements deeper below it are
    // not reached.
    auto* crt = child.getComponent<RectTransform>();
    if (crt && castInto(*crt, l, p, all, top) && !all) return true;
  }
  // Tested after the children, because the element is drawn beneath them. With a list to fill, the
  // function returns false even on a hit, which keeps the callers' walks going.
  Graphic* g = rt.graphic();
  if (g && g->raycastTarget() && g->isActiveAndEnabled() && holds(l, p)) {
    RaycastHit hit{g, &rt.object()};
    if (!all) {
      top = hit;
      return true;
    }
    all->push_back(hit);
  }
  return false;
}

void layoutInto(RectTransform& rt, const RectTransform::Layout& parent) {
  // The group runs before any child is laid out, so what it sets on the children counts in this
  // same pass.
  if (LayoutGroup* g = rt.layoutGroup()) g->apply();
  const RectTransform::Layout l = rt.applyLayout(parent);
  for (engine::Transform* c : rt.transform().children()) {
    engine::SceneObject& child = c->object();
    if (!child.activeInHierarchy()) continue;
    if (auto* crt = child.getComponent<RectTransform>()) layoutInto(*crt, l);
  }
}

}  // namespace

UiSystem& UiSystem::of(engine::Scene& scene) {
  // A function-local static: connected once, on the first call for any scene, however many scenes
  // follow.
  static engine::Connection activity =
      engine::SceneObject::ActiveSelfChanged.connect(traceActivity);
  auto& r = registry();
  // An entry whose system has died counts as missing and is overwritten below, which covers a new
  // scene at an old address.
  if (auto it = r.find(&scene); it != r.end()) {
    if (auto sp = it->second.lock()) return *sp;
  }
  auto sp = std::make_shared<UiSystem>(scene);
  r[&scene] = sp;
  // The scene owns the hooks and the hooks own the system, so it lives exactly as long.
  scene.addFrameHook(engine::FrameStage::Input, [sp](double) { sp->input(); });
  scene.addFrameHook(engine::FrameStage::Systems, [sp](double dt) { sp->systems(dt); });
  return *sp;
}

UiSystem* UiSystem::find(engine::Scene& scene) {
  auto& r = registry();
  auto it = r.find(&scene);
  if (it == r.end()) return nullptr;
  return it->second.lock().get();
}

UiSystem::UiSystem(engine::Scene& scene) : scene_(scene) {}

UiSystem::~UiSystem() {
  auto& r = registry();
  // The entry for this system has already expired when its destructor runs. A live entry belongs
  // to another system under the same scene pointer and must stay.
  if (auto it = r.find(&scene_); it != r.end() && it->second.expired()) r.erase(it);
}

void UiSystem::addCanvas(Canvas& c) {
  addTo(canvases_, c);
}
void UiSystem::removeCanvas(Canvas& c) {
  removeFrom(canvases_, c);
}
std::vector<Canvas*> UiSystem::canvases() const {
  return live(canvases_);
}
void UiSystem::addScrollRect(ScrollRect& s) {
  addTo(scrollRects_, s);
}
void UiSystem::removeScrollRect(ScrollRect& s) {
  removeFrom(scrollRects_, s);
}
void UiSystem::addScrollSnap(ScrollSnap& s) {
  addTo(snaps_, s);
}
void UiSystem::removeScrollSnap(ScrollSnap& s) {
  removeFrom(snaps_, s);
}
void UiSystem::addPager(PagedScroller& p) {
  addTo(pagers_, p);
}
void UiSystem::removePager(PagedScroller& p) {
  removeFrom(pagers_, p);
}

bool UiSystem::claimEventSystem(EventSystem& es) {
  EventSystem* now = eventSystem_.get();
  // A holder that is already due for destruction does not block its successor, and the current
  // holder may claim again.
  if (now && now != &es && !now->destroyRequested()) return false;
  eventSystem_ = es.handleAs<EventSystem>();
  return true;
}

void UiSystem::releaseEventSystem(EventSystem& es) {
  // A late release from a former holder leaves its successor in place.
  if (eventSystem_.get() == &es) eventSystem_ = {};
}

void UiSystem::ensureEventSystem() {
  EventSystem* es = eventSystem_.get();
  if ((es && !es->destroyRequested()) || makingEventSystem_) return;
  // Stops a nested call, made while the component is being added, from creating a second object.
  makingEventSystem_ = true;
  scene_.createObject("EventSystem").addComponent<EventSystem>();
  makingEventSystem_ = false;
}

void UiSystem::input() {
  if (EventSystem* es = eventSystem_.get()) es->process();
}

void UiSystem::systems(double dt) {
  advanceTweens();
  for (ScrollRect* s : live(scrollRects_)) {
    // Tested just before each update, so a component switched off by an earlier one in this frame
    // is skipped.
    if (s->isActiveAndEnabled()) s->lateUpdate(dt);
  }
  for (ScrollSnap* s : live(snaps_)) {
    if (s->isActiveAndEnabled()) s->lateUpdate(dt);
  }
  for (PagedScroller* p : live(pagers_)) {
    if (p->isActiveAndEnabled()) p->lateUpdate(dt);
  }
  layout();
}

void UiSystem::layout() {
  for (Canvas* c : Canvas::inDrawOrder(scene_)) {
    if (RectTransform* rt = c->rectTransform()) layoutInto(*rt, RectTransform::screenLayout());
  }
}

// --- Ray cast ---------------------------------------------------------------------------------

std::optional<RaycastHit> UiRaycaster::raycast(engine::Scene& scene, Vec2 p) {
  auto canvases = Canvas::inDrawOrder(scene);
  // Draw order puts the topmost canvas last, hence the walk from the back. The first canvas with a
  // hit settles the answer.
  for (std::size_t i = canvases.size(); i-- > 0;) {
    RectTransform* rt = canvases[i]->rectTransform();
    RaycastHit top;
    if (rt && castInto(*rt, RectTransform::screenLayout(), p, nullptr, top)) return top;
  }
  return std::nullopt;
}

std::vector<RaycastHit> UiRaycaster::raycastAll(engine::Scene& scene, Vec2 p) {
  std::vector<RaycastHit> out;
  auto canvases = Canvas::inDrawOrder(scene);
  for (std::size_t i = canvases.size(); i-- > 0;) {
    RectTransform* rt = canvases[i]->rectTransform();
    RaycastHit unused;
    // Passing the list makes each cast run to its end, so lower canvases add their hits after the
    // upper ones.
    if (rt) castInto(*rt, RectTransform::screenLayout(), p, &out, unused);
  }
  return out;
}

}  // namespace glimora::ui
