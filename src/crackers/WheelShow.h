// The show of a chakri (spinning wheel), shared by the four wheels the game places (Chakri,
// ChakriB, ChakriDeer, ChakriFireTornado) and the five stand-alone ones. Each class keeps its
// own fields under its own names; the template reads what the class has:
//   - the glow light is `lightComponent` or, on the stand-alone wheels, `light`;
//   - `sparklesB` is one more particle system to stop, after `extra_Streaks`;
//   - `deerA` (with `deerB`, `deerC` on the stand-alone deer) is a figure shown after 3 s;
//   - `fireworkFX_B` is the tornado stage, shown 4 s into the burn, and the tornado wheel has a
//     single sound played at once instead of ignition, burning and dying sounds.
//
// The wheel's spin and sparks come from the particle systems and animations of its effect
// objects; the show only times them, drives the light and starts the sounds. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "crackers/CrackerParts.h"
#include "platform/engine/Random.h"
#include "platform/engine/Routine.h"

namespace glimora::crackers::wheel {

// The light climbs by this much a frame (not a second) until it reaches 1: 101 frames.
inline constexpr float RAMP_STEP = 0.01f;

template <class C>
concept HasDeer = requires(C& c) {
  c.deerA;
};
template <class C>
concept HasHerd = requires(C& c) {
  c.deerC;
};
template <class C>
concept IsTornado = requires(C& c) {
  c.fireworkFX_B;
};
template <class C>
concept HasSparklesB = requires(C& c) {
  c.sparklesB;
};

template <class C>
engine::Handle<fx::Light>& glow(C& c) {
  if constexpr (requires { c.lightComponent; }) {
    return c.lightComponent;
  } else {
    return c.light;
  }
}

template <class C>
constexpr const char* glowName() {
  if constexpr (requires(C & c) { c.lightComponent; }) {
    return "lightComponent";
  } else {
    return "light";
  }
}

// How a class runs the common show.
struct Plan {
  // Waited before the sounds; none: they start in the first step. A wait of 0 is one frame.
  std::optional<double> firstWait;
  // Seconds at full light; none: the class's `fireworkDuration`, read when the wait begins.
  std::optional<double> burn;
  // The placed wheels wait 0.1 s after the burn and then run the end action; the stand-alone
  // ones stop at the end of the burn.
  bool reportsEnd = true;
};

// While lit, the light flickers just above its base intensity.
template <class C>
void flicker(C& c) {
  if (!c.fireworkLit) return;
  setIntensity(glow(c), c.baseIntensity + engine::Random::range(0.01f, 0.3f));
}

template <class C>
void stopSparks(C& c) {
  stopEmitting(c.sparkStreaksA);
  stopEmitting(c.sparkStreaksB);
  stopEmitting(c.spark_Balls_Continuous);
  stopEmitting(c.spark_Balls_Pulse);
  stopEmitting(c.extra_Streaks);
  if constexpr (HasSparklesB<C>) stopEmitting(c.sparklesB);
  stopEmitting(c.smoke);
  stopEmitting(c.spark_Balls_Explode);
}

// Turns the deer about its own vertical axis by 1 to 359 whole degrees and shows it.
inline void revealDeer(const engine::Handle<engine::SceneObject>& deer) {
  if (auto* d = deer.get()) {
    d->transform().rotate({0.0f, static_cast<float>(engine::Random::range(1, 360)), 0.0f});
    d->setActive(true);
  }
}

template <class C>
void firstRun(C& c, std::string_view className) {
  if constexpr (IsTornado<C>) {
    reportMissingParts(c, className,
                       {{glowName<C>(), glow(c).alive()},
                        {"fireworkFX", c.fireworkFX.alive()},
                        {"fireworkFX_B", c.fireworkFX_B.alive()},
                        {"sideGlow", c.sideGlow.alive()},
                        {"chakriFireTornadoAudio", c.chakriFireTornadoAudio.alive()}});
  } else {
    reportMissingParts(c, className,
                       {{glowName<C>(), glow(c).alive()},
                        {"fireworkFX", c.fireworkFX.alive()},
                        {"sideGlow", c.sideGlow.alive()},
                        {"chakriStartAudio", c.chakriStartAudio.alive()},
                        {"chakriMiddleAudio", c.chakriMiddleAudio.alive()},
                        {"chakriEndAudio", c.chakriEndAudio.alive()}});
  }
  setShown(c.fireworkFX, false);
  if constexpr (IsTornado<C>) setShown(c.fireworkFX_B, false);
  setShown(c.sideGlow, false);
}

template <class C>
engine::Routine show(C& c, Plan plan, std::function<void()> action) {
  if (plan.firstWait) co_await engine::wait(*plan.firstWait);

  if constexpr (IsTornado<C>) {
    playNow(c.chakriFireTornadoAudio);
  } else {
    scheduleIgnitionThenBurning(c.chakriStartAudio, c.chakriMiddleAudio);
  }
  c.fireworkLit = true;
  setShown(c.fireworkFX, true);
  co_await engine::wait(0.1);

  setShown(c.sideGlow, true);
  while (c.baseIntensity < 1.0f) {
    c.baseIntensity += RAMP_STEP;
    co_await engine::wait(0.0);
  }

  if constexpr (IsTornado<C>) {
    co_await engine::wait(4.0);
    setShown(c.fireworkFX_B, true);
    // Below 4 s this is negative: the wait ends next frame.
    co_await engine::wait(static_cast<double>(c.fireworkDuration) - 4.0);
  } else {
    if constexpr (HasDeer<C>) {
      co_await engine::wait(3.0);
      revealDeer(c.deerA);
    }
    co_await engine::wait(plan.burn ? *plan.burn : static_cast<double>(c.fireworkDuration));
  }

  if constexpr (!IsTornado<C>) {
    stopSound(c.chakriMiddleAudio);
    playNow(c.chakriEndAudio);
  }
  stopSparks(c);
  setShown(c.sideGlow, false);
  c.fireworkLit = false;
  setIntensity(glow(c), 0.0f);
  if constexpr (HasDeer<C>) {
    setShown(c.deerA, false);
    if constexpr (HasHerd<C>) {
      setShown(c.deerB, false);
      setShown(c.deerC, false);
    }
  }
  if (!plan.reportsEnd) co_return;

  co_await engine::wait(0.1);
  if (action) action();
}

}  // namespace glimora::crackers::wheel
