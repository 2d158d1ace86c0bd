/*
 * Animates component properties over time. Each factory builds a record from two closures, one
 * reading the start value and one applying an eased fraction, and start() puts it in the
 * UiSystem's list. That list keeps records alive while handles refer to them weakly. advanceTweens
 * walks the list, applies values, calls completions and removes finished records; cancelling just
 * sets the finished flag, so it can be done from inside a callback during the walk.
 */
#include "platform/ui/Tween.h"

#include <cmath>
#include <numbers>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"

namespace glimora::ui {

// The state shared by the list and the handles. Once finished is set, the record gets no further
// step and is dropped at the end of a walk.
struct TweenRecord {
  engine::Handle<engine::Component> target;
  const engine::SceneObject* object = nullptr;  // compared only, never dereferenced
  std::function<void()> begin;                  // captures the start value
  std::function<void(float)> apply;             // eased fraction
  double duration = 0.0;
  double startTime = 0.0;
  Ease ease = Ease::Linear;
  std::function<void()> onComplete;
  bool begun = false;
  bool finished = false;
};

namespace {

constexpr float PI = std::numbers::pi_v<float>;

float outBounce(float t) {
  constexpr float n1 = 7.5625f, d1 = 2.75f;
  // Four parabolas, each reaching 1 where it meets the next, which makes the bounces. For t = 0.5
  // the second applies: t becomes about -0.0455 and the result is 0.7656.
  if (t < 1.0f / d1) return n1 * t * t;
  if (t < 2.0f / d1) {
    t -= 1.5f / d1;
    return n1 * t * t + 0.75f;
  }
  if (t < 2.5f / d1) {
    t -= 2.25f / d1;
    return n1 * t * t + 0.9375f;
  }
  t -= 2.625f / d1;
  return n1 * t * t + 0.984375f;
}

TweenHandle start(engine::Component& target, std::function<void()> begin,
                  std::function<void(float)> apply, double seconds) {
  auto rec = std::make_shared<TweenRecord>();
  rec->target = target.handleAs<engine::Component>();
  rec->object = &target.object();
  rec->begin = std::move(begin);
  rec->apply = std::move(apply);
  // A zero, negative or non-finite time becomes 0, which finishes on the first step. Nothing is
  // applied here, so even such a tween changes its target only in advanceTweens.
  rec->duration = std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
  rec->startTime = engine::Time::time();
  // The start value is where the target is now, unless a delay moves the start later.
  if (rec->begin) rec->begin();
  rec->begun = true;
  UiSystem::of(target.scene()).addTween(rec);
  return TweenHandle(rec);
}

float lerpAngle(float from, float to) {
  // Returns the signed turn, not an angle, in the range above -180 up to 180. From 350 to 10 the
  // difference of -340 becomes 20, so the turn takes the short way across zero.
  float d = std::fmod(to - from, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d <= -180.0f) d += 360.0f;
  return d;
}

}  // namespace

float ease(Ease kind, float t) {
  // The ends are pinned because some curves miss them, as InExpo gives 2^-10 at 0. The negated
  // test sends NaN to 0 as well.
  if (!(t > 0.0f)) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  constexpr float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1.0f;
  constexpr float c4 = 2.0f * PI / 3.0f, c5 = 2.0f * PI / 4.5f;
  switch (kind) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return 1.0f - (1.0f - t) * (1.0f - t);
    case Ease::InOutQuad:
      // The InOut curves join two mirrored halves at 0.5: here 0.25 gives 0.125 and 0.75 gives
      // 0.875.
      return t < 0.5f ? 2.0f * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 2.0f) / 2.0f;
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic:
      return 1.0f - std::pow(1.0f - t, 3.0f);
    case Ease::InOutCubic:
      return t < 0.5f ? 4.0f * t * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 3.0f) / 2.0f;
    case Ease::InQuart:
      return t * t * t * t;
    case Ease::OutQuart:
      return 1.0f - std::pow(1.0f - t, 4.0f);
    case Ease::InOutQuart:
      return t < 0.5f ? 8.0f * std::pow(t, 4.0f) : 1.0f - std::pow(-2.0f * t + 2.0f, 4.0f) / 2.0f;
    case Ease::InQuint:
      return std::pow(t, 5.0f);
    case Ease::OutQuint:
      return 1.0f - std::pow(1.0f - t, 5.0f);
    case Ease::InOutQuint:
      return t < 0.5f ? 16.0f * std::pow(t, 5.0f) : 1.0f - std::pow(-2.0f * t + 2.0f, 5.0f) / 2.0f;
    case Ease::InSine:
      return 1.0f - std::cos(t * PI / 2.0f);
    case Ease::OutSine:
      return std::sin(t * PI / 2.0f);
    case Ease::InOutSine:
      return -(std::cos(PI * t) - 1.0f) / 2.0f;
    case Ease::InExpo:
      return std::pow(2.0f, 10.0f * t - 10.0f);
    case Ease::OutExpo:
      return 1.0f - std::pow(2.0f, -10.0f * t);
    case Ease::InOutExpo:
      return t < 0.5f ? std::pow(2.0f, 20.0f * t - 10.0f) / 2.0f
                      : (2.0f - std::pow(2.0f, -20.0f * t + 10.0f)) / 2.0f;
    case Ease::InCirc:
      return 1.0f - std::sqrt(1.0f - t * t);
    case Ease::OutCirc:
      return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
    case Ease::InOutCirc:
      return t < 0.5f ? (1.0f - std::sqrt(1.0f - 4.0f * t * t)) / 2.0f
                      : (std::sqrt(1.0f - std::pow(-2.0f * t + 2.0f, 2.0f)) + 1.0f) / 2.0f;
    case Ease::InBack:
      return c3 * t * t * t - c1 * t * t;
    case Ease::OutBack:
      // The Back and Elastic curves leave the 0 to 1 range, so the animated value passes its
      // target for a while: OutBack at 0.5 gives about 1.088.
      return 1.0f + c3 * std::pow(t - 1.0f, 3.0f) + c1 * std::pow(t - 1.0f, 2.0f);
    case Ease::InOutBack:
      return t < 0.5f ? (std::pow(2.0f * t, 2.0f) * ((c2 + 1.0f) * 2.0f * t - c2)) / 2.0f
                      : (std::pow(2.0f * t - 2.0f, 2.0f) * ((c2 + 1.0f) * (t * 2.0f - 2.0f) + c2) +
                         2.0f) /
                            2.0f;
    case Ease::InElastic:
      return -std::pow(2.0f, 10.0f * t - 10.0f) * std::sin((t * 10.0f - 10.75f) * c4);
    case Ease::OutElastic:
      return std::pow(2.0f, -10.0f * t) * std::sin((t * 10.0f - 0.75f) * c4) + 1.0f;
    case Ease::InOutElastic:
      return t < 0.5f
                 ? -(std::pow(2.0f, 20.0f * t - 10.0f) * std::sin((20.0f * t - 11.125f) * c5)) /
                       2.0f
                 : (std::pow(2.0f, -20.0f * t + 10.0f) * std::sin((20.0f * t - 11.125f) * c5)) /
                           2.0f +
                       1.0f;
    case Ease::InBounce:
      // The bounce run backwards and upside down: 0.5 gives 1 - 0.7656 = 0.2344.
      return 1.0f - outBounce(1.0f - t);
    case Ease::OutBounce:
      return outBounce(t);
    case Ease::InOutBounce:
      return t < 0.5f ? (1.0f - outBounce(1.0f - 2.0f * t)) / 2.0f
                      : (1.0f + outBounce(2.0f * t - 1.0f)) / 2.0f;
  }
  // Reached only by a value outside the enumerators, which then behaves as linear.
  return t;
}

