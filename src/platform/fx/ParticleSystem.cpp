/*
 * Simulates and emits particles held in parallel arrays, where one index means the same particle
 * in each array and the size of seed_ is the live count. advance() takes a frame of space
 * conversions, derives motion_ from it, steps the existing particles, emits births, applies the
 * floor and removes the dead. Births and deaths do not spawn into a sub-emitter directly: they
 * append to its pending_, which its own spawnPending() turns into particles. checkTriggers()
 * records collider crossings and raiseTriggerEvent() reports them afterwards. motion_ must be
 * current before a step or a birth with an age, since both read it.
 */
#include "platform/fx/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "platform/engine/SceneObject.h"
#include "platform/fx/FxWorld.h"
#include "platform/fx/ParticleSystemKernels.h"
#include "platform/fx/Physics.h"

namespace glimora::fx {

using engine::Mat4;
using engine::Vec3;
using engine::Vec4;

namespace {

// Salts for the per-particle values derived from a particle's seed.
constexpr std::uint32_t SALT_SIZE = 1, SALT_COLOR = 2, SALT_VEL_X = 3, SALT_VEL_Y = 4,
                        SALT_VEL_Z = 5, SALT_FORCE_X = 6, SALT_FORCE_Y = 7, SALT_FORCE_Z = 8,
                        SALT_GRAVITY = 9, SALT_SUB = 16;

// Keeps the duration a usable divisor: cycle fractions, fmod and the cycle loop in advance() all
// divide by it.
constexpr float MIN_DURATION = 0.05f;
// Smallest spacing of burst repeats, which keeps the divisions that skip past repeats finite. In
// emitInterval() it is also the limit below which a burst with 0 cycles fires once instead of
// repeating without end.
constexpr float MIN_BURST_INTERVAL = 0.0001f;
// A long frame of a short looping system must not loop without end.
constexpr int MAX_CYCLES_PER_FRAME = 1000;
// Each collider owns one bit of a 32-bit mask per particle, so a higher limit needs a wider mask;
// shifting 1u by 32 is undefined.
constexpr int MAX_TRIGGER_COLLIDERS = 32;

float durationOf(const MainModule& m) {
  return std::max(m.duration, MIN_DURATION);
}

// An axis scaled to zero inverts to 0 rather than infinity, so converting into a flattened space
// gives finite coordinates.
Vec3 safeInverse(const Vec3& s) {
  auto inv = [](float v) { return std::abs(v) > 1e-12f ? 1.0f / v : 0.0f; };
  return {inv(s.x), inv(s.y), inv(s.z)};
}

// Picks a height and an angle evenly, which covers the sphere evenly because bands of equal height
// have equal area. A height of 0.6 leaves a circle of radius 0.8. The max stops rounding from
// putting a negative number under the root.
Vec3 randomUnitVector(Rng& rng) {
  float z = rng.signedValue();
  float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
  float phi = rng.value() * 2.0f * std::numbers::pi_v<float>;
  return {r * std::cos(phi), r * std::sin(phi), z};
}

// A point of the shape and the direction a particle leaves it, in the local frame.
void sampleShape(const ShapeModule& shape, Rng& rng, Vec3& position, Vec3& direction) {
  if (!shape.enabled || shape.type == ShapeType::Point) {
    position = Vec3(0.0f);
    direction = engine::VEC_FORWARD;
    return;
  }
  // 0 emits from the outer surface only, 1 from the whole volume or base.
  const float thickness = std::clamp(shape.radiusThickness, 0.0f, 1.0f);
  const float radius = std::max(shape.radius, 0.0f);
  switch (shape.type) {
    case ShapeType::Sphere:
    case ShapeType::Hemisphere: {
      direction = randomUnitVector(rng);
      // Folding the lower half onto the upper one keeps the spread even without a second draw.
      if (shape.type == ShapeType::Hemisphere) direction.z = std::abs(direction.z);
      float inner = 1.0f - thickness;
      // Volume grows with the cube of the radius, so the cube root keeps the density even instead
      // of crowding the centre. With thickness 1 a draw of 0.125 gives 0.5, half way out; with
      // thickness 0 the result is always 1, the surface.
      float r = std::cbrt(inner * inner * inner + (1.0f - inner * inner * inner) * rng.value());
      position = direction * (radius * r);
      return;
    }
    case ShapeType::Cone: {
      const float angle = glm::radians(std::clamp(shape.angle, 0.0f, 90.0f));
      const float phi = rng.value() * glm::radians(std::clamp(shape.arc, 0.0f, 360.0f));
      // Without a base to spread over, the position cannot set the lean, so the direction itself
      // is drawn at random within the cone.
      if (radius <= 1e-5f) {
        // From the apex: uniform over the cone's solid angle.
        float c = 1.0f - rng.value() * (1.0f - std::cos(angle));
        float s = std::sqrt(std::max(0.0f, 1.0f - c * c));
        position = Vec3(0.0f);
        direction = {s * std::cos(phi), s * std::sin(phi), c};
        return;
      }
      float inner = 1.0f - thickness;
      // The square root does for the area of a disc what the cube root does for a volume: with
      // thickness 1 a draw of 0.25 gives 0.5. That fraction also sets the lean, so with a 30
      // degree cone this particle tilts by 15 degrees.
      float rho = std::sqrt(inner * inner + (1.0f - inner * inner) * rng.value());
      position = {rho * radius * std::cos(phi), rho * radius * std::sin(phi), 0.0f};
      // The further out on the base, the more the direction leans out, up to the cone angle.
      float tilt = rho * angle;
      direction = {std::sin(tilt) * std::cos(phi), std::sin(tilt) * std::sin(phi), std::cos(tilt)};
      return;
    }
    case ShapeType::Point:
      break;
  }
  position = Vec3(0.0f);
  direction = engine::VEC_FORWARD;
}

}  // namespace

// Holds the system by handle, which queueSubEmission() resolves at each use and skips when it
// gives null.
void SubEmittersModule::add(ParticleSystem& system, SubEmitterType type, float probability,
                            bool inheritColor) {
  emitters.push_back({system.handleAs<ParticleSystem>(), type, probability, inheritColor});
}

// The position in this list is the collider's bit in each particle's inside mask, and only the
// first MAX_TRIGGER_COLLIDERS entries are tested.
void TriggerModule::addCollider(Collider& collider) {
  colliders.push_back(collider.handleAs<Collider>());
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void ParticleSystem::onCreated() {
  auto world = FxWorld::of(scene());
  world_ = world;
  world->particleSystems.add(this);
  // seedBase_ is drawn once and particle seeds are counted up from it. They stay apart from the
  // rng_ draws, so a particle's own random values do not depend on how many draws were made before
  // its birth.
  rng_.reseed(world->nextSystemSeed());
  seedBase_ = rng_.next();
}

void ParticleSystem::onEnabled() {
  if (main.playOnAwake) startPlaying();
}

void ParticleSystem::onDisabled() {
  stopSelf(StopBehavior::StopEmittingAndClear);
}

void ParticleSystem::onDestroyed() {
  // The world may be gone before this component, so it is locked rather than assumed to exist.
  if (auto world = world_.lock()) world->particleSystems.remove(this);
}

// ---------------------------------------------------------------------------------------------
// Control

namespace {
// This helper is not a member, so callers pass lambdas written inside member functions, which may
// reach private state such as state_.
template <class Fn>
void forSystems(ParticleSystem& self, bool withChildren, Fn fn) {
  if (!withChildren) {
    fn(self);
    return;
  }
  for (ParticleSystem* ps : self.getComponentsInChildren<ParticleSystem>())
    fn(*ps);
}
}  // namespace

void ParticleSystem::play(bool withChildren) {
  forSystems(*this, withChildren, [](ParticleSystem& ps) { ps.startPlaying(); });
}

void ParticleSystem::stop(bool withChildren, StopBehavior behavior) {
  forSystems(*this, withChildren, [behavior](ParticleSystem& ps) { ps.stopSelf(behavior); });
}

// Only a playing system pauses, so a stopped one cannot be brought back to life by pause followed
// by play: that play starts afresh.
void ParticleSystem::pause(bool withChildren) {
  forSystems(*this, withChildren, [](ParticleSystem& ps) {
    if (ps.state_ == State::Playing) ps.state_ = State::Paused;
  });
}

// All the per-particle arrays must be emptied together, as code indexes every one of them up to
// the size of seed_. Queued sub-emissions go too, while the play state and the birth counter stay,
// so later particles still get new seeds.
void ParticleSystem::clear(bool withChildren) {
  forSystems(*this, withChildren, [](ParticleSystem& ps) {
    for (auto* v :
         {&ps.px_, &ps.py_, &ps.pz_, &ps.vx_, &ps.vy_, &ps.vz_, &ps.age_, &ps.life_, &ps.size_})
      v->clear();
    ps.color_.clear();
    ps.seed_.clear();
    ps.inside_.clear();
    ps.pending_.clear();
  });
}

void ParticleSystem::startPlaying() {
  if (!isActiveAndEnabled()) return;
  // Resuming keeps the elapsed time, the delay and the particles; only a start from Stopped resets
  // the clock below.
  if (state_ == State::Paused) {
    state_ = State::Playing;
    return;
  }
  // Playing again while already playing does not restart the cycle.
  if (state_ == State::Playing) return;
  state_ = State::Playing;
  elapsed_ = 0.0;
  emitAccumulator_ = 0.0f;
  emissionOver_ = false;
  // The delay and a fixed seed are taken at the first frame of the play, so values set right
  // after the component is added (and has already started playing on awake) still count.
  delay_ = -1.0;
}

// Without clearing, live particles carry on after the stop: advance() returns early for Paused but
// not for Stopped, so they still move and die.
void ParticleSystem::stopSelf(StopBehavior behavior) {
  if (state_ != State::Stopped) {
    state_ = State::Stopped;
    emissionOver_ = true;
  }
  if (behavior == StopBehavior::StopEmittingAndClear) clear(false);
}

// Works in any play state and ignores the emission module; the particles appear at once with age
// 0, up to main.maxParticles.
void ParticleSystem::emit(int count) {
  if (count <= 0) return;
  Frame f = currentFrame();
  motion_ = motion(f);
  for (int i = 0; i < count; ++i)
    spawnFromShape(f, 0.0f, nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Queries

bool ParticleSystem::isEmitting() const {
  // Also true during the start delay, before the first birth.
  return state_ == State::Playing && !emissionOver_;
}

bool ParticleSystem::isAlive(bool withChildren) const {
  auto alive = [](const ParticleSystem& ps) {
    // Queued sub-emissions count as alive, since they become particles at the next spawnPending().
    return ps.isEmitting() || !ps.seed_.empty() || !ps.pending_.empty();
  };
  if (!withChildren) return alive(*this);
  for (const ParticleSystem* ps : getComponentsInChildren<ParticleSystem>()) {
    if (alive(*ps)) return true;
  }
  return alive(*this);
}

// Time within the cycle, 0 until the delay has been taken and has passed. With a delay of 1, a
// duration of 5 and 8 seconds elapsed, a looping system gives 2 and a non-looping one stays at 5.
float ParticleSystem::time() const {
  if (state_ == State::Stopped || delay_ < 0.0 || elapsed_ < delay_) return 0.0f;
  const double t = elapsed_ - delay_, dur = durationOf(main);
  return static_cast<float>(main.loop ? std::fmod(t, dur) : std::min(t, dur));
}

float ParticleSystem::cycleFraction() const {
  return time() / durationOf(main);
}

// Local scaling leaves out the scale of the parents.
Vec3 ParticleSystem::scale() const {
  return main.scalingMode == ScalingMode::Local ? transform().localScale()
                                                : transform().lossyScale();
}

// Builds the conversions between local, world and simulation space. Simulation space equals either
// world or local space, so the conversions between the two equal spaces keep their defaults and
// only the others are filled in.
ParticleSystem::Frame ParticleSystem::currentFrame() const {
  const engine::Transform& t = transform();
  const Vec3 pos = t.position(), s = scale();
  const engine::Quat rot = t.rotation();
  const glm::mat3 r = glm::mat3_cast(rot);
  const glm::mat3 rs =
      r * glm::mat3(glm::vec3(s.x, 0, 0), glm::vec3(0, s.y, 0), glm::vec3(0, 0, s.z));
  const Vec3 is = safeInverse(s);
  // The inverse of rotation times scale is the inverse scale times the transposed rotation, as a
  // rotation's transpose is its inverse. Building it this way also copes with a zero scale, which
  // a general matrix inverse would not.
  const glm::mat3 inverseRs =
      glm::mat3(glm::vec3(is.x, 0, 0), glm::vec3(0, is.y, 0), glm::vec3(0, 0, is.z)) *
      glm::transpose(r);
  Frame f;
  const Mat4 worldFromLocal = engine::trs(pos, rot, s);
  if (main.simulationSpace == SimulationSpace::World) {
    f.simFromLocal = worldFromLocal;
    f.simDirFromLocal = rs;
  } else {
    f.worldFromSim = worldFromLocal;
    Mat4 inv(inverseRs);
    // Undoing "rotate and scale, then move" means subtracting the position first; multiplied out,
    // that leaves minus the inverse applied to the position as the translation.
    inv[3] = Vec4(-(inverseRs * pos), 1.0f);
    f.simFromWorld = inv;
    f.simDirFromWorld = inverseRs;
  }
  return f;
}

// Derives the reported values from the arrays on demand. Random choices come from the seed and a
// salt, so a particle gives the same answer in each snapshot instead of flickering.
Particle ParticleSystem::snapshot(std::size_t i, const Frame& f) const {
  Particle p;
  p.position = {px_[i], py_[i], pz_[i]};
  p.velocity = {vx_[i], vy_[i], vz_[i]};
  p.totalVelocity = p.velocity + animatedVelocity(i, f);
  p.startLifetime = life_[i];
  p.remainingLifetime = std::max(life_[i] - age_[i], 0.0f);
  p.startSize = size_[i];
  // A particle with no lifetime counts as being at the end of its life, which avoids dividing by
  // zero.
  const float t = life_[i] > 0.0f ? std::clamp(age_[i] / life_[i], 0.0f, 1.0f) : 1.0f;
  p.size = p.startSize;
  if (sizeOverLifetime.enabled) {
    p.size *= sizeOverLifetime.size.evaluate(t, unitFromSeed(seed_[i], SALT_SIZE));
  }
  p.startColor = color_[i];
  p.color = p.startColor;
  if (colorOverLifetime.enabled) {
    p.color *= colorOverLifetime.color.evaluate(t, unitFromSeed(seed_[i], SALT_COLOR));
  }
  p.randomSeed = seed_[i];
  return p;
}

// The velocity-over-lifetime term of one particle, evaluated from the curves themselves where the
// step reads the tables in Motion. It must use the same salts as the step, or the reported
// velocity would differ from the one that moves the particle.
Vec3 ParticleSystem::animatedVelocity(std::size_t i, const Frame& f) const {
  const auto& m = velocityOverLifetime;
  if (!m.enabled) return Vec3(0.0f);
  const float t = life_[i] > 0.0f ? std::clamp(age_[i] / life_[i], 0.0f, 1.0f) : 1.0f;
  const std::uint32_t s = seed_[i];
  Vec3 v(m.x.evaluate(t, unitFromSeed(s, SALT_VEL_X)), m.y.evaluate(t, unitFromSeed(s, SALT_VEL_Y)),
         m.z.evaluate(t, unitFromSeed(s, SALT_VEL_Z)));
  return m.space == SimulationSpace::Local ? f.simDirFromLocal * v : f.simDirFromWorld * v;
}

// Resizes the given vector instead of making a new one, so a caller that keeps it between frames
// avoids allocating again. Entries follow the array order, which changes when particles are
// removed.
int ParticleSystem::getParticles(std::vector<Particle>& out) const {
  out.resize(seed_.size());
  const Frame f = currentFrame();
  for (std::size_t i = 0; i < seed_.size(); ++i)
    out[i] = snapshot(i, f);
  return static_cast<int>(out.size());
}

std::vector<Particle> ParticleSystem::particles() const {
  std::vector<Particle> out;
  getParticles(out);
  return out;
}

ParticleBuffers ParticleSystem::buffers() const {
  return {px_, py_, pz_, age_, life_, size_, color_, seed_};
}

// Returns what the latest checkTriggers() recorded. A list fills only when the matching trigger
// action is Callback.
int ParticleSystem::getTriggerParticles(TriggerEventType type, std::vector<Particle>& out) const {
  out = type == TriggerEventType::Enter ? entered_ : exited_;
  return static_cast<int>(out.size());
}

// ---------------------------------------------------------------------------------------------
// The frame

bool ParticleSystem::needsUpdate() const {
  // A stopped system still needs frames until its last particle has died and its queue is spawned.
  return state_ != State::Stopped || !seed_.empty() || !pending_.empty();
}

void ParticleSystem::advance(float dt) {
  // Written as a negated comparison so that a NaN time step is rejected as well.
  if (state_ == State::Paused || !(dt > 0.0f)) return;
  dt *= std::max(main.simulationSpeed, 0.0f);
  if (dt <= 0.0f) return;
  if (state_ == State::Playing && delay_ < 0.0) {
    // A fixed seed resets the generator, the seed base and the birth counter together; leaving one
    // out would make repeated plays differ.
    if (main.randomSeed) {
      rng_.reseed(*main.randomSeed);
      seedBase_ = mix32(*main.randomSeed);
      births_ = 0;
    }
    // Clamped at 0 because a negative delay_ means "not taken yet" and would cause a new draw each
    // frame.
    delay_ = std::max(0.0f, main.startDelay.evaluate(0.0f, rng_.value()));
  }
  const Frame f = currentFrame();
  motion_ = motion(f);

  // Particles from this index on are born during this frame. They are stepped by spawn() for their
  // own part of it, so integrate() has to run before any birth or they would move twice.
  const std::size_t existing = seed_.size();
  const bool anyAged = integrate(dt);
  if (hasSubEmitter(SubEmitterType::Birth)) {
    for (std::size_t i = 0; i < existing; ++i)
      queueSubEmission(SubEmitterType::Birth, i, age_[i] - dt, age_[i]);
  }

  if (state_ == State::Playing) {
    // Time since the delay ended, negative while it runs. With a delay of 0.5, 0.4 elapsed and a
    // step of 0.2, it goes from -0.1 to 0.1 and births are spread over 0 to 0.1 only.
    const double before = elapsed_ - delay_;
    elapsed_ += dt;
    const double now = elapsed_ - delay_;
    const double dur = durationOf(main);
    if (now > 0.0 && !emissionOver_ && emission.enabled && !usedAsSubEmitter_) {
      double s = std::max(before, 0.0);
      if (!main.loop) {
        const double e = std::min(now, dur);
        if (s < e) emitInterval(f, float(s), float(e), float(now - e));
      } else {
        int cycles = 0;
        // One pass per cycle touched. With a duration of 1 and a frame from 0.9 to 1.2, it emits
        // cycle time 0.9 to 1.0 with 0.2 of extra age, then 0 to 0.2 with none.
        while (s < now && cycles++ < MAX_CYCLES_PER_FRAME) {
          const double cycleStart = std::floor(s / dur) * dur;
          double e = std::min(now, cycleStart + dur);
          if (e <= s) e = now;  // rounding at a cycle edge
          emitInterval(f, float(s - cycleStart), float(e - cycleStart), float(now - e));
          s = e;
        }
      }
    }
    // Set even when the emission module is off, so a system without births of its own can still
    // finish and stop.
    if (!main.loop && now >= dur) emissionOver_ = true;
  }

  bool anyLanded = false;
  if (floorCollision.enabled && !seed_.empty()) {
    collideWithFloor(f);
    // A kill or a lifetime loss can end a particle that had not aged out.
    anyLanded = floorCollision.kill || floorCollision.lifetimeLoss > 0.0f;
  }
  // When no particle that was there before reached its lifetime, only those born this frame
  // can have.
  retireDead(anyAged || anyLanded ? 0 : existing);
  // A system that does not loop stops by itself, but only once its last particle and its queue are
  // gone.
  if (state_ == State::Playing && emissionOver_ && !main.loop && seed_.empty() &&
      pending_.empty()) {
    state_ = State::Stopped;
  }
}

// Emits the births of one stretch of a single cycle. The start and end are cycle times, and
// extraAge is the time from that end to the end of the frame, which each birth has already lived
// as well.
void ParticleSystem::emitInterval(const Frame& f, float start, float end, float extraAge) {
  const float dur = durationOf(main);
  // Births past the maximum count would be dropped anyway; never loop over more of them.
  auto room = [this] {
    return std::max<long long>(0, main.maxParticles - static_cast<long long>(seed_.size()));
  };
  const float rate = emission.rateOverTime.evaluate(start / dur, rng_.value());
  if (rate > 0.0f && std::isfinite(rate)) {
    // Births fall where the running emission count passes a whole number, the first one at
    // the very start of the cycle.
    const double from = emitAccumulator_;
    const double to = from + static_cast<double>(rate) * (end - start);
    // With an accumulator of 0.4, a rate of 10 and a stretch of 0.25 the count runs from 0.4 to
    // 2.9: births 1 and 2 fall 0.06 and 0.16 after the start, and 0.9 is carried on. The end is
    // exclusive, so a count landing on a whole number leaves that birth to the next stretch.
    const auto first = static_cast<long long>(std::ceil(from));
    const auto last = std::min(static_cast<long long>(std::ceil(to)) - 1, first + room() - 1);
    for (long long k = first; k <= last; ++k) {
      const double born = start + (static_cast<double>(k) - from) / rate;
      spawnFromShape(f, static_cast<float>(end - born) + extraAge, nullptr, nullptr);
    }
    // Only the fraction is kept, so births dropped for lack of room are not made up later.
    emitAccumulator_ = static_cast<float>(to - std::floor(to));
  }
  for (const Burst& b : emission.bursts) {
    const bool once = b.cycles == 0 && b.interval < MIN_BURST_INTERVAL;
    const int cycles = once ? 1 : b.cycles;
    const float interval = std::max(b.interval, MIN_BURST_INTERVAL);
    // Repeats before this interval are skipped by arithmetic, not one by one.
    long long c =
        b.time < start ? static_cast<long long>(std::floor((start - b.time) / interval)) : 0;
    // The skip may land one repeat early, which the check against start passes over: with a burst
    // at 0, an interval of 0.1 and a start of 0.35, c begins at 3 (time 0.3) and the first to fire
    // is at 0.4.
    for (; cycles == 0 || c < cycles; ++c) {
      const float t = b.time + static_cast<float>(c) * interval;
      // The start is inclusive and the end exclusive, so a burst on the border of two stretches
      // fires in one of them, not both.
      if (t >= end || room() == 0) break;
      if (t < start) continue;
      // Each repeat of a burst rolls for itself.
      if (b.probability < 1.0f && rng_.value() >= b.probability) continue;
      const double wanted = std::round(b.count.evaluate(start / dur, rng_.value()));
      // Capped before the cast because converting a double too large for the integer type is
      // undefined; negative and NaN counts give 0.
      const long long n = std::min<long long>(
          room(), wanted > 0.0 ? static_cast<long long>(std::min(wanted, 1e12)) : 0);
      for (long long k = 0; k < n; ++k)
        spawnFromShape(f, (end - t) + extraAge, nullptr, nullptr);
    }
  }
}

void ParticleSystem::spawnFromShape(const Frame& f, float age, const Color* tint,
                                    const Vec3* worldOrigin) {
  if (static_cast<int>(seed_.size()) >= main.maxParticles) return;
  Vec3 local, dir;
  sampleShape(shape, rng_, local, dir);
  // Each value below makes its draw even when its curve is a constant, so with a fixed seed,
  // switching one of them to random leaves the others' draws unchanged. Reordering these lines
  // would change what a fixed seed produces.
  const float cf = cycleFraction();
  const float speed = main.startSpeed.evaluate(cf, rng_.value());
  // For a sub-emission the parent particle's position replaces this system's own, while the
  // shape's offset still gets this system's rotation and scale.
  Vec3 position = worldOrigin
                      ? Vec3(f.simFromWorld * Vec4(*worldOrigin, 1.0f)) + f.simDirFromLocal * local
                      : Vec3(f.simFromLocal * Vec4(local, 1.0f));
  Vec3 velocity = f.simDirFromLocal * (dir * speed);
  const float lifetime = std::max(0.0f, main.startLifetime.evaluate(cf, rng_.value()));
  const float size = main.startSize.evaluate(cf, rng_.value());
  Color color = main.startColor.evaluate(cf, rng_.value());
  if (tint) color *= *tint;
  spawn(position, velocity, lifetime, age, size, color);
}

// Appends one entry to each per-particle array; a new array has to be added here, in removeAt()
// and in clear() to stay aligned.
void ParticleSystem::spawn(const Vec3& position, const Vec3& velocity, float lifetime, float age,
                           float size, const Color& color) {
  if (static_cast<int>(seed_.size()) >= main.maxParticles) return;
  px_.push_back(position.x);
  py_.push_back(position.y);
  pz_.push_back(position.z);
  vx_.push_back(velocity.x);
  vy_.push_back(velocity.y);
  vz_.push_back(velocity.z);
  age_.push_back(0.0f);
  life_.push_back(lifetime);
  size_.push_back(size);
  color_.push_back(color);
  seed_.push_back(mix32(seedBase_ + births_++));
  // Starts as outside all colliders, so a particle born inside one counts as entering at the next
  // checkTriggers().
  inside_.push_back(0);
  const std::size_t i = seed_.size() - 1;
  // Born part-way through the frame: it has already lived the rest of it.
  if (age > 0.0f) stepParticle(i, age, motion_);
  // The age range starts at -1 so that a burst at time 0 lies after its beginning and is counted.
  if (hasSubEmitter(SubEmitterType::Birth))
    queueSubEmission(SubEmitterType::Birth, i, -1.0f, age_[i]);
}

// Reduces the modules to what a step needs. Constant axes are folded into one acceleration and one
// extra velocity for all particles; random and curve axes stay per particle and clear the uniform
// flag, which selects the slower path.
ParticleSystem::Motion ParticleSystem::motion(const Frame& f) const {
  Motion m;
  // The random pick uses the system's seed rather than a particle's, so all particles share one
  // gravity.
  m.gravity = f.simDirFromWorld *
              (Physics::gravity() * main.gravityModifier.evaluate(
                                        cycleFraction(), unitFromSeed(seedBase_, SALT_GRAVITY)));
  const auto& force = forceOverLifetime;
  const auto& vol = velocityOverLifetime;
  m.forceDir = force.space == SimulationSpace::Local ? f.simDirFromLocal : f.simDirFromWorld;
  m.volDir = vol.space == SimulationSpace::Local ? f.simDirFromLocal : f.simDirFromWorld;
  m.acceleration = m.gravity;
  const MinMaxCurve* forceCurves[3] = {&force.x, &force.y, &force.z};
  const MinMaxCurve* volCurves[3] = {&vol.x, &vol.y, &vol.z};
  Vec3 constantForce(0.0f), constantVelocity(0.0f);
  auto prepare = [&m](const MinMaxCurve& c, float& constant, Motion::Axis& axis) {
    switch (c.mode) {
      case CurveMode::Constant:
        constant = c.constant;
        return;
      case CurveMode::TwoConstants:
        axis.kind = Motion::Axis::Kind::Random;
        axis.min = c.constantMin;
        axis.max = c.constantMax;
        break;
      case CurveMode::Curve:
        axis.kind = Motion::Axis::Kind::Curve;
        // Samples one point more than there are segments, because the look-up reads both ends of a
        // segment.
        for (int k = 0; k <= Motion::Axis::SEGMENTS; ++k) {
          axis.table[k] = c.evaluate(static_cast<float>(k) / Motion::Axis::SEGMENTS, 0.5f);
        }
        break;
    }
    m.uniform = false;
  };
  for (int axis = 0; axis < 3; ++axis) {
    if (force.enabled) prepare(*forceCurves[axis], constantForce[axis], m.forceAxis[axis]);
    if (vol.enabled) prepare(*volCurves[axis], constantVelocity[axis], m.velocityAxis[axis]);
  }
  m.acceleration += m.forceDir * constantForce;
  m.extraVelocity = m.volDir * constantVelocity;
  return m;
}

float ParticleSystem::Motion::Axis::operator()(float t, std::uint32_t seed,
                                               std::uint32_t salt) const {
  switch (kind) {
    case Kind::None:
      return 0.0f;
    case Kind::Random:
      return min + (max - min) * unitFromSeed(seed, salt);
    case Kind::Curve: {
      const float x = t * SEGMENTS;
      // At the very end of life x equals SEGMENTS; the limit keeps k + 1 inside the table, and a
      // weight of 1 then returns the last sample.
      const int k = std::min(static_cast<int>(x), SEGMENTS - 1);
      return table[k] + (table[k + 1] - table[k]) * (x - static_cast<float>(k));
    }
  }
  return 0.0f;
}

namespace {

// The per-particle axes of a module at life fraction `t`, zero on the others.
template <class Axis>
inline Vec3 perParticle(const Axis (&axes)[3], float t, std::uint32_t seed, std::uint32_t salt) {
  // Relies on the x, y and z salts of a module being consecutive numbers.
  return {axes[0](t, seed, salt), axes[1](t, seed, salt + 1), axes[2](t, seed, salt + 2)};
}

}  // namespace

// Steps one particle, for births part-way through a frame. It has to follow the same formula and
// salts as integrate(), or such a particle would change its path on its first full frame.
void ParticleSystem::stepParticle(std::size_t i, float dt, const Motion& m) {
  Vec3 a = m.acceleration, w = m.extraVelocity;
  if (!m.uniform) {
    const float t = life_[i] > 0.0f ? std::clamp(age_[i] / life_[i], 0.0f, 1.0f) : 1.0f;
    a += m.forceDir * perParticle(m.forceAxis, t, seed_[i], SALT_FORCE_X);
    w += m.volDir * perParticle(m.velocityAxis, t, seed_[i], SALT_VEL_X);
  }
  // Positions come first because they need the velocity from before the step. From rest with an
  // acceleration of -10 and a step of 0.1, a particle moves by -0.05 and ends with a velocity of
  // -1.
  px_[i] += (vx_[i] + 0.5f * a.x * dt + w.x) * dt;
  py_[i] += (vy_[i] + 0.5f * a.y * dt + w.y) * dt;
  pz_[i] += (vz_[i] + 0.5f * a.z * dt + w.z) * dt;
  vx_[i] += a.x * dt;
  vy_[i] += a.y * dt;
  vz_[i] += a.z * dt;
  age_[i] += dt;
}

namespace {

// Particles whose per-particle values are gathered together before they are stepped: few
// enough that the gathered values are still in the first-level cache when the step reads them.
constexpr std::size_t TILE = 512;

// One tile's per-particle values: the life fraction, each varying axis, and the per-particle
// parts of the acceleration and the extra velocity (x, y, z of each) in simulation space.
struct Scratch {
  alignas(64) float t[TILE];
  alignas(64) float axis[6][TILE];
  alignas(64) float part[6][TILE];
  alignas(64) float zero[TILE];  // stays 0: the part of an axis no varying value reaches
};

// Made on a thread's first per-particle frame and reused, so a frame allocates nothing.
Scratch& scratch() {
  thread_local std::unique_ptr<Scratch> s;
  // The parentheses zero the whole struct, which is what makes the zero array hold zeros.
  if (!s) s.reset(new Scratch());
  return *s;
}

}  // namespace

// Steps all particles and tells whether one reached its lifetime, which lets advance() skip the
// older particles when it looks for dead ones.
bool ParticleSystem::integrate(float dt) {
  const std::size_t n = seed_.size();
  if (n == 0) return false;
  const Motion& m = motion_;
  // One pass per frame over contiguous arrays: exact for a constant acceleration,
  // p += (v + a·dt/2 + w)·dt, v += a·dt.
  const kernels::Lanes lanes{px_.data(), py_.data(), pz_.data(),  vx_.data(),
                             vy_.data(), vz_.data(), age_.data(), life_.data()};
  const float A[3] = {m.acceleration.x, m.acceleration.y, m.acceleration.z};
  const float W[3] = {m.extraVelocity.x, m.extraVelocity.y, m.extraVelocity.z};
  if (m.uniform) return kernels::stepConstant(n, dt, A, W, lanes) > 0;

  // Per-particle values, a tile at a time: each varying axis in a pass of its own (a table
  // look-up or a hash per particle), summed into the parts of the acceleration and velocity
  // that the frame's directions reach, then one pass steps the tile. Terms of axes that do not
  // vary, or that a direction does not reach, are left out rather than added as zeros.
  const Motion::Axis* axes[6] = {&m.forceAxis[0],    &m.forceAxis[1],    &m.forceAxis[2],
                                 &m.velocityAxis[0], &m.velocityAxis[1], &m.velocityAxis[2]};
  const std::uint32_t salts[6] = {SALT_FORCE_X, SALT_FORCE_Y, SALT_FORCE_Z,
                                  SALT_VEL_X,   SALT_VEL_Y,   SALT_VEL_Z};
  const glm::mat3* directions[2] = {&m.forceDir, &m.volDir};
  bool anyCurve = false, varies[2] = {false, false};
  for (int k = 0; k < 6; ++k) {
    if (axes[k]->kind == Motion::Axis::Kind::None) continue;
    anyCurve = anyCurve || axes[k]->kind == Motion::Axis::Kind::Curve;
    // Axes 0 to 2 belong to the force and 3 to 5 to the velocity, so the division gives the
    // module.
    varies[k / 3] = true;
  }
  Scratch& s = scratch();
  const float* parts[6];
  std::uint32_t dead = 0;
  for (std::size_t tile = 0; tile < n; tile += TILE) {
    const std::size_t count = std::min(TILE, n - tile);
    // Taken before the tile is stepped, so curves are read at the age at the start of the frame;
    // random axes do not need it.
    if (anyCurve) kernels::lifeFraction(count, lanes.age + tile, lanes.life + tile, s.t);
    for (int k = 0; k < 6; ++k) {
      const Motion::Axis& axis = *axes[k];
      switch (axis.kind) {
        case Motion::Axis::Kind::None:
          break;
        case Motion::Axis::Kind::Random:
          kernels::randomBetween(count, seed_.data() + tile, salts[k], axis.min, axis.max,
                                 s.axis[k]);
          break;
        case Motion::Axis::Kind::Curve:
          kernels::curveAt(count, s.t, axis.table, Motion::Axis::SEGMENTS, s.axis[k]);
          break;
      }
    }
    // part j of a module = the sum over its varying axes k of direction[k][j] · value k, in
    // the order of the axes (as a matrix times a vector sums them).
    for (int out = 0; out < 6; ++out) {
      const int module = out / 3, j = out % 3;
      parts[out] = s.zero;
      for (int c = 0; c < 3; ++c) {
        const int k = module * 3 + c;
        // Matrices are stored by column, so this is how much axis c of the module adds to
        // component j in simulation space.
        const float coefficient = (*directions[module])[c][j];
        if (axes[k]->kind == Motion::Axis::Kind::None || coefficient == 0.0f) continue;
        // Pointing at the zeros means no term has been written yet. The first term overwrites the
        // part and later ones add to it, so values left from the last tile need no clearing.
        if (parts[out] == s.zero) {
          kernels::scaled(count, coefficient, s.axis[k], s.part[out]);
          parts[out] = s.part[out];
        } else {
          kernels::addScaled(count, coefficient, s.axis[k], s.part[out]);
        }
      }
    }
    const kernels::Lanes at{lanes.px + tile, lanes.py + tile, lanes.pz + tile,  lanes.vx + tile,
                            lanes.vy + tile, lanes.vz + tile, lanes.age + tile, lanes.life + tile};
    // A module with no varying axis passes null in place of its parts.
    dead += kernels::stepVarying(count, dt, A, W, varies[0] ? parts : nullptr,
                                 varies[1] ? parts + 3 : nullptr, at);
  }
  return dead > 0;
}

// Moves the last particle into the gap instead of shifting the arrays, so the cost does not grow
// with the count but the order changes. A loop that removes at i must look at i again.
void ParticleSystem::removeAt(std::size_t i) {
  const std::size_t last = seed_.size() - 1;
  if (i != last) {
    px_[i] = px_[last], py_[i] = py_[last], pz_[i] = pz_[last];
    vx_[i] = vx_[last], vy_[i] = vy_[last], vz_[i] = vz_[last];
    age_[i] = age_[last], life_[i] = life_[last], size_[i] = size_[last];
    color_[i] = color_[last], seed_[i] = seed_[last], inside_[i] = inside_[last];
  }
  for (auto* v : {&px_, &py_, &pz_, &vx_, &vy_, &vz_, &age_, &life_, &size_})
    v->pop_back();
  color_.pop_back();
  seed_.pop_back();
  inside_.pop_back();
}

void ParticleSystem::collideWithFloor(const Frame& f) {
  const FloorCollisionModule& c = floorCollision;
  const float floorY = c.height;
  const float bounce = std::clamp(c.bounce, 0.0f, 1.0f);
  const float keepAlong = 1.0f - std::clamp(c.dampen, 0.0f, 1.0f);
  const float loss = std::clamp(c.lifetimeLoss, 0.0f, 1.0f);
  const bool world = main.simulationSpace == SimulationSpace::World;
  // Dropping the translation leaves the part that turns and scales directions.
  const glm::mat3 worldDirFromSim(f.worldFromSim);
  for (std::size_t i = 0; i < seed_.size(); ++i) {
    Vec3 p{px_[i], py_[i], pz_[i]};
    if (!world) p = Vec3(f.worldFromSim * Vec4(p, 1.0f));
    if (!(p.y < floorY)) continue;
    if (c.kill) {
      // Dies where it met the floor.
      p.y = floorY;
      // Only marks the particle as expired; retireDead() removes it later in the frame, so its
      // death sub-emitters start from the floor point stored below.
      age_[i] = std::max(age_[i], life_[i]);
    } else {
      Vec3 v{vx_[i], vy_[i], vz_[i]};
      if (!world) v = worldDirFromSim * v;
      // Mirrored back above the floor by the part of the fall a bounce keeps.
      p.y = floorY + (floorY - p.y) * bounce;
      // A particle already rising keeps its speed. With the floor at 0, a bounce of 0.5, a height
      // of -0.2 and a fall of -4, it ends at 0.1 moving up at 2.
      if (v.y < 0.0f) v.y = -v.y * bounce;
      v.x *= keepAlong;
      v.z *= keepAlong;
      if (!world) v = f.simDirFromWorld * v;
      vx_[i] = v.x, vy_[i] = v.y, vz_[i] = v.z;
      // The loss is a share of the whole lifetime, not of what remains: a lifetime of 4 and a loss
      // of 0.25 cost 1 second per contact.
      if (loss > 0.0f) age_[i] += life_[i] * loss;
    }
    if (!world) p = Vec3(f.simFromWorld * Vec4(p, 1.0f));
    px_[i] = p.x, py_[i] = p.y, pz_[i] = p.z;
  }
}

void ParticleSystem::retireDead(std::size_t from) {
  const bool deathEmitters = hasSubEmitter(SubEmitterType::Death);
  // The index stays put after a removal because another particle now sits there. Death emission is
  // queued first, while the entry still holds the dying particle's values.
  for (std::size_t i = from; i < seed_.size();) {
    if (age_[i] >= life_[i]) {
      if (deathEmitters) queueSubEmission(SubEmitterType::Death, i, 0.0f, 0.0f, age_[i] - life_[i]);
      removeAt(i);
    } else {
      ++i;
    }
  }
}

bool ParticleSystem::hasSubEmitter(SubEmitterType type) const {
  if (!subEmitters.enabled) return false;
  for (const SubEmitter& se : subEmitters.emitters) {
    if (se.type == type) return true;
  }
  return false;
}

// Counts what a particle releases while its age goes from just after fromAge up to and including
// toAge, and queues it on each matching system. For deaths the ages are unused, and overshoot is
// how long ago within the frame it died.
void ParticleSystem::queueSubEmission(SubEmitterType type, std::size_t i, float fromAge,
                                      float toAge, float overshoot) {
  if (!subEmitters.enabled) return;
  for (std::size_t k = 0; k < subEmitters.emitters.size(); ++k) {
    const SubEmitter& se = subEmitters.emitters[k];
    if (se.type != type) continue;
    ParticleSystem* sub = se.system.get();
    if (!sub || sub == this || !sub->isActiveAndEnabled()) continue;
    // The salt depends on the sub-emitter's index, so each one decides separately, and the seed
    // makes that decision the same for the particle's whole life.
    const std::uint32_t salt = SALT_SUB + static_cast<std::uint32_t>(k);
    if (se.probability < 1.0f && unitFromSeed(seed_[i], salt) >= se.probability) continue;
    double count = 0.0;
    const EmissionModule& em = sub->emission;
    const float life = std::max(life_[i], 1e-6f);
    if (type == SubEmitterType::Death) {
      // A death releases all bursts at once, whatever their times, and ignores the rate.
      for (const Burst& b : em.bursts)
        count += std::round(b.count.evaluate(1.0f, unitFromSeed(seed_[i], salt + 64)));
    } else {
      // The parent particle is an emitter for its whole life: rate births fall on a fixed
      // grid offset per particle, bursts at their times since the particle's birth.
      const float rate = em.rateOverTime.evaluate(std::clamp(toAge / life, 0.0f, 1.0f), 0.5f);
      if (em.enabled && rate > 0.0f) {
        const float phase = unitFromSeed(seed_[i], salt + 128);
        const float a0 = std::max(fromAge, 0.0f);
        // Counts whole numbers passed by rate times age plus phase. At a rate of 10 and a phase of
        // 0.3, going from age 0.1 to 0.2 passes from 1.3 to 2.3 and gives one birth. No remainder
        // has to be stored per particle.
        count += std::floor(double(rate) * toAge + phase) -
                 (fromAge < 0.0f ? std::floor(phase) : std::floor(double(rate) * a0 + phase));
      }
      for (const Burst& b : em.bursts) {
        const int cycles = b.cycles <= 0 ? 1 : b.cycles;
        const float interval = std::max(b.interval, MIN_BURST_INTERVAL);
        // The limit is applied before the cast so that a tiny interval cannot overflow the int.
        int c = b.time < fromAge ? static_cast<int>(std::min<double>(
                                       std::floor((fromAge - b.time) / interval), cycles))
                                 : 0;
        for (; c < cycles; ++c) {
          const float t = b.time + static_cast<float>(c) * interval;
          if (t > toAge) break;
          if (t > fromAge) count += std::round(b.count.evaluate(0.0f, 0.5f));
        }
      }
    }
    // Rejects NaN too, which a plain "less than 1" test would let through.
    if (!(count >= 1.0)) continue;
    const int n = static_cast<int>(std::min(count, double(std::max(sub->main.maxParticles, 0))));
    const Frame f = currentFrame();
    Vec3 at(px_[i], py_[i], pz_[i]);
    if (overshoot > 0.0f) {
      // It died part-way through the frame: back to where it was then.
      const Vec3 w = motion_.uniform ? motion_.extraVelocity : animatedVelocity(i, f);
      // At a velocity of 3 and an overshoot of 0.01 this goes back 0.03.
      at -= (Vec3(vx_[i], vy_[i], vz_[i]) + w) * overshoot;
    }
    // Queued in world space because the receiving system may simulate in a different space and
    // converts with its own frame.
    const Vec3 world = Vec3(f.worldFromSim * Vec4(at, 1.0f));
    Color tint = se.inheritColor ? snapshot(i, f).color : COLOR_WHITE;
    // The overshoot becomes the age of the new particles, so they have already lived the time
    // since the parent died.
    sub->pending_.push_back({world, tint, n, overshoot});
  }
}

void ParticleSystem::spawnPending() {
  if (pending_.empty()) return;
  auto pending = std::move(pending_);
  // A moved-from vector has no guaranteed contents, so it is cleared explicitly.
  pending_.clear();
  const Frame f = currentFrame();
  // Queued births can carry an age and are then stepped with motion_, which may be out of date
  // here.
  motion_ = motion(f);
  for (const PendingSpawn& p : pending) {
    for (int k = 0; k < p.count && static_cast<int>(seed_.size()) < main.maxParticles; ++k)
      spawnFromShape(f, p.age, &p.tint, &p.worldPosition);
  }
}

// Compares the colliders each particle is in now with those at the last check, applies the kill
// actions and keeps snapshots for callbacks. The lists are emptied before the early return, so
// they never show an older check.
void ParticleSystem::checkTriggers() {
  entered_.clear();
  exited_.clear();
  triggerEventDue_ = false;
  if (!trigger.enabled || trigger.colliders.empty() || seed_.empty()) return;
  struct Probe {
    ColliderVolume volume;
    std::uint32_t bit;
  };
  std::vector<Probe> probes;
  const int n = std::min<int>(static_cast<int>(trigger.colliders.size()), MAX_TRIGGER_COLLIDERS);
  for (int c = 0; c < n; ++c) {
    Collider* col = trigger.colliders[c].get();
    // The bit follows the list position even when others are skipped. A collider that is disabled
    // gets no probe, so particles that were inside it count as leaving.
    if (col && col->isActiveAndEnabled()) probes.push_back({col->volume(), 1u << c});
  }
  const Frame f = currentFrame();
  const bool local = main.simulationSpace == SimulationSpace::Local;
  std::vector<std::size_t> killed;
  for (std::size_t i = 0; i < seed_.size(); ++i) {
    Vec3 p(px_[i], py_[i], pz_[i]);
    if (local) p = Vec3(f.worldFromSim * Vec4(p, 1.0f));
    std::uint32_t mask = 0;
    for (const Probe& probe : probes) {
      if (probe.volume.contains(p)) mask |= probe.bit;
    }
    const std::uint32_t was = inside_[i];
    inside_[i] = mask;
    // Both can hold at once: moving straight from collider 0 to collider 1 changes the mask from
    // 01 to 10, an enter and an exit.
    const bool entered = (mask & ~was) != 0, left = (was & ~mask) != 0;
    bool kill = false;
    if (entered) {
      if (trigger.enter == TriggerAction::Callback) entered_.push_back(snapshot(i, f));
      kill = kill || trigger.enter == TriggerAction::Kill;
    }
    if (left) {
      if (trigger.exit == TriggerAction::Callback) exited_.push_back(snapshot(i, f));
      kill = kill || trigger.exit == TriggerAction::Kill;
    }
    if (kill) killed.push_back(i);
  }
  // Highest index first, so swapping the last particle in never moves one still to be removed.
  for (auto it = killed.rbegin(); it != killed.rend(); ++it) {
    // Queued before the removal, which overwrites or drops this entry.
    if (subEmitters.enabled) queueSubEmission(SubEmitterType::Death, *it, 0.0f, 0.0f);
    removeAt(*it);
  }
  triggerEventDue_ = !entered_.empty() || !exited_.empty();
}

void ParticleSystem::raiseTriggerEvent() {
  if (!triggerEventDue_) return;
  // Cleared before the handlers run, so a nested call from one of them does not raise the event
  // again.
  triggerEventDue_ = false;
  particleTrigger.raise(*this);
}

}  // namespace glimora::fx
