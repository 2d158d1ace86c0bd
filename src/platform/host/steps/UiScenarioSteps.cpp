/*
 * Turns element names and screen points into simulated touches and typed text. A name is looked up
 * by findUiElement, and tapTargetOf then tests whether a tap at the element's centre would reach
 * it, giving either a point or a reason. The tap and drag steps throw that reason as a
 * ScenarioError before any finger goes down; otherwise they send input to the host and play a
 * frame after each change, so the interface sees every stage of the gesture.
 */
#include "platform/host/steps/UiScenarioSteps.h"

#include <cmath>
#include <functional>
#include <sstream>

#include "platform/engine/Device.h"
#include "platform/engine/Input.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiRaycaster.h"

namespace glimora::ui {
namespace {

// For messages only: rounds to whole pixels, so (539.6, 300.2) reads "(540, 300)".
std::string formatPoint(Vec2 p) {
  std::ostringstream s;
  s << "(" << std::lround(p.x) << ", " << std::lround(p.y) << ")";
  return s.str();
}

// Walks depth first, parents before children, and stops at the first active match. Inactive
// branches are walked too, and their first match is remembered as the answer when no active object
// has the name.
engine::SceneObject* findByName(engine::Scene& scene, const std::string& name) {
  engine::SceneObject* inactive = nullptr;
  std::function<engine::SceneObject*(engine::SceneObject&)> walk =
      [&](engine::SceneObject& o) -> engine::SceneObject* {
    if (o.name() == name) {
      if (o.activeInHierarchy()) return &o;
      if (!inactive) inactive = &o;
    }
    for (engine::Transform* c : o.transform().children()) {
      if (auto* hit = walk(c->object())) return hit;
    }
    return nullptr;
  };
  for (engine::SceneObject* root : scene.rootObjects()) {
    if (auto* hit = walk(*root)) return hit;
  }
  return inactive;
}

// The ancestor (or the object itself) whose own switch keeps it inactive.
engine::SceneObject* switchedOff(engine::SceneObject& obj) {
  engine::SceneObject* off = nullptr;
  for (engine::Transform* t = &obj.transform(); t; t = t->parent()) {
    // Overwritten on the way up, so the topmost switched-off object wins: if both Canvas and its
    // child Popup are off, a button in Popup yields Canvas. Null when none is off.
    if (!t->object().activeSelf()) off = &t->object();
  }
  return off;
}

// Either direction counts: a tap on a button may land on its label, and a tap on a label may land
// on the button that holds it.
bool sameOrRelated(engine::SceneObject& a, engine::SceneObject& b) {
  return &a == &b || a.transform().isChildOf(b.transform()) ||
         b.transform().isChildOf(a.transform());
}

// A named element must pass every check of tapTargetOf, even as the end of a drag. The `beyond`
// allowance applies to points only.
Vec2 pointOrElement(host::StepContext& ctx, const nlohmann::json& v, const std::string& what,
                    double beyond = 0) {
  if (v.is_string()) {
    TapTarget t = tapTargetOf(ctx.host.scene(), v.get<std::string>());
    if (!t.error.empty()) throw host::ScenarioError(what + ": " + t.error);
    return t.point;
  }
  if (!v.is_array()) {
    throw host::ScenarioError(what + " must be a screen point [x, y] or an element's name, not " +
                              v.dump());
  }
  return ctx.point(v, what, beyond);
}

void tapUiStep(host::StepContext& ctx) {
  std::string target = ctx.text(ctx.value(), "the element to tap");
  TapTarget t = tapTargetOf(ctx.host.scene(), target);
  if (!t.error.empty()) throw host::ScenarioError(t.error);
  ctx.host.touchDown(t.point);
  // Press and release get a frame each, so the interface sees the finger down before it lifts.
  ctx.host.frame();
  ctx.host.touchUp();
  ctx.host.frame();
}

// Types into the text field that has the keyboard, as a keyboard would in one frame.
void typeStep(host::StepContext& ctx) {
  std::string text = ctx.text(ctx.value(), "the text to type");
  if (!engine::Input::textInputActive()) {
    throw host::ScenarioError("nothing takes typed text: tap a text field first");
  }
  ctx.host.textInput(text);
  ctx.host.frame();
}

void dragStep(host::StepContext& ctx) {
  const nlohmann::json* to = ctx.option("to");
  if (!to) throw host::ScenarioError("needs \"to\": the point or element to drag to");
  double seconds = 0.3;
  if (const nlohmann::json* f = ctx.option("for")) seconds = ctx.seconds(*f, "'for'", false);
  Vec2 from = pointOrElement(ctx, ctx.value(), "the start of the drag");
  // Both ends are settled before the finger goes down, so a bad "to" leaves no touch held. They
  // are not looked up again if the elements move during the drag.
  Vec2 end = pointOrElement(ctx, *to, "'to'", 1.0);  // a swipe may end past the edge
  // One move a frame: 0.4 s at 60 frames a second gives 24. At least one is made, so even a very
  // short drag reaches its end.
  int moves = std::max(1, static_cast<int>(std::lround(seconds * ctx.host.fps())));
  ctx.host.touchDown(from);
  ctx.host.frame();
  for (int k = 1; k <= moves; ++k) {
    // From (540, 300) to (140, 300) in 24 moves, the 12th has f = 0.5 and lands on (340, 300). The
    // last has f = 1, exactly the end.
    float f = static_cast<float>(k) / static_cast<float>(moves);
    ctx.host.touchMove(from + (end - from) * f);
    ctx.host.frame();
  }
  ctx.host.touchUp();
  ctx.host.frame();
}

}  // namespace

engine::SceneObject* findUiElement(engine::Scene& scene, const std::string& nameOrPath) {
  if (nameOrPath.empty()) return nullptr;
  auto slash = nameOrPath.find('/');
  if (slash == std::string::npos) return findByName(scene, nameOrPath);
  // "Canvas/Popup/OkButton" splits into the root "Canvas" and the rest "Popup/OkButton", which is
  // looked up below that root.
  std::string first = nameOrPath.substr(0, slash);
  std::string rest = nameOrPath.substr(slash + 1);
  engine::SceneObject* inactive = nullptr;
  for (engine::SceneObject* root : scene.rootObjects()) {
    // Several roots may share a name, so the search goes on past one whose match is missing or
    // inactive.
    if (root->name() != first) continue;
    if (engine::Transform* t = root->transform().find(rest)) {
      if (t->object().activeInHierarchy()) return &t->object();
      if (!inactive) inactive = &t->object();
    }
  }
  return inactive;
}

// The checks run from the most basic to the most specific, and the first to fail gives the error.
TapTarget tapTargetOf(engine::Scene& scene, const std::string& nameOrPath) {
  TapTarget out;
  engine::SceneObject* obj = findUiElement(scene, nameOrPath);
  if (!obj) {
    out.error = nameOrPath.find('/') == std::string::npos ? "no object named '" + nameOrPath + "'"
                                                          : "no object at '" + nameOrPath + "'";
    return out;
  }
  const std::string path = obj->path();
  auto* rect = obj->getComponent<RectTransform>();
  if (!rect) {
    out.error = "'" + path + "' is not an interface element (it has no RectTransform)";
    return out;
  }
  if (!obj->activeInHierarchy()) {
    engine::SceneObject* off = switchedOff(*obj);
    out.error = "'" + path + "' is inactive" +
                (off && off != obj ? " ('" + off->path() + "' is switched off)" : "");
    return out;
  }
  EventSystem* es = EventSystem::of(scene);
  if (!es) {
    out.error = "the scene has no interface input system, so '" + path + "' cannot be tapped";
    return out;
  }
  if (!es->inputOn()) {
    out.error = "interface input is switched off, so '" + path + "' cannot be tapped";
    return out;
  }
  Vec2 p = rect->worldCenter();
  // Set before the remaining checks, so a filled point does not mean success; callers must test
  // `error` first.
  out.point = p;
  // The screen's edges count as on screen; only a centre beyond them fails.
  if (p.x < 0.0f || p.y < 0.0f || p.x > static_cast<float>(engine::Screen::width()) ||
      p.y > static_cast<float>(engine::Screen::height())) {
    out.error = "'" + path + "' is off screen: its centre is at " + formatPoint(p);
    return out;
  }
  auto hit = UiRaycaster::raycast(scene, p);
  if (!hit) {
    out.error = "'" + path + "' does not take taps: nothing at its centre " + formatPoint(p) +
                " is a ray-cast target";
    return out;
  }
  // The ray must land on the element, something inside it or something that holds it. Anything
  // else lies on top and would take the tap.
  if (!sameOrRelated(*hit->object, *obj)) {
    out.error = "'" + path + "' is covered by '" + hit->object->path() + "' at " + formatPoint(p);
    return out;
  }
  if (hit->object != obj && obj->transform().isChildOf(hit->object->transform())) {
    // Landing on an ancestor is right for an element that lets taps through (a label on a
    // button), not for one that takes taps but is clipped away there.
    for (Graphic* g : obj->getComponentsInChildren<Graphic>()) {
      if (g->raycastTarget() && g->isActiveAndEnabled()) {
        out.error = "'" + path + "' is clipped at its centre " + formatPoint(p) +
                    ": the tap would land on '" + hit->object->path() + "'";
        return out;
      }
    }
  }
  return out;
}

void registerUiScenarioSteps() {
  // Makes later calls do nothing, so the steps are added once.
  static bool done = false;
  if (done) return;
  done = true;
  host::ScenarioSteps::add("tap_ui", tapUiStep);
  // The extra names are the keys that dragStep reads beside the step's own value.
  host::ScenarioSteps::add("drag", dragStep, {"to", "for"});
  host::ScenarioSteps::add("type", typeStep);
}

}  // namespace glimora::ui