std::string_view toString(Ease kind) {
  // Indexed by the enum's numeric value, so the names must keep the order of the enumerators.
  static constexpr std::string_view NAMES[] = {
      "Linear",     "InQuad",    "OutQuad",    "InOutQuad",    "InCubic",  "OutCubic",
      "InOutCubic", "InQuart",   "OutQuart",   "InOutQuart",   "InQuint",  "OutQuint",
      "InOutQuint", "InSine",    "OutSine",    "InOutSine",    "InExpo",   "OutExpo",
      "InOutExpo",  "InCirc",    "OutCirc",    "InOutCirc",    "InBack",   "OutBack",
      "InOutBack",  "InElastic", "OutElastic", "InOutElastic", "InBounce", "OutBounce",
      "InOutBounce"};
  auto i = static_cast<std::size_t>(kind);
  return i < std::size(NAMES) ? NAMES[i] : "?";
}

// --- Handles ----------------------------------------------------------------------------------

bool TweenHandle::active() const {
  // A handle does not keep its record alive; an empty handle and one whose record was removed both
  // count as inactive.
  auto r = record_.lock();
  return r && !r->finished;
}

void TweenHandle::cancel() {
  if (auto r = record_.lock()) {
    // The target stays at the value last applied, and clearing the callback means completion is
    // not reported.
    r->finished = true;
    r->onComplete = {};
  }
}

