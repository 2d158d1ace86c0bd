/*
 * Resolves property names into typed bindings when a curve is set, so playback only has to switch
 * on a target kind and an axis number. setCurve and addEvent fill the clip, and length derives its
 * duration from both unless one was set. At playback, sample looks up each bound object below the
 * root, evaluates its curve and writes the value to a transform, light or material. It reports no
 * events; eventsBetween does that separately, so a caller needs both. Neither stores a playback
 * position, so the time must come from the caller.
 */
#include "platform/fx/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/engine/SceneObject.h"
#include "platform/fx/Light.h"
#include "platform/fx/Renderer.h"

namespace glimora::fx {
namespace {

// Maps a one-letter axis or channel to its index, so "y" in "xyz" gives 1. Anything other than a
// single listed letter gives -1, which lets parse use this as a validity test too.
int axisOf(std::string_view s, std::string_view letters) {
  if (s.size() != 1) return -1;
  auto at = letters.find(s[0]);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

AnimationClip::AnimationClip(std::string name) : name_(std::move(name)) {}

// Splits `property` at its first dot: the head picks the kind of target, the rest its axis or
// sub-property. Targets without an axis keep axis 0, so setCurve can compare bindings field by
// field.
AnimationClip::Binding AnimationClip::parse(std::string path, std::string_view property) {
  auto bad = [&]() -> Binding {
    throw std::invalid_argument("animation property '" + std::string(property) +
                                "' is not one a clip can animate");
  };
  auto dot = property.find('.');
  std::string_view head = property.substr(0, dot);
  std::string_view rest = dot == std::string_view::npos ? "" : property.substr(dot + 1);
  Binding b{std::move(path), Target::Position, 0, {}, {}};
  if (head == "localPosition" || head == "localEulerAngles" || head == "localScale") {
    b.target = head == "localPosition"      ? Target::Position
               : head == "localEulerAngles" ? Target::Euler
                                            : Target::Scale;
    b.axis = axisOf(rest, "xyz");
    if (b.axis < 0) return bad();
    return b;
  }
  if (head == "active" && rest.empty()) {
    b.target = Target::Active;
    return b;
  }
  if (head == "light") {
    if (rest == "intensity") {
      b.target = Target::LightIntensity;
    } else if (rest == "range") {
      b.target = Target::LightRange;
    } else if (rest.starts_with("color.") && axisOf(rest.substr(6), "rgba") >= 0) {
      b.target = Target::LightColor;
      b.axis = axisOf(rest.substr(6), "rgba");
    } else {
      return bad();
    }
    return b;
  }
  // Material names are split a second time: "material._MainTex.offset.x" gives the property
  // "_MainTex" and the tail "offset.x"; dropping the 7 characters of "offset." leaves "x", axis 0.
  // Without a tail the curve drives a plain number.
  if (head == "material" && !rest.empty()) {
    auto d2 = rest.find('.');
    b.materialProperty = std::string(rest.substr(0, d2));
    std::string_view tail = d2 == std::string_view::npos ? "" : rest.substr(d2 + 1);
    if (b.materialProperty.empty()) return bad();
    if (tail.empty()) {
      b.target = Target::MaterialFloat;
    } else if (axisOf(tail, "rgba") >= 0) {
      b.target = Target::MaterialColor;
      b.axis = axisOf(tail, "rgba");
    } else if (tail.starts_with("offset.") && axisOf(tail.substr(7), "xy") >= 0) {
      b.target = Target::MaterialOffset;
      b.axis = axisOf(tail.substr(7), "xy");
    } else if (tail.starts_with("scale.") && axisOf(tail.substr(6), "xy") >= 0) {
      b.target = Target::MaterialScale;
      b.axis = axisOf(tail.substr(6), "xy");
    } else {
      return bad();
    }
    return b;
  }
  return bad();
}

// Parsing comes first, so a refused property throws before the clip changes. Path, target, axis
// and material property together identify a binding: setting "localPosition.x" twice for one path
// replaces the curve in place and leaves curveCount as it was.
void AnimationClip::setCurve(std::string path, std::string_view property, AnimationCurve curve) {
  Binding b = parse(std::move(path), property);
  b.curve = std::move(curve);
  for (Binding& existing : bindings_) {
    if (existing.path == b.path && existing.target == b.target && existing.axis == b.axis &&
        existing.materialProperty == b.materialProperty) {
      existing.curve = std::move(b.curve);
      return;
    }
  }
  bindings_.push_back(std::move(b));
}

void AnimationClip::addEvent(float time, std::string name) {
  if (!std::isfinite(time) || time < 0.0f) {
    throw std::invalid_argument("animation event time must be a finite number >= 0");
  }
  if (name.empty()) throw std::invalid_argument("animation event needs a name");
  AnimationEvent e{time, std::move(name)};
  // Inserting after events of equal time keeps those in the order they were added. length and
  // eventsBetween both rely on this list staying sorted.
  auto it = std::upper_bound(events_.begin(), events_.end(), time,
                             [](float t, const AnimationEvent& ev) { return t < ev.time; });
  events_.insert(it, std::move(e));
}

// A length_ of 0 means not set; the length is then worked out on each call and follows later
// changes to curves and events. A set length wins even when keys lie beyond it. Curves without
// keys are passed over, and an empty clip gives 0.
float AnimationClip::length() const {
  if (length_ > 0.0f) return length_;
  float end = 0.0f;
  for (const Binding& b : bindings_) {
    if (b.curve.length() > 0) end = std::max(end, b.curve.keys().back().time);
  }
  if (!events_.empty()) end = std::max(end, events_.back().time);
  return end;
}

void AnimationClip::setLength(float seconds) {
  if (!std::isfinite(seconds) || seconds < 0.0f) {
    throw std::invalid_argument("clip length must be a finite number >= 0");
  }
  length_ = seconds;
}

// Because `from` is excluded and `to` included, adjoining ranges report an event once: of (0, 0.5]
// and (0.5, 1], only the first holds an event at 0.5. An event at 0 needs a negative `from`.
void AnimationClip::eventsBetween(float from, float to,
                                  const std::function<void(const AnimationEvent&)>& fn) const {
  for (const AnimationEvent& e : events_) {
    if (e.time > from && e.time <= to) fn(e);
  }
}

void AnimationClip::sample(engine::SceneObject& root, float time) const {
  // Euler channels of one object are combined before they are applied, so animating y alone
  // does not disturb x and z through a round trip of the rotation.
  struct EulerWrite {
    engine::Transform* transform;
    engine::Vec3 angles;
  };
  std::vector<EulerWrite> eulers;
  for (const Binding& b : bindings_) {
    engine::Transform* t = b.path.empty() ? &root.transform() : root.transform().find(b.path);
    if (!t) continue;
    const float v = b.curve.evaluate(time);
    engine::SceneObject& obj = t->object();
    switch (b.target) {
      case Target::Position: {
        // A binding drives one axis, so the vector is read, changed in that component and written
        // back; axes without a curve keep their present value.
        engine::Vec3 p = t->localPosition();
        p[b.axis] = v;
        t->setLocalPosition(p);
        break;
      }
      case Target::Scale: {
        engine::Vec3 s = t->localScale();
        s[b.axis] = v;
        t->setLocalScale(s);
        break;
      }
      case Target::Euler: {
        auto it = std::find_if(eulers.begin(), eulers.end(),
                               [t](const EulerWrite& w) { return w.transform == t; });
        // An object's first Euler channel reads its present angles and later channels change the
        // same entry. From (10, 20, 30), a y curve at 90 leaves (10, 90, 30) to be written after
        // the loop. push_back can invalidate `it`, hence the new assignment.
        if (it == eulers.end()) {
          eulers.push_back({t, t->localEulerAngles()});
          it = eulers.end() - 1;
        }
        it->angles[b.axis] = v;
        break;
      }
      case Target::Active:
        // Calls setActive only when the state really changes; exactly 0.5 counts as active.
        if (obj.activeSelf() != (v >= 0.5f)) obj.setActive(v >= 0.5f);
        break;
      case Target::LightIntensity:
      case Target::LightRange:
      case Target::LightColor: {
        Light* light = obj.getComponent<Light>();
        // This break leaves only the switch, so the remaining bindings are still applied.
        if (!light || !std::isfinite(v)) break;
        if (b.target == Target::LightIntensity) {
          light->setIntensity(v);
        } else if (b.target == Target::LightRange) {
          light->setRange(v);
        } else {
          Color c = light->color();
          // A cubic segment can overshoot its keys, so the channel is held to 0..1 here. Material
          // colours below are written unclamped.
          c[b.axis] = std::clamp(v, 0.0f, 1.0f);
          light->setColor(c);
        }
        break;
      }
      case Target::MaterialFloat:
      case Target::MaterialColor:
      case Target::MaterialOffset:
      case Target::MaterialScale: {
        Renderer* r = obj.getComponent<Renderer>();
        if (!r || !std::isfinite(v)) break;
        Material& m = r->material();
        if (b.target == Target::MaterialFloat) {
          m.setFloat(b.materialProperty, v);
        } else if (b.target == Target::MaterialColor) {
          Color c = m.color(b.materialProperty);
          c[b.axis] = v;
          m.setColor(b.materialProperty, c);
        } else if (b.target == Target::MaterialOffset) {
          engine::Vec2 o = m.textureOffset(b.materialProperty);
          o[b.axis] = v;
          m.setTextureOffset(b.materialProperty, o);
        } else {
          engine::Vec2 s = m.textureScale(b.materialProperty);
          s[b.axis] = v;
          m.setTextureScale(b.materialProperty, s);
        }
        break;
      }
    }
  }
  for (const EulerWrite& w : eulers)
    w.transform->setLocalEulerAngles(w.angles);
}

}  // namespace glimora::fx
