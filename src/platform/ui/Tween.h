// The tween engine: moves, scales, rotates and fades interface elements over time.
//
//   Tween::move(rect, {0, 0}, 0.2).setEase(Ease::Linear).setOnComplete([] { ... });
//   Tween::alphaAtRate(image, 0.8f, 1.0f);   // to 0.8 at one alpha unit per second
//
// A tween captures its start value when it starts (at once, or when its delay is over) and
// reaches its end value in the first frame whose scene time is at or after start + duration;
// then its completion callback runs, once. Tweens advance in the frame's systems stage, in the
// order they were made (a later tween of the same property wins within a frame). A tween whose
// target is destroyed stops silently (no callback); `cancel` stops one without its callback.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Geometry.h"

namespace glimora::ui {

class RectTransform;
class Graphic;

// The usual easing curves. f(0) = 0 and f(1) = 1 for all of them.
enum class Ease {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InSine,
  OutSine,
  InOutSine,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InBack,
  OutBack,
  InOutBack,
  InElastic,
  OutElastic,
  InOutElastic,
  InBounce,
  OutBounce,
  InOutBounce,
};

// The eased fraction for a linear fraction t (clamped to [0, 1]).
float ease(Ease kind, float t);
std::string_view toString(Ease kind);

struct TweenRecord;

// Refers to a tween; cheap to copy. Setters apply before the tween's next step and return the
// handle so they chain; on a finished tween they do nothing.
class TweenHandle {
 public:
  TweenHandle() = default;
  explicit TweenHandle(std::weak_ptr<TweenRecord> r) : record_(std::move(r)) {}

  // Still running (or waiting for its delay).
  bool active() const;
  void cancel();

  TweenHandle& setEase(Ease e);
  TweenHandle& setDelay(double seconds);
  TweenHandle& setOnComplete(std::function<void()> fn);
  double duration() const;

 private:
  std::weak_ptr<TweenRecord> record_;
};

class Tween {
 public:
  // Anchored position of an element.
  static TweenHandle move(RectTransform& rect, Vec2 to, double seconds);
  static TweenHandle scale(RectTransform& rect, Vec3 to, double seconds);
  // To an absolute angle about the screen normal (degrees, counter-clockwise positive), the
  // short way unless the angles are given further apart than that.
  static TweenHandle rotateZ(RectTransform& rect, float toDegrees, double seconds);
  // By an angle (any size; 720 turns twice).
  static TweenHandle rotateBy(RectTransform& rect, float degrees, double seconds);
  // The alpha of a graphic's colour.
  static TweenHandle alpha(Graphic& graphic, float to, double seconds);
  // The same, at a rate (alpha units per second) instead of a duration: the duration is
  // |to - from| / rate, from the alpha at the start. A rate that is not above zero is refused
  // (logged; an inactive handle).
  static TweenHandle alphaAtRate(Graphic& graphic, float to, float unitsPerSecond);
  // Any value, delivered to `apply` each frame; bound to `owner` (stops when it is destroyed).
  static TweenHandle value(engine::Component& owner, float from, float to, double seconds,
                           std::function<void(float)> apply);

  static void cancel(TweenHandle& handle) { handle.cancel(); }
  // Cancels every tween whose target is on `object` (not its children).
  static void cancelAll(const engine::SceneObject& object);
  static bool isTweening(const engine::SceneObject& object);
  // Tweens running in a scene.
  static std::size_t activeCount(engine::Scene& scene);
};

}  // namespace glimora::ui