TweenHandle& TweenHandle::setEase(Ease e) {
  // Setters on a finished or empty handle do nothing but still return the handle, so chained calls
  // need no check.
  if (auto r = record_.lock(); r && !r->finished) r->ease = e;
  return *this;
}

TweenHandle& TweenHandle::setDelay(double seconds) {
  if (auto r = record_.lock(); r && !r->finished && std::isfinite(seconds) && seconds > 0.0) {
    // Counted from this call, not from when the tween was made. A delay that is zero, negative or
    // not finite leaves the start unchanged.
    r->startTime = engine::Time::time() + seconds;
    r->begun = false;  // take the start value when the delay is over
  }
  return *this;
}

TweenHandle& TweenHandle::setOnComplete(std::function<void()> fn) {
  // A callback given after the tween has finished is dropped, not called late.
  if (auto r = record_.lock(); r && !r->finished) r->onComplete = std::move(fn);
  return *this;
}

double TweenHandle::duration() const {
  auto r = record_.lock();
  return r ? r->duration : 0.0;
}

// --- Tween kinds ------------------------------------------------------------------------------

TweenHandle Tween::move(RectTransform& rect, Vec2 to, double seconds) {
  // The two closures share the start value through this pointer, since one writes it and the other
  // reads it later. The raw pointer to the target holds because advanceTweens checks that the
  // target still exists before calling either.
  auto from = std::make_shared<Vec2>();
  RectTransform* r = &rect;
  return start(
      rect, [r, from] { *from = r->anchoredPosition(); },
      [r, from, to](float t) { r->setAnchoredPosition(*from + (to - *from) * t); }, seconds);
}

TweenHandle Tween::scale(RectTransform& rect, Vec3 to, double seconds) {
  auto from = std::make_shared<Vec3>();
  RectTransform* r = &rect;
  return start(
      rect, [r, from] { *from = r->localScale(); },
      [r, from, to](float t) { r->setLocalScale(*from + (to - *from) * t); }, seconds);
}

TweenHandle Tween::rotateZ(RectTransform& rect, float toDegrees, double seconds) {
  auto from = std::make_shared<float>();
  // The turn is fixed together with the start angle, so changing the rotation midway does not
  // alter the path.
  auto delta = std::make_shared<float>();
  RectTransform* r = &rect;
  return start(
      rect,
      [r, from, delta, toDegrees] {
        *from = r->localRotationZ();
        *delta = lerpAngle(*from, toDegrees);
      },
      [r, from, delta](float t) { r->setLocalRotationZ(*from + *delta * t); }, seconds);
}

TweenHandle Tween::rotateBy(RectTransform& rect, float degrees, double seconds) {
  auto from = std::make_shared<float>();
  RectTransform* r = &rect;
  return start(
      rect, [r, from] { *from = r->localRotationZ(); },
      [r, from, degrees](float t) { r->setLocalRotationZ(*from + degrees * t); }, seconds);
}

TweenHandle Tween::alpha(Graphic& graphic, float to, double seconds) {
  auto from = std::make_shared<float>();
  Graphic* g = &graphic;
  return start(
      graphic, [g, from] { *from = g->alpha(); },
      [g, from, to](float t) { g->setAlpha(*from + (to - *from) * t); }, seconds);
}

