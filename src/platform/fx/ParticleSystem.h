// Particle systems: emit, move and retire particles; report counts, snapshots and trigger
// events.
//
// Modules are plain public fields (read and set at any time; the next frame uses the new
// values): `main` (duration, looping, start delay, lifetime, speed, size, colour, gravity
// modifier, maximum count, simulation space, scaling, play on awake), `emission` (rate over
// time, bursts), `shape` (point, sphere, hemisphere, cone), `velocityOverLifetime` and
// `forceOverLifetime` (per axis, local or world space), `colorOverLifetime`,
// `sizeOverLifetime`, `subEmitters` (birth and death), `trigger` (volumes with enter and
// exit events) and `floorCollision` (a horizontal floor the particles bounce on or die at).
//
// Frames. The effects systems advance every system on an active object once a frame (see
// FxWorld.h): a playing system first waits out its start delay, then emits by rate and bursts
// over `main.duration` (repeating when looping); every live particle ages, accelerates by
// gravity (scene gravity times the gravity modifier) and the force over lifetime, and moves by
// its velocity plus the velocity over lifetime; a particle whose age reaches its lifetime dies
// (a lifetime of 0 dies in the frame it is born). Particles born within a frame are spread
// over it, so emission does not depend on the frame rate.
//
// The system's frame. Shapes, start velocities and local-space modules are in the system's
// local frame, which the object's world rotation turns and its scale stretches: with the
// default `ScalingMode::Local` that is the object's own local scale (its parents' scale is
// ignored); with `Hierarchy`, its world scale. So a particle of a system with local scale s
// and a constant local-space velocity over lifetime v and force f, starting at rest with no
// gravity, travels s·v·t + s·f·t²/2 in t seconds along each axis. Gravity is world-space and is
// not scaled. Particles live in world space (`SimulationSpace::World`: they stay where they
// were emitted when the object moves) or in the local frame (`Local`: they move with it);
// snapshots report positions in that space.
//
// States. play() starts a stopped system from the beginning (a paused one resumes; a playing
// one is left alone). stop() ends emission at once; live particles finish their lives
// (StopEmittingAndClear removes them too). pause() freezes the system and its particles.
// clear() removes live particles without death events. A non-looping system stops by itself
// once its duration is over and its last particle has died. isPlaying() is true from play()
// until stop(), pause() or that natural end. Deactivating the object stops and clears the
// system; activating it plays it again when `main.playOnAwake` is set. play, stop, pause and
// clear act on the child systems too unless asked not to.
//
// Sub-emitters. A system listed as another's sub-emitter does not emit by itself; it emits
// where its parent's particles are: a Birth sub-emitter follows each parent particle through
// its life with its own rate and bursts (burst times counted from the parent particle's
// birth); a Death sub-emitter emits all its bursts' counts at the place a parent particle dies.
//
// Storage is a structure of arrays (positions, velocities, ages, ... each contiguous), which is
// what makes a hundred thousand particles a frame cheap. The order of particles changes as
// they die. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Math.h"
#include "platform/fx/Collider.h"
#include "platform/fx/MinMaxCurve.h"
#include "platform/fx/MinMaxGradient.h"
#include "platform/fx/Particle.h"
#include "platform/fx/Rng.h"

