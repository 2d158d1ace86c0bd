// The show of an anar (ground fountain), shared by the fountains the game places (Anar,
// AnarMagic, AnarSparkles) and their stand-alone twins (Anar_Firepot_Firework,
// Anar_Firepot_Magic, Anar_Firepot_Sparkles). Each class keeps its own fields; the template
// reads what the class has:
//   - a class with `MatchLit` is placed and lit by the firework manager: it hides its effects,
//     waits one frame, and at the end waits 1 s more and reports; the stand-alone ones wait
//     1 s first and stop when the fountain dies;
//   - a class with `endExplode` is the magic fountain: a closing burst and its own systems;
//   - `sparklesB` is one more system, stopped first when the fountain dies.
//
// The fountain's look is the particle systems of its template; the show times them and starts
// the sounds. Main thread only.
#pragma once

#include <functional>
#include <string_view>
#include <utility>

#include "crackers/CrackerParts.h"
#include "platform/engine/Routine.h"

namespace glimora::crackers::fountain {

template <class A>
concept PlacedFountain = requires(A& a) {
  a.MatchLit;
};
template <class A>
concept MagicFountain = requires(A& a) {
  a.endExplode;
};
template <class A>
concept HasSparklesB = requires(A& a) {
  a.sparklesB;
};

template <class A>
void hideEffects(A& a) {
  setShown(a.fireworkFX, false);
  setShown(a.fireworkLight, false);
  if constexpr (MagicFountain<A>) setShown(a.endExplode, false);
}

template <class A>
void firstRun(A& a, std::string_view className) {
  reportMissingParts(a, className,
                     {{"fireworkFX", a.fireworkFX.alive()},
                      {"fireworkLight", a.fireworkLight.alive()},
                      {"anarStartAudio", a.anarStartAudio.alive()},
                      {"anarMiddleAudio", a.anarMiddleAudio.alive()},
                      {"anarEndAudio", a.anarEndAudio.alive()}});
  hideEffects(a);
}

// The fountain weakens: its light goes out (and the ordinary fountains' centre sparks stop).
template <class A>
void weaken(A& a) {
  setShown(a.fireworkLight, false);
  if constexpr (!MagicFountain<A>) stopEmitting(a.centreSparks);
}

// The fountain dies: the burning sound gives way to the dying one and every system stops
// emitting, in the order the class lists them.
template <class A>
void die(A& a) {
  if constexpr (MagicFountain<A>) setShown(a.endExplode, true);
  stopSound(a.anarMiddleAudio);
  playNow(a.anarEndAudio);
  if constexpr (MagicFountain<A>) {
    stopEmitting(a.magicEnergy);
    stopEmitting(a.smoke);
    stopEmitting(a.sparksA);
    stopEmitting(a.sparksB);
    stopEmitting(a.sparkles);
    stopEmitting(a.sparklesB);
    stopEmitting(a.electricity);
  } else {
    if constexpr (HasSparklesB<A>) stopEmitting(a.sparklesB);
    stopEmitting(a.sparkStreaks);
    stopEmitting(a.smoke);
    stopEmitting(a.sparkles);
    stopEmitting(a.centreSparks);
  }
}

// From the light to the end: F + 2.8 s plus one frame for the placed fountains.
template <class A>
engine::Routine show(A& a, [[maybe_unused]] std::function<void()> action) {
  if constexpr (PlacedFountain<A>) {
    hideEffects(a);
    a.MatchLit = 1;
    co_await engine::wait(0.0);
  } else {
    co_await engine::wait(1.0);
  }

  scheduleIgnitionThenBurning(a.anarStartAudio, a.anarMiddleAudio);
  co_await engine::wait(0.3);

  setShown(a.fireworkFX, true);
  setShown(a.fireworkLight, true);
  co_await engine::wait(static_cast<double>(a.fireworkDuration));

  weaken(a);
  co_await engine::wait(1.5);

  die(a);
  if constexpr (PlacedFountain<A>) {
    co_await engine::wait(1.0);
    a.MatchLit = 0;
    if (action) action();
  }
}

}  // namespace glimora::crackers::fountain