TweenHandle Tween::alphaAtRate(Graphic& graphic, float to, float unitsPerSecond) {
  if (!(unitsPerSecond > 0.0f) || !std::isfinite(unitsPerSecond)) {
    engine::Log::line("Tween::alphaAtRate on '" + graphic.name() +
                      "': the rate must be above zero, not " + std::to_string(unitsPerSecond));
    return {};
  }
  // Going from alpha 1 to 0.25 at 0.5 per second takes 1.5 seconds. The time is worked out from
  // the alpha at this moment, and a later setDelay does not recompute it.
  return alpha(graphic, to, std::abs(to - graphic.alpha()) / unitsPerSecond);
}

TweenHandle Tween::value(engine::Component& owner, float from, float to, double seconds,
                         std::function<void(float)> apply) {
  return start(
      owner, nullptr,
      [from, to, apply = std::move(apply)](float t) {
        if (apply) apply(from + (to - from) * t);
      },
      seconds);
}

void Tween::cancelAll(const engine::SceneObject& object) {
  UiSystem* ui = UiSystem::find(object.scene());
  if (!ui) return;
  for (const auto& r : ui->tweens()) {
    // The stored object pointer can outlive its object, so the live target is required too;
    // otherwise a new object at the same address could match.
    if (!r->finished && r->object == &object && r->target) {
      r->finished = true;
      r->onComplete = {};
    }
  }
}

bool Tween::isTweening(const engine::SceneObject& object) {
  UiSystem* ui = UiSystem::find(object.scene());
  if (!ui) return false;
  for (const auto& r : ui->tweens()) {
    // A tween still waiting out its delay counts as running.
    if (!r->finished && r->object == &object && r->target) return true;
  }
  return false;
}

std::size_t Tween::activeCount(engine::Scene& scene) {
  UiSystem* ui = UiSystem::find(scene);
  if (!ui) return 0;
  std::size_t n = 0;
  for (const auto& r : ui->tweens()) {
    if (!r->finished && r->target) ++n;
  }
  return n;
}

// --- The engine's step ------------------------------------------------------------------------

std::shared_ptr<TweenRecord> UiSystem::addTween(std::shared_ptr<TweenRecord> t) {
  tweens_.push_back(t);
  return t;
}

void UiSystem::advanceTweens() {
  if (tweens_.empty()) return;
  const double now = engine::Time::time();
  // Tweens made by a completion callback start in the next frame's walk.
  const std::size_t n = tweens_.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A copy of the pointer, because a callback that adds a tween can reallocate the list during
    // the walk.
    std::shared_ptr<TweenRecord> rec = tweens_[i];
    if (rec->finished) continue;
    engine::Component* target = rec->target.get();
    // A target on its way out ends the tween quietly.
    if (!target || target->destroyRequested()) {
      rec->finished = true;
      rec->onComplete = {};
      continue;
    }
    // The tolerance keeps rounding in the clock from costing a tween one more frame.
    if (now + engine::Time::EPSILON < rec->startTime) continue;  // delayed
    if (!rec->begun) {
      // After a delay the start value is read here, so changes made to the target while waiting
      // are respected.
      if (rec->begin) rec->begin();
      rec->begun = true;
    }
    // Measured from the planned start, not from this frame, so a late frame does not lengthen the
    // tween.
    const double elapsed = now - rec->startTime;
    const bool done = elapsed + engine::Time::EPSILON >= rec->duration;
    // Testing done first avoids dividing by a zero duration and makes the last step exactly 1.
    // With a duration of 0.5 and 0.2 elapsed, t is 0.4, which OutCubic turns into 0.784.
    const float t = done ? 1.0f : static_cast<float>(elapsed / rec->duration);
    rec->apply(ease(rec->ease, t));
    if (done) {
      // Marked finished before the callback runs, so the callback sees an inactive handle and can
      // start a replacement. The function is moved to a local so that cancelling the handle from
      // within cannot destroy it while it runs.
      rec->finished = true;
      if (auto fn = std::move(rec->onComplete)) {
        rec->onComplete = {};
        fn();
      }
    }
  }
  // Removal waits until the walk is over, so the indexes above stay valid.
  std::erase_if(tweens_, [](const auto& r) { return r->finished; });
}

}  // namespace glimora::ui