namespace glimora::fx {

class FxWorld;

enum class SimulationSpace { Local, World };
enum class ScalingMode { Local, Hierarchy };
enum class StopBehavior { StopEmitting, StopEmittingAndClear };
enum class ShapeType { Point, Sphere, Hemisphere, Cone };
enum class SubEmitterType { Birth, Death };
enum class TriggerAction { Ignore, Kill, Callback };
enum class TriggerEventType { Enter, Exit };

struct MainModule {
  float duration = 5.0f;  // seconds of emission per cycle; at least 0.05 is used
  bool loop = true;
  MinMaxCurve startDelay = 0.0f;     // seconds; drawn once per play
  MinMaxCurve startLifetime = 5.0f;  // seconds; curves run over the cycle
  MinMaxCurve startSpeed = 5.0f;     // along the shape's direction
  MinMaxCurve startSize = 1.0f;
  MinMaxGradient startColor = COLOR_WHITE;
  MinMaxCurve gravityModifier = 0.0f;  // times the scene gravity
  int maxParticles = 1000;
  SimulationSpace simulationSpace = SimulationSpace::Local;
  ScalingMode scalingMode = ScalingMode::Local;
  bool playOnAwake = true;
  float simulationSpeed = 1.0f;
  // Set: every play draws the same particles. Unset: each system draws its own.
  std::optional<std::uint32_t> randomSeed;
};

struct Burst {
  float time = 0.0f;          // seconds into the cycle
  MinMaxCurve count = 30.0f;  // rounded to a whole number
  int cycles = 1;             // 0 repeats for ever
  float interval = 0.01f;     // seconds between repeats
  float probability = 1.0f;   // chance that a repeat fires at all
};

struct EmissionModule {
  bool enabled = true;
  MinMaxCurve rateOverTime = 10.0f;  // particles per second; curves run over the cycle
  std::vector<Burst> bursts;
};

struct ShapeModule {
  bool enabled = true;  // a disabled shape emits from the centre along +z
  ShapeType type = ShapeType::Cone;
  float angle = 25.0f;  // cone: degrees from +z at the rim
  float radius = 1.0f;
  float radiusThickness = 1.0f;  // 1 emits from the whole volume, 0 from the surface
  float arc = 360.0f;            // cone: degrees of the base circle used
};

struct VelocityOverLifetimeModule {
  bool enabled = false;
  MinMaxCurve x = 0.0f, y = 0.0f, z = 0.0f;  // curves run over each particle's life
  SimulationSpace space = SimulationSpace::Local;
};

struct ForceOverLifetimeModule {
  bool enabled = false;
  MinMaxCurve x = 0.0f, y = 0.0f, z = 0.0f;  // acceleration; curves over each particle's life
  SimulationSpace space = SimulationSpace::Local;
};

struct ColorOverLifetimeModule {
  bool enabled = false;
  MinMaxGradient color = COLOR_WHITE;  // multiplies the start colour
};

struct SizeOverLifetimeModule {
  bool enabled = false;
  MinMaxCurve size = 1.0f;  // multiplies the start size
};

class ParticleSystem;

struct SubEmitter {
  engine::Handle<ParticleSystem> system;
  SubEmitterType type = SubEmitterType::Death;
  float probability = 1.0f;   // chance per parent particle
  bool inheritColor = false;  // sub-particles take the parent particle's colour as a tint
};

struct SubEmittersModule {
  bool enabled = true;
  std::vector<SubEmitter> emitters;
  void add(ParticleSystem& system, SubEmitterType type, float probability = 1.0f,
           bool inheritColor = false);
};

// A floor under the particles: the world plane y = `height`. At the end of each frame a
// particle found below it is put back on it and either bounces (its speed into the floor
// turned round and scaled by `bounce`, its speed along the floor scaled by 1 - `dampen`, and
// `lifetimeLoss` of its lifetime taken away) or, with `kill`, dies there (a death
// sub-emitter fires on the floor). Off by default: only systems that burn on the ground use it.
struct FloorCollisionModule {
  bool enabled = false;
  float height = 0.0f;
  bool kill = false;
  float bounce = 0.3f;        // 0..1
  float dampen = 0.5f;        // 0..1
  float lifetimeLoss = 0.0f;  // 0..1 of the particle's lifetime per bounce
};

struct TriggerModule {
  bool enabled = false;
  std::vector<engine::Handle<Collider>> colliders;  // at most 32 are tested
  TriggerAction enter = TriggerAction::Callback;
  TriggerAction exit = TriggerAction::Ignore;
  void addCollider(Collider& collider);
};

// Read-only view of the live particles (for renderers). Valid until the next frame or the
// next call that changes the system.
struct ParticleBuffers {
  std::span<const float> positionX, positionY, positionZ;
  std::span<const float> age, lifetime, startSize;
  std::span<const Color> startColor;
  std::span<const std::uint32_t> seed;
};

class ParticleSystem : public engine::Component {
 public:
  MainModule main;
  EmissionModule emission;
  ShapeModule shape;
  VelocityOverLifetimeModule velocityOverLifetime;
  ForceOverLifetimeModule forceOverLifetime;
  ColorOverLifetimeModule colorOverLifetime;
  SizeOverLifetimeModule sizeOverLifetime;
  SubEmittersModule subEmitters;
  TriggerModule trigger;
  FloorCollisionModule floorCollision;

  void play(bool withChildren = true);
  void stop(bool withChildren = true, StopBehavior behavior = StopBehavior::StopEmitting);
  void pause(bool withChildren = true);
  void clear(bool withChildren = true);
  // Emits `count` particles at once from the shape (up to the maximum), playing or not.
  void emit(int count);

  bool isPlaying() const { return state_ == State::Playing; }
  bool isPaused() const { return state_ == State::Paused; }
  bool isStopped() const { return state_ == State::Stopped; }
  // Playing, past neither the end of a non-looping cycle nor a stop.
  bool isEmitting() const;
  // Emitting or with live particles (in the child systems too, unless asked not to).
  bool isAlive(bool withChildren = true) const;
  // Listed as another system's sub-emitter (as of the last frame).
  bool usedAsSubEmitter() const { return usedAsSubEmitter_; }

  int particleCount() const { return static_cast<int>(seed_.size()); }
  // Seconds into the current cycle (0 during the start delay).
  float time() const;

