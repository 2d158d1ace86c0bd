// The magic wand: a tap fires a spiral of sparks and a fire bolt from the tip with two flashes
// of light that fade out over 0.5 s; the effect leaves the wand (it stays where it was fired
// even if the wand moves) and after 2.8 s is gathered back onto the wand and hidden; one frame
// later the end is reported to the firework manager. A tap during a shot is ignored.
//
// The shapes of the spiral and the bolt are the template's animation clips "spiral" and
// "firebolt", played at five times their authored speed; this component drives when they play
// and the lights. The shot and the fades are timed routines owned by this component, so they
// die with it. Main thread only.
#pragma once

#include <functional>

#include "crackers/CrackerFields.h"
#include "crackers/ICrackers.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/Animation.h"
#include "platform/fx/Light.h"

namespace glimora {

class MagicWand : public engine::Component, public ICrackers, public crackers::WandFields {
 public:
  // Parts and state (crackers::WandFields), wired by the object template; and the routines.
  engine::RoutineHandle magicWandCoroutine;
  engine::RoutineHandle fireBoltFadeLightCoroutine;
  engine::RoutineHandle wandFireFadeLightCoroutine;

  void StartFireworks() override;
  // Fires a shot unless one plays.
  void RestartMagicWand();
  // The shot; `action` runs one frame after the effect is back on the wand.
  engine::Routine FireWand(std::function<void()> action);
  engine::Routine FireBoltFadeLight();
  engine::Routine WandFireFadeLight();

 protected:
  void onFirstRun() override;
};

namespace crackers {

// The flash of a light fading from `start` to 0 over `seconds` of scene time, a value every
// frame from the first (at once) to the first at or past the end.
engine::Routine fadeLightToZero(engine::Handle<fx::Light> light, float start, double seconds);

// The animation player on `node`, or an empty handle.
engine::Handle<fx::Animation> animationOn(const engine::Handle<engine::SceneObject>& node);

// Sets the playback speed of `clip` on `player` when it has that clip.
void setClipSpeed(const engine::Handle<fx::Animation>& player, const char* clip, float speed);

namespace wand {
// First run: the effect hidden, the two animation players taken and sped up.
void setUp(WandFields& w);
// The start of a shot: the effect shown and left where it is, the clips at their speed.
void beginShot(WandFields& w);
// The end of a shot: the effect back on the wand, hidden.
void endShot(WandFields& w);
}  // namespace wand

// Puts the effect back under its holder at the rest node's world position and orientation, and
// hides it.
void returnEffect(const engine::Handle<engine::SceneObject>& effect,
                  const engine::Handle<engine::SceneObject>& holder,
                  const engine::Handle<engine::SceneObject>& restNode);

}  // namespace crackers
}  // namespace glimora
