// The behaviour of the crackers the player places, once per family, and of the stand-alone
// bombs.
//
// The game names each bomb, wheel and fountain it places as a class of its own (Bomb and
// BombGroundCrack; Chakri, ChakriB, ChakriDeer and ChakriFireTornado; Anar, AnarMagic,
// AnarSparkles and AnarParachutes), and within a family they differ only in their parts. Each
// named class derives from its family's base here, passing itself (`Self`), and declares its
// parts and its `CLASS_NAME` (the name its log lines use); the family's steps then run on
// exactly the parts that class has (BombSteps.h, WheelShow.h, FountainShow.h).
//
// All of them report their end through the firework manager. Main thread only.
#pragma once

#include <concepts>
#include <functional>
#include <utility>

#include "crackers/BombSteps.h"
#include "crackers/CrackerFields.h"
#include "crackers/FountainShow.h"
#include "crackers/ICrackers.h"
#include "crackers/WheelShow.h"
#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"

namespace glimora::crackers {

// Tells the firework manager that the placed cracker's show is over.
void reportFireworkEnded();

template <class Self>
class PlacedBomb : public engine::Component, public ICrackers, public BombFields {
 public:
  engine::Handle<engine::SceneObject> Dynamite;  // the body: gone at the explosion

  // Lights the fuse (the cracker contract).
  void StartFireworks() override { LightsFuse(); }
  void StartBomb() { LightsFuse(); }
  // Does nothing while `nobomb` or `fuseLit` is 1.
  void LightsFuse() { bomb::lightFuse(self()); }
  engine::Routine Fuse() { return bomb::fuse(self()); }
  void Explosion() {
    bomb::explode(self(), [] { reportFireworkEnded(); });
  }
  // Fades the flash, then calls `callback` if given.
  engine::Routine FadeLight(std::function<void()> callback) {
    return bomb::fadeLight(self(), std::move(callback));
  }
  // Back to unlit and lightable; a burning fuse ends without exploding, a running fade goes on.
  void ResetBomb() { bomb::reset(self(), true); }

 protected:
  void onFirstRun() override { bomb::firstRun(self(), Self::CLASS_NAME); }
  void onUpdate() override {
    bomb::flicker(self());
    if (explodeset == 1.0f) Explosion();
  }

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

// The bombs of scenes without the firework manager: the primary fire button ("Fire1") lights
// them, the secondary ("Fire2") resets them; the flash reports to nobody, and a reset leaves
// the explosion effect on.
template <class Self>
class StandaloneBomb : public engine::Component, public BombFields {
 public:
  engine::Handle<engine::SceneObject> Bomb;  // the body

  void LightsFuse() { bomb::lightFuse(self()); }
  engine::Routine Fuse() { return bomb::fuse(self()); }
  void Explosion() { bomb::explode(self(), nullptr); }
  // `callback` is run after the fade if given; the bomb itself passes none.
  engine::Routine FadeLight(std::function<void()> callback = nullptr) {
    return bomb::fadeLight(self(), std::move(callback));
  }
  void ResetBomb() { bomb::reset(self(), false); }

 protected:
  void onFirstRun() override { bomb::firstRun(self(), Self::CLASS_NAME); }
  void onUpdate() override { bomb::driveByFireButtons(self()); }

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

template <class Self>
class PlacedWheel : public engine::Component, public ICrackers, public WheelFields {
 public:
  engine::Handle<fx::Light> lightComponent;  // the glow: flickers while the wheel burns
  engine::RoutineHandle chakriCoroutine;     // the running show

  // Starts the show (the cracker contract).
  void StartFireworks() override { StartChakri(); }
  // Stops a running show where it stands and starts a new one from its first step.
  void StartChakri() {
    if (chakriCoroutine) stopRoutine(chakriCoroutine);
    chakriCoroutine = startRoutine("LightStart", LightStart([] { reportFireworkEnded(); }));
  }
  // The show, which waits one frame first; runs `action` 0.1 s after the burn if given.
  engine::Routine LightStart(std::function<void()> action) {
    return wheel::show(self(), {0.0, std::nullopt, true}, std::move(action));
  }

 protected:
  void onFirstRun() override {
    wheel::firstRun(self(), Self::CLASS_NAME);
    if constexpr (wheel::HasDeer<Self>) setShown(self().deerA, false);
  }
  void onUpdate() override { wheel::flicker(self()); }

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

template <class Self>
class PlacedFountain : public engine::Component, public ICrackers {
 public:
  int MatchLit = 0;                     // 1 while a show runs: start requests are ignored
  engine::RoutineHandle anarCoroutine;  // the running show

  // Starts the show (the cracker contract).
  void StartFireworks() override { StartAnar(); }
  // Does nothing while a show runs (MatchLit 1).
  void StartAnar() {
    if (MatchLit != 0) return;
    if (anarCoroutine) stopRoutine(anarCoroutine);
    anarCoroutine =
        startRoutine("fireworkStart", self().fireworkStart([] { reportFireworkEnded(); }));
  }
  // The show; runs `action` at its very end if given. A fountain with a show of its own
  // declares its own fireworkStart and onFirstRun.
  engine::Routine fireworkStart(std::function<void()> action) {
    return fountain::show(self(), std::move(action));
  }

 protected:
  void onFirstRun() override {
    // Virtual, so built for every fountain; one without the common parts has its own.
    if constexpr (std::derived_from<Self, FountainFields>)
      fountain::firstRun(self(), Self::CLASS_NAME);
  }

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

}  // namespace glimora::crackers