  // Copies the live particles into `out`, resized to the particle count; returns the count.
  int getParticles(std::vector<Particle>& out) const;
  std::vector<Particle> particles() const;
  ParticleBuffers buffers() const;

  // The particles that entered (or left) a trigger volume in the last frame.
  int getTriggerParticles(TriggerEventType type, std::vector<Particle>& out) const;
  // Raised at the end of a frame's update of this system when particles entered or left a
  // trigger volume whose action is Callback.
  engine::Event<ParticleSystem&> particleTrigger;

 protected:
  void onCreated() override;
  void onEnabled() override;
  void onDisabled() override;
  void onDestroyed() override;

 private:
  friend class FxWorld;
  enum class State { Stopped, Playing, Paused };

  // Where new particles come from: the object's pose (or a parent particle's place).
  struct Frame {
    engine::Mat4 simFromLocal{1.0f};  // shape/local frame to simulation space
    engine::Mat4 worldFromSim{1.0f};  // simulation space to world
    engine::Mat4 simFromWorld{1.0f};
    glm::mat3 simDirFromLocal{1.0f};  // directions: local frame to simulation space
    glm::mat3 simDirFromWorld{1.0f};
  };
  struct PendingSpawn {
    engine::Vec3 worldPosition;
    Color tint;
    int count;
    float age;  // seconds already lived by the end of the frame (born mid-frame)
  };
  // The accelerations and extra velocity of this frame, in simulation space.
  struct Motion {
    engine::Vec3 gravity{0.0f};
    glm::mat3 forceDir{1.0f}, volDir{1.0f};
    bool uniform = true;  // no per-particle values: one acceleration and velocity for all
    engine::Vec3 acceleration{0.0f};   // gravity plus the constant force axes
    engine::Vec3 extraVelocity{0.0f};  // the constant velocity-over-lifetime axes
    // Axes whose value differs per particle: random between two constants, or a curve over
    // the particle's life baked into a table for the frame.
    struct Axis {
      enum class Kind : std::uint8_t { None, Random, Curve } kind = Kind::None;
      float min = 0.0f, max = 0.0f;
      static constexpr int SEGMENTS = 64;
      float table[SEGMENTS + 1] = {};
      float operator()(float t, std::uint32_t seed, std::uint32_t salt) const;
    };
    Axis forceAxis[3], velocityAxis[3];
  };

  void startPlaying();
  void stopSelf(StopBehavior behavior);
  Frame currentFrame() const;
  engine::Vec3 scale() const;

  // Frame work, called by FxWorld in this order for every system, then the next step for all.
  void advance(float dt);  // emission, motion, deaths
  void spawnPending();     // sub-emissions queued by parents this frame
  void checkTriggers();    // trigger volumes, events
  bool needsUpdate() const;

  void emitInterval(const Frame& f, float start, float end, float extraAge);
  void spawnFromShape(const Frame& f, float age, const Color* tint,
                      const engine::Vec3* worldOrigin);
  void spawn(const engine::Vec3& position, const engine::Vec3& velocity, float lifetime, float age,
             float size, const Color& color);
  Motion motion(const Frame& f) const;
  // True when a particle reached its lifetime.
  bool integrate(float dt);
  void stepParticle(std::size_t i, float dt, const Motion& m);
  // Bounces or kills the particles below the floor (floorCollision).
  void collideWithFloor(const Frame& f);
  // Removes the particles from index `from` on that reached their lifetime.
  void retireDead(std::size_t from = 0);
  void removeAt(std::size_t i);
  void queueSubEmission(SubEmitterType type, std::size_t particle, float fromAge, float toAge,
                        float overshoot = 0.0f);
  bool hasSubEmitter(SubEmitterType type) const;
  Particle snapshot(std::size_t i, const Frame& f) const;
  engine::Vec3 animatedVelocity(std::size_t i, const Frame& f) const;
  float cycleFraction() const;
  void raiseTriggerEvent();

  State state_ = State::Stopped;
  double elapsed_ = 0.0;  // seconds since play (start delay included)
  double delay_ = 0.0;    // below 0: not drawn yet
  Motion motion_;
  float emitAccumulator_ = 0.0f;
  bool emissionOver_ = false;  // a non-looping cycle ran out, or stop()
  bool usedAsSubEmitter_ = false;
  std::uint32_t seedBase_ = 0;
  std::uint32_t births_ = 0;
  Rng rng_;
  std::weak_ptr<FxWorld> world_;

  // The particles, one array per attribute.
  std::vector<float> px_, py_, pz_, vx_, vy_, vz_, age_, life_, size_;
  std::vector<Color> color_;
  std::vector<std::uint32_t> seed_;
  std::vector<std::uint32_t> inside_;  // one bit per trigger collider

  std::vector<PendingSpawn> pending_;
  std::vector<Particle> entered_, exited_;
  bool triggerEventDue_ = false;
};

}  // namespace glimora::fx
