/*
 * Keeps one Pointer per finger and turns its touch phases into handler calls. process() walks the
 * frame's touches: began() fixes the press and drag targets, and moved() and ended() then act on
 * those stored targets, so a finger that slides elsewhere still reports to the objects it started
 * on. Targets are held as handles and looked up again after handlers have run, because a handler
 * may remove the object. Switching the component off goes through releaseAll(), which closes the
 * touches in progress.
 */
#include "platform/ui/EventSystem.h"

#include <glm/geometric.hpp>

#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/ui/UiRaycaster.h"
#include "platform/ui/UiSystem.h"

namespace glimora::ui {
namespace {

// Runs `fn` on every enabled handler of type H on exactly this object (not its parents).
template <class H, class Fn>
void executeOn(engine::SceneObject* obj, Fn&& fn) {
  if (!obj || !obj->activeInHierarchy()) return;
  auto components = obj->components();  // a handler may add or remove components
  for (auto& c : components) {
    // Checked for each component in turn, so one that an earlier handler of this loop disabled is
    // skipped.
    if (!c->isActiveAndEnabled()) continue;
    if (auto* h = dynamic_cast<H*>(c.get())) fn(*h);
  }
}

engine::Handle<engine::SceneObject> handleOf(engine::SceneObject* obj) {
  return obj ? obj->handle() : engine::Handle<engine::SceneObject>();
}

}  // namespace

EventSystem* EventSystem::current() {
  engine::Scene* s = engine::Scene::current();
  return s ? of(*s) : nullptr;
}

EventSystem* EventSystem::of(engine::Scene& scene) {
  UiSystem* ui = UiSystem::find(scene);
  return ui ? ui->eventSystem() : nullptr;
}

bool EventSystem::isPointerOverGameObject(int fingerId) {
  EventSystem* es = current();
  return es && es->pointerOverGameObject(fingerId);
}

bool EventSystem::pointerOverGameObject(int fingerId) const {
  if (!inputOn()) return false;
  for (const engine::Touch& t : engine::Input::touches()) {
    if (fingerId >= 0 && t.fingerId != fingerId) continue;
    // The stored finger decides before the ray cast below, which would miss an element that has
    // since gone or that the finger has left.
    if (interfaceTouches_.count(t.fingerId)) return true;
    // A touch this system has not processed yet (its frame's input stage has not run).
    if (UiRaycaster::raycast(scene(), t.position)) return true;
  }
  return false;
}

void EventSystem::setSelectedObject(engine::SceneObject* object) {
  selected_ = handleOf(object);
}

void EventSystem::onCreated() {
  if (!UiSystem::of(scene()).claimEventSystem(*this)) {
    engine::Log::line("EventSystem on '" + name() +
                      "': the scene already has an input system; this one stays idle");
  }
}

void EventSystem::onDisabled() {
  // Drops the pointers as well, so a touch still down when input comes back on is ignored until
  // its finger begins anew.
  releaseAll();
}

void EventSystem::onDestroyed() {
  if (auto* ui = UiSystem::find(scene())) ui->releaseEventSystem(*this);
}

void EventSystem::process() {
  // Touches that ended last frame have had their frame: they no longer belong to anything.
  for (int finger : endedTouches_)
    interfaceTouches_.erase(finger);
  endedTouches_.clear();
  if (!inputOn()) return;
  for (const engine::Touch& t : engine::Input::touches()) {
    switch (t.phase) {
      case engine::TouchPhase::Began: {
        auto old = pointers_.find(t.fingerId);
        if (old != pointers_.end()) ended(old->second);  // a lost end: close it first
        Pointer& p = pointers_[t.fingerId];
        p = Pointer{};
        p.data.fingerId = t.fingerId;
        p.data.position = t.position;
        p.data.pressPosition = t.position;
        began(p);
        break;
      }
      case engine::TouchPhase::Moved:
      case engine::TouchPhase::Stationary: {
        auto it = pointers_.find(t.fingerId);
        // No entry means the touch began while input was off or was already released; its later
        // phases are ignored.
        if (it == pointers_.end()) break;
        // Taken before the position is overwritten: from x = 100 to x = 106 gives a delta of 6.
        it->second.data.delta = t.position - it->second.data.position;
        it->second.data.position = t.position;
        if (t.phase == engine::TouchPhase::Moved) moved(it->second);
        break;
      }
      case engine::TouchPhase::Ended:
      case engine::TouchPhase::Canceled: {
        // Only marked here; process() drops the finger from interfaceTouches_ at its next run, so
        // queries later in this frame still see it.
        endedTouches_.insert(t.fingerId);
        auto it = pointers_.find(t.fingerId);
        if (it == pointers_.end()) break;
        it->second.data.delta = t.position - it->second.data.position;
        it->second.data.position = t.position;
        // Moved out and erased before the handlers run, so a handler that switches input off
        // cannot have releaseAll() release this touch a second time.
        Pointer p = std::move(it->second);
        pointers_.erase(it);
        ended(p);
        break;
      }
    }
    if (!inputOn()) return;  // a handler switched input off (and released everything)
  }
}

void EventSystem::began(Pointer& p) {
  auto hit = UiRaycaster::raycast(scene(), p.data.position);
  engine::SceneObject* over = hit ? hit->object : nullptr;
  p.data.pressedOn = handleOf(over);
  p.eligibleForClick = true;
  if (over) {
    interfaceTouches_.insert(p.data.fingerId);
  } else {
    interfaceTouches_.erase(p.data.fingerId);
  }

  // Pressing something other than the selection (or nothing) clears it.
  auto [selectableObj, selectable] = findHandler<SelectableTag>(over);
  // Only clears, and does so before onPointerDown runs, so a selection made by that handler
  // stands. With nothing hit, selectableObj is null and any selection goes.
  if (selectableObj != selected_.get()) selected_ = {};

  auto [downObj, down] = findHandler<PointerDownHandler>(over);
  auto [dragObj, drag] = findHandler<DragHandler>(over);
  p.dragTarget = handleOf(dragObj);
  if (down) {
    p.pressTarget = handleOf(downObj);
    executeOn<PointerDownHandler>(downObj, [&](PointerDownHandler& h) { h.onPointerDown(p.data); });
  } else {
    p.pressTarget = handleOf(findHandler<PointerClickHandler>(over).first);
  }
  // Looked up again because onPointerDown may have destroyed the drag object.
  if (engine::SceneObject* d = p.dragTarget.get()) {
    executeOn<DragHandler>(d, [&](DragHandler& h) { h.onInitializePotentialDrag(p.data); });
  }
}

void EventSystem::moved(Pointer& p) {
  engine::SceneObject* drag = p.dragTarget.get();
  if (!drag) return;
  // Straight distance from the press point, not the path travelled: a press at (0, 0) now at (6,
  // 8) is 10 pixels away and starts the drag. Once set, `dragging` stays set even if the finger
  // returns.
  if (!p.data.dragging && glm::length(p.data.position - p.data.pressPosition) >= DRAG_THRESHOLD) {
    p.data.dragging = true;
    executeOn<DragHandler>(drag, [&](DragHandler& h) { h.onBeginDrag(p.data); });
  }
  if (!p.data.dragging) return;
  if (engine::SceneObject* press = p.pressTarget.get(); press && press != drag) {
    executeOn<PointerUpHandler>(press, [&](PointerUpHandler& h) { h.onPointerUp(p.data); });
    // Emptied so that neither later moves nor ended() send a second onPointerUp.
    p.pressTarget = {};
    p.eligibleForClick = false;
  } else if (!press) {
    // The press target was already released or no longer exists, so no click can follow.
    p.eligibleForClick = false;
  }
  // Fetched afresh, since onBeginDrag or onPointerUp may have destroyed the object; executeOn
  // ignores null.
  executeOn<DragHandler>(p.dragTarget.get(), [&](DragHandler& h) { h.onDrag(p.data); });
}

void EventSystem::ended(Pointer& p) {
  engine::SceneObject* press = p.pressTarget.get();
  if (press) {
    executeOn<PointerUpHandler>(press, [&](PointerUpHandler& h) { h.onPointerUp(p.data); });
  }
  // onPointerUp may have destroyed the target, so the click needs a new lookup.
  press = p.pressTarget.get();
  if (press && p.eligibleForClick && !p.data.dragging) {
    auto hit = UiRaycaster::raycast(scene(), p.data.position);
    // Climbs from the element hit, so a touch ending on a label inside a button still resolves to
    // the button and matches the press target.
    auto [clickObj, click] = findHandler<PointerClickHandler>(hit ? hit->object : nullptr);
    if (click && clickObj == press) {
      executeOn<PointerClickHandler>(press,
                                     [&](PointerClickHandler& h) { h.onPointerClick(p.data); });
    }
  }
  if (p.data.dragging) {
    executeOn<DragHandler>(p.dragTarget.get(), [&](DragHandler& h) { h.onEndDrag(p.data); });
  }
}

void EventSystem::releaseAll() {
  // The map is emptied before any handler runs, so a handler that re-enters this class finds no
  // touches in progress and cannot disturb the loop below.
  auto pointers = std::move(pointers_);
  pointers_.clear();
  interfaceTouches_.clear();
  endedTouches_.clear();
  for (auto& entry : pointers) {
    auto& p = entry.second;  // a named reference: clang 14 cannot capture a structured binding
    executeOn<PointerUpHandler>(p.pressTarget.get(),
                                [&](PointerUpHandler& h) { h.onPointerUp(p.data); });
    if (p.data.dragging) {
      executeOn<DragHandler>(p.dragTarget.get(), [&](DragHandler& h) { h.onEndDrag(p.data); });
    }
  }
}

}  // namespace glimora::ui
