// One burning piece of the collapsing effigy (a head, an arm, the torso, ...): it stands where
// that part of the figure stood, tips over about its foot like a felled post, breaks off and
// falls under gravity, hits the ground, bounces a little and lies there smouldering, its paint
// charring to black while embers glow through it.
//
// It moves in its parent's space, which the effigy scales to tens of metres: gravity is taken
// in world units and divided by the parent's scale, so a piece of a tall figure falls for
// seconds and one of a small figure for a fraction of one. The timeline starts from the rest
// pose (the local pose the template gives it) when the piece is first enabled; hidden and shown
// again, it carries on where it was, so a fallen piece never stands up. Its flames fade out
// while it smoulders; `impact` bursts when it first hits the ground. The paint and glow are
// the renderer's own material (the template gives each piece one). Main thread only.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora::crackers {

class EffigyPiece : public engine::Component {
 public:
  enum class Phase { Waiting, Tipping, Falling, Lying };

  // The motion, in the parent's space.
  float delay = 0.0f;        // seconds after it appears before it starts to tip
  engine::Vec3 hinge{0.0f};  // the point it tips over about (its foot)
  engine::Vec3 tipAxis{0.0f, 0.0f, 1.0f};
  float tipStart = 0.15f;   // radians it leans at once when it starts to tip
  float breakAngle = 0.9f;  // radians of lean at which it breaks off and falls
  engine::Vec3 kick{0.0f};  // velocity added when it breaks off
  engine::Vec3 spin{0.0f};  // radians a second about the parent's axes, from then
  float groundY = 0.0f;     // height of the ground
  float lowest = 0.01f;     // how far its lowest point lies below its centre
  float bounce = 0.25f;     // share of the falling speed kept at a bounce
  // The look.
  engine::Handle<fx::ParticleSystem> flames;  // its own fire, fading while it smoulders
  engine::Handle<fx::ParticleSystem> impact;  // played when it first hits the ground
  float flameRate = 0.0f;                     // the fire's rate before it fades
  float charAfter = 1.0f;                     // seconds before the paint starts to char
  float charFor = 5.0f;                       // seconds from painted to charred
  float fadeFlamesFor = 6.0f;                 // seconds of fire after it has landed

  Phase phase() const { return phase_; }
  // Seconds since it appeared.
  float age() const { return age_; }
  // Seconds since it first hit the ground, or a negative number before that.
  float sinceLanding() const { return landedAt_ < 0.0f ? -1.0f : age_ - landedAt_; }

 protected:
  void onEnabled() override;
  void onUpdate() override;

 private:
  void restart();
  void tip(float dt, float gravity);
  void fall(float dt, float gravity);
  void land();
  void paint();

  bool haveRest_ = false;
  engine::Vec3 restPosition_{0.0f};
  engine::Quat restRotation_ = engine::identityQuat();
  Phase phase_ = Phase::Waiting;
  float age_ = 0.0f;
  float landedAt_ = -1.0f;
  float angle_ = 0.0f;         // lean while tipping
  float angularSpeed_ = 0.0f;  // of the lean
  engine::Vec3 velocity_{0.0f};
  engine::Vec3 spinNow_{0.0f};
  int bounces_ = 0;
};

}  // namespace glimora::crackers
