// Particle systems: emission over time, motion in the system's scaled frame, states,
// sub-emitters, seeds, snapshots and trigger volumes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "FxFixtures.h"
#include "platform/fx/SphereCollider.h"

namespace glimora::fx::testing {
namespace {

using engine::Vec3;

// Drives particle systems through simulated frames and checks particle counts, play states and
// snapshots against values worked out by hand. The helper supplies a quiet system with no rate, no
// shape, no start speed and a 100 s lifetime, so a test switches on just the modules it measures
// and particles do not die by accident. Settings go in before the first frame, frames are then
// advanced by ticking the scene, and results are read back as particle snapshots. Two tests build
// a scene per case instead, so that one case's particles and timing cannot reach the next.
struct Particles : FxTest {
  ParticleSystem& make(const char* name = "Fx") {
    auto& ps = scene.createObject(name).addComponent<ParticleSystem>();
    ps.main.startSpeed = 0.0f;
    ps.main.startLifetime = 100.0f;
    ps.emission.rateOverTime = 0.0f;
    ps.shape.enabled = false;
    return ps;
  }
};

// The 100 s lifetime means nothing dies, so the particle count equals the number of births. At 30
// frames a second the 0.45 s case really runs 14 frames, to about 0.467 s, and still gives 5
// because the next birth is due at 0.5.
TEST_F(Particles, RateEmissionCountsTheSameAtAnyFrameRate) {
  struct Case {
    double dt;
    double seconds;
    int expected;
  };
  // Rate 10 over a 1 s non-looping cycle: births at 0, 0.1, ... 0.9 whatever the frames.
  for (Case c : {Case{1.0 / 60, 0.45, 5}, Case{1.0 / 30, 0.45, 5}, Case{1.0 / 60, 2.0, 10},
                 Case{0.7, 2.1, 10}, Case{3.0, 3.0, 10}}) {
    engine::Scene s;
    auto& ps = s.createObject("Fx").addComponent<ParticleSystem>();
    ps.main.loop = false;
    ps.main.duration = 1.0f;
    ps.main.startLifetime = 100.0f;
    ps.emission.rateOverTime = 10.0f;
    // The small margin absorbs rounding in the running sum. Three steps of 0.7 add up to just
    // under 2.1, and without the margin a fourth frame would run. In the last case one 3 s frame
    // has to deliver the whole cycle's 10 births.
    for (double t = 0; t + 1e-9 < c.seconds; t += c.dt)
      s.tick(c.dt);
    EXPECT_EQ(ps.particleCount(), c.expected) << "dt " << c.dt << " after " << c.seconds << " s";
  }
}

TEST_F(Particles, BurstsFireOnTheirCycleTimesAndLoopingRepeatsThem) {
  auto& ps = make();
  ps.main.duration = 1.0f;
  ps.main.loop = true;
  // The second burst gives its time, count, repeats and interval: 2 particles at 0.52, 0.62 and
  // 0.72. These times fall between the 0.05 s frame ends, so rounding cannot push a repeat across
  // a check. The totals run 5, then 5 + 2 + 2 = 9, then 9 + 2 + 5 = 16.
  ps.emission.bursts = {Burst{0.0f, 5.0f}, Burst{0.52f, 2.0f, 3, 0.1f}};
  scene.tick(0.1);
  EXPECT_EQ(ps.particleCount(), 5);
  run(0.35, 0.05);  // t = 0.45: the repeating burst has not started
  EXPECT_EQ(ps.particleCount(), 5);
  run(0.25, 0.05);  // t = 0.7: repeats of 2 at 0.52 and 0.62; the one at 0.72 not yet
  EXPECT_EQ(ps.particleCount(), 9);
  run(0.45, 0.05);  // t = 1.15: the last repeat, then the cycle looped and the first burst fired
  EXPECT_EQ(ps.particleCount(), 16);
}

TEST_F(Particles, StartDelayHoldsEmissionBack) {
  auto& ps = make();
  ps.main.startDelay = 0.5f;  // set after play on awake: taken at the first frame
  ps.emission.bursts = {Burst{0.0f, 3.0f}};
  run(0.45, 0.05);
  EXPECT_EQ(ps.particleCount(), 0);
  EXPECT_TRUE(ps.isPlaying());
  // The system's clock counts time within the emission cycle, so it stays at zero through the
  // delay even though the system already reports that it is playing.
  EXPECT_FLOAT_EQ(ps.time(), 0.0f);
  // This brings the total to 0.55 s, past the delay. The burst at cycle time 0 fires only now,
  // which shows that burst times are measured from the end of the delay.
  run(0.1, 0.05);
  EXPECT_EQ(ps.particleCount(), 3);
}

TEST_F(Particles, NonLoopingSystemStopsOnItsOwnOnceTheLastParticleDies) {
  auto& ps = make();
  ps.main.loop = false;
  ps.main.duration = 0.5f;
  ps.main.startLifetime = 1.0f;
  ps.emission.bursts = {Burst{0.0f, 4.0f}};
  run(0.9, 0.1);
  // Emission ended at 0.5 s, but the four particles live until 1 s. Playing therefore covers the
  // time in which particles remain, while emitting covers only the cycle.
  EXPECT_TRUE(ps.isPlaying());
  EXPECT_FALSE(ps.isEmitting());
  EXPECT_EQ(ps.particleCount(), 4);
  run(0.2, 0.1);  // lifetime 1 s reached
  EXPECT_EQ(ps.particleCount(), 0);
  EXPECT_TRUE(ps.isStopped());
  EXPECT_FALSE(ps.isAlive());
}

TEST_F(Particles, StopLetsLiveParticlesFinishPauseFreezesClearEmpties) {
  auto& ps = make();
  ps.main.startLifetime = 1.0f;
  ps.main.startSpeed = 1.0f;
  ps.emission.rateOverTime = 20.0f;
  run(0.5, 0.1);
  // Half a second at 20 a second gives about ten particles. The oldest is 0.5 s into a 1 s life,
  // so one more 0.1 s frame after the stop can neither add nor remove any.
  const int live = ps.particleCount();
  ASSERT_GT(live, 5);
  ps.stop();
  EXPECT_FALSE(ps.isPlaying());
  EXPECT_TRUE(ps.isAlive());
  scene.tick(0.1);
  EXPECT_EQ(ps.particleCount(), live) << "no new particles, none died yet";
  run(1.0, 0.1);
  EXPECT_EQ(ps.particleCount(), 0);

  ps.play();
  run(0.5, 0.1);
  ps.pause();
  // This is a copy taken at the pause. The particles have a start speed of 1, so the exact
  // comparison below would fail if even one of the following frames still moved them.
  auto before = ps.particles();
  run(0.5, 0.1);
  auto after = ps.particles();
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(before[i].position, after[i].position);
  EXPECT_TRUE(ps.isPaused());
  ps.play();  // resumes
  EXPECT_TRUE(ps.isPlaying());
  ps.clear();
  EXPECT_EQ(ps.particleCount(), 0);
  // Clearing makes the system not alive at once, whereas the plain stop earlier left it alive
  // until its last particle died.
  ps.stop(true, StopBehavior::StopEmittingAndClear);
  EXPECT_FALSE(ps.isAlive());
}

TEST_F(Particles, FlightFollowsScaledVelocityAndForceOverLifetimeAndUnscaledGravity) {
  // One particle from rest: displacement per axis s·v·t + s·f·t²/2 (local modules are
  // stretched by the local scale), plus g·m·t²/2 of unscaled scene gravity.
  struct Case {
    double dt;
    Vec3 scale;
    float gravityModifier;
  };
  // Worked for the second case, with scale y 3 and z 0.5: y = 3·8·2 - 0.5·4.5·4 = 39 and z =
  // 0.5·3·2 + 0.5·0.5·2·4 = 5. The 0.25 s case demands exact integration: adding the new velocity
  // times the step each frame would miss y by nearly 2 m.
  for (Case c : {Case{1.0 / 60, {1, 1, 1}, 0.0f}, Case{1.0 / 30, {2, 3, 0.5f}, 0.0f},
                 Case{0.25, {1, 2, 1}, 0.5f}, Case{1.0 / 60, {1, 1, 1}, 1.0f}}) {
    engine::Scene s;
    auto& root = s.createObject("Root");
    root.transform().setLocalScale({10, 10, 10});  // ignored: scaling uses the local scale
    auto& obj = s.createObject("Rocket", &root.transform());
    obj.transform().setLocalScale(c.scale);
    auto& ps = obj.addComponent<ParticleSystem>();
    ps.main.startSpeed = 0.0f;
    ps.main.startLifetime = 10.0f;
    ps.main.gravityModifier = c.gravityModifier;
    ps.main.simulationSpace = SimulationSpace::World;
    ps.shape.enabled = false;
    ps.emission.rateOverTime = 0.0f;
    ps.emission.bursts = {Burst{0.0f, 1.0f}};
    ps.velocityOverLifetime.enabled = true;
    ps.velocityOverLifetime.y = 8.0f;
    ps.velocityOverLifetime.z = 3.0f;
    ps.forceOverLifetime.enabled = true;
    ps.forceOverLifetime.y = -1.5f;
    ps.forceOverLifetime.z = 2.0f;
    s.tick(c.dt);  // born at the start of this frame
    // Counting starts at 1 because the birth frame has already run. The time is computed from the
    // index rather than summed, so a step of 0.25 gives exactly 8 frames in all, which is 2 s of
    // flight.
    for (int i = 1; i * c.dt < 2.0 - 1e-9; ++i)
      s.tick(c.dt);
    auto p = ps.particles();
    ASSERT_EQ(p.size(), 1u);
    // Gravity is written out here rather than read from the scene, so the expected height holds
    // only while scene gravity is 9.81 downwards.
    const float t = 2.0f, g = -9.81f * c.gravityModifier;
    EXPECT_NEAR(p[0].position.y, c.scale.y * 8 * t + 0.5f * (c.scale.y * -1.5f + g) * t * t, 1e-3)
        << "dt " << c.dt;
    EXPECT_NEAR(p[0].position.z, c.scale.z * 3 * t + 0.5f * c.scale.z * 2 * t * t, 1e-3);
    EXPECT_NEAR(p[0].position.x, 0.0f, 1e-5);
  }
}

TEST_F(Particles, PerParticleVelocityCurvesAndRandomRangesMoveEachParticleItsOwnWay) {
  auto& ps = make();
  ps.main.startLifetime = 2.0f;
  ps.emission.bursts = {Burst{0.0f, 50.0f}};
  ps.velocityOverLifetime.enabled = true;
  // x speeds up over the life (2·age m/s), y is drawn per particle between 1 and 3 m/s.
  ps.velocityOverLifetime.x = MinMaxCurve(4.0f, AnimationCurve::linear(0, 0, 1, 1));
  // Two numbers make a range to draw from, while the number and curve on the line above make a
  // multiplier on the curve: 4·(age / 2) = 2·age.
  ps.velocityOverLifetime.y = MinMaxCurve(1.0f, 3.0f);
  run(1.0, 1.0 / 60);
  float minY = 1e9f, maxY = -1e9f;
  for (const Particle& p : ps.particles()) {
    EXPECT_NEAR(p.position.x, 1.0f, 0.03f);  // the integral of 2·age over 1 s
    EXPECT_GE(p.position.y, 1.0f - 1e-4f);
    EXPECT_LE(p.position.y, 3.0f + 1e-4f);
    // After exactly one second, distance and speed have the same value. A particle that drew a new
    // speed each frame would have travelled the average of its draws and not match its current
    // speed.
    EXPECT_NEAR(p.totalVelocity.y, p.position.y, 1e-3f) << "a particle keeps its own draw";
    minY = std::min(minY, p.position.y);
    maxY = std::max(maxY, p.position.y);
  }
  // The draws can differ by at most 2 m/s. Fifty particles sharing a single draw would show no
  // spread at all.
  EXPECT_GT(maxY - minY, 1.0f);
}

TEST_F(Particles, EveryParticleOfALargeTurnedSystemMovesByItsOwnDraws) {
  // Thousands of particles of different ages in a turned, stretched frame: the per-particle
  // values are worked out in batches, and each particle must get its own. Force along local x
  // drawn per particle, velocity along local y drawn per particle, velocity along local z on a
  // curve of the particle's age (0.4·age m/s over a 10 s life).
  auto& ps = make();
  ps.transform().setRotation(engine::euler(30, 45, 10));
  ps.transform().setLocalScale({1, 2, 0.5f});
  ps.main.simulationSpace = SimulationSpace::World;
  ps.main.startLifetime = 10.0f;
  ps.main.maxParticles = 5000;
  ps.emission.rateOverTime = 2501.0f;  // 2,501 over a second: not a whole number of batches
  ps.forceOverLifetime.enabled = true;
  ps.forceOverLifetime.x = MinMaxCurve(-2.0f, 2.0f);
  ps.velocityOverLifetime.enabled = true;
  ps.velocityOverLifetime.y = MinMaxCurve(1.0f, 3.0f);
  ps.velocityOverLifetime.z = MinMaxCurve(4.0f, AnimationCurve::linear(0, 0, 1, 1));
  run(1.0, 1.0 / 60);
  // Undoes the system's rotation and stretch so that results can be checked along its own axes.
  // The scale columns must match the local scale set above. No offset is removed because the
  // object stays at the origin, where the particles are also born.
  const glm::mat3 localFromWorld =
      glm::inverse(glm::mat3_cast(ps.transform().rotation()) *
                   glm::mat3(glm::vec3(1, 0, 0), glm::vec3(0, 2, 0), glm::vec3(0, 0, 0.5f)));
  const auto particles = ps.particles();
  ASSERT_GT(particles.size(), 2000u);
  int wrong = 0;
  std::string first;
  for (std::size_t i = 0; i < particles.size(); ++i) {
    const Particle& p = particles[i];
    const float age = p.startLifetime - p.remainingLifetime;
    // The snapshot's velocity holds only what forces have built up. The total adds the velocity
    // module's share, so their difference, taken next, isolates that module's current value.
    const Vec3 v = localFromWorld * p.velocity;  // the force's part, fx·age along x
    const Vec3 w = localFromWorld * (p.totalVelocity - p.velocity);
    // A constant force moves a particle by velocity·age/2; the rest is the velocity's part.
    const Vec3 rest = localFromWorld * (p.position - 0.5f * age * p.velocity);
    // On local z the curve gives 4·(age / 10) = 0.4·age m/s, which integrates to 0.2·age², or 0.05
    // m at an age of 0.5 s. On y the distance must equal the particle's own drawn speed times its
    // age, so a value taken from a neighbour in the batch is caught.
    const bool ok =
        std::abs(v.y) < 1e-4f && std::abs(v.z) < 1e-4f && std::abs(v.x) <= 2.0f * age + 1e-4f &&
        w.y >= 1.0f - 1e-4f && w.y <= 3.0f + 1e-4f && std::abs(rest.x) < 1e-3f &&
        std::abs(rest.y - w.y * age) < 1e-3f && std::abs(rest.z - 0.2f * age * age) < 5e-3f;
    // Each failure is counted, but only the first is described, so a broken batch gives one
    // readable message rather than thousands.
    if (!ok && wrong++ == 0) {
      first = "particle " + std::to_string(i) + " of age " + std::to_string(age) + ": local " +
              std::to_string(rest.x) + ", " + std::to_string(rest.y) + ", " +
              std::to_string(rest.z) + " with its own y velocity " + std::to_string(w.y);
    }
  }
  EXPECT_EQ(wrong, 0) << first;
}

TEST_F(Particles, WorldSpaceParticlesStayBehindLocalOnesMoveWithTheObject) {
  auto& world = make("World");
  world.main.simulationSpace = SimulationSpace::World;
  world.emission.bursts = {Burst{0.0f, 1.0f}};
  auto& local = make("Local");
  local.main.simulationSpace = SimulationSpace::Local;
  local.emission.bursts = {Burst{0.0f, 1.0f}};
  // Both particles must be born before the objects move. Otherwise they would start at the new
  // place and the two spaces could not be told apart.
  scene.tick(0.1);
  world.transform().setPosition({5, 0, 0});
  local.transform().setPosition({5, 0, 0});
  scene.tick(0.1);
  EXPECT_EQ(world.particles()[0].position, Vec3(0.0f));
  EXPECT_EQ(local.particles()[0].position, Vec3(0.0f)) << "local: relative to the object";
  // A trigger at the object's new place sees only the local particle there.
  auto& zone = scene.createObject("Zone").addComponent<SphereCollider>();
  zone.transform().setPosition({5, 0, 0});
  for (auto* ps : {&world, &local}) {
    ps->trigger.enabled = true;
    ps->trigger.addCollider(zone);
  }
  // Triggers are evaluated during a frame, so one has to pass before the lists are read. The local
  // particle was already inside when the trigger was switched on, and being found inside for the
  // first time counts as entering.
  scene.tick(0.1);
  std::vector<Particle> in;
  EXPECT_EQ(world.getTriggerParticles(TriggerEventType::Enter, in), 0);
  EXPECT_EQ(local.getTriggerParticles(TriggerEventType::Enter, in), 1);
}

TEST_F(Particles, AFloorBouncesOrKillsParticlesAtTheWorldPlaneWhateverTheSystemsFrame) {
  // One particle thrown down and sideways from 0.5 m above a floor at y = 0.1; the system's
  // object is raised, turned and scaled for the local-space case, which must meet the same
  // world plane.
  struct Case {
    const char* name;
    SimulationSpace space;
    bool kill;
  };
  for (const Case c : {Case{"world bounce", SimulationSpace::World, false},
                       Case{"local bounce", SimulationSpace::Local, false},
                       Case{"world kill", SimulationSpace::World, true}}) {
    SCOPED_TRACE(c.name);
    // With no gravity, the single push below is the only source of speed, so the speeds before and
    // after the bounce are known exactly.
    Physics::setGravity({0.0f, 0.0f, 0.0f});
    auto& ps = make(c.name);
    ps.main.simulationSpace = c.space;
    ps.transform().setPosition({0.0f, 0.6f, 0.0f});
    if (c.space == SimulationSpace::Local) {
      ps.transform().setEulerAngles({0.0f, 0.0f, 30.0f});
      ps.transform().setLocalScale(Vec3(2.0f));
    }
    ps.main.startSpeed = 0.0f;
    ps.velocityOverLifetime.enabled = false;
    ps.floorCollision.enabled = true;
    ps.floorCollision.height = 0.1f;
    ps.floorCollision.kill = c.kill;
    ps.floorCollision.bounce = 0.5f;
    ps.floorCollision.dampen = 0.5f;
    ps.emission.bursts = {Burst{0.0f, 1.0f}};
    scene.tick(0.01);
    ASSERT_EQ(ps.particleCount(), 1);
    // One frame of a world-space push sets it moving; positions and velocities are reported
    // in the system's own space, so they are compared in the world's.
    ps.forceOverLifetime.enabled = true;
    // The push has to be given in world axes. In the local case the object is turned by 30 degrees
    // and scaled by 2, and a push along its own axes would give a different world velocity.
    ps.forceOverLifetime.space = SimulationSpace::World;
    ps.forceOverLifetime.x = 100.0f;
    ps.forceOverLifetime.y = -200.0f;
    scene.tick(0.01);  // now moving at (1, -2) m/s in the world
    ps.forceOverLifetime.enabled = false;
    auto worldY = [&] {
      const Particle p = ps.particles()[0];
      const Vec3 at = c.space == SimulationSpace::World ? p.position
                                                        : ps.transform().transformPoint(p.position);
      return at.y;
    };
    float lowest = 1.0f;
    bool bounced = false;
    // Falling 0.5 m at 2 m/s takes about 25 frames, so 60 leave ample room. The count is checked
    // again after the tick because a killed particle leaves an empty snapshot that must not be
    // indexed.
    for (int i = 0; i < 60 && ps.particleCount() > 0; ++i) {
      scene.tick(0.01);
      if (ps.particleCount() == 0) break;
      lowest = std::min(lowest, worldY());
      const Particle p = ps.particles()[0];
      // A velocity is a direction, so only the rotation and scale part of the matrix is applied.
      // Including the object's position would shift it.
      const Vec3 v = c.space == SimulationSpace::World
                         ? p.velocity
                         : glm::mat3(ps.transform().localToWorld()) * p.velocity;
      // Upward motion can only come from the floor. The incoming (1, -2) becomes (0.5, 1): bounce
      // 0.5 keeps half of the downward speed, and dampen 0.5 takes away half of the sideways
      // speed.
      if (v.y > 0.0f) {
        bounced = true;
        EXPECT_NEAR(v.y, 1.0f, 0.05f) << "half the speed into the floor is kept";
        EXPECT_NEAR(v.x, 0.5f, 0.05f) << "half the speed along it is lost";
        break;
      }
    }
    EXPECT_GE(lowest, 0.1f - 1e-4f) << "never below the floor";
    if (c.kill) {
      EXPECT_EQ(ps.particleCount(), 0) << "died on meeting the floor";
      EXPECT_FALSE(bounced);
    } else {
      EXPECT_TRUE(bounced);
    }
    // Removes this case's system before the next one is made, so that it is not simulated along
    // with it.
    scene.destroyImmediate(ps.object());
  }
}

TEST_F(Particles, SeedsAreFixedAtBirthUniqueAndRepeatableWithAFixedSeed) {
  auto& ps = make();
  ps.main.startLifetime = 0.5f;
  ps.emission.rateOverTime = 5000.0f;
  // Births at 5000 a second with a 0.5 s life keep about 2500 particles alive, so the limit has to
  // lie well above that or some births would be lost.
  ps.main.maxParticles = 100000;
  std::set<std::uint32_t> seen;
  std::map<std::uint32_t, float> lifetimeBySeed;
  for (int f = 0; f < 60; ++f) {
    scene.tick(1.0 / 60);
    for (const Particle& p : ps.particles()) {
      // A particle shows up in about thirty snapshots, but a known seed is not inserted again, so
      // it counts once. Two particles sharing a seed would also merge, which would leave the total
      // below the 5000 births of one second.
      auto [it, fresh] = lifetimeBySeed.emplace(p.randomSeed, p.startLifetime);
      if (fresh) seen.insert(p.randomSeed);
    }
  }
  EXPECT_EQ(seen.size(), lifetimeBySeed.size());
  EXPECT_GT(seen.size(), 4500u);
  EXPECT_EQ(seen.size(), 5000u) << "every birth has its own seed";

  // With a fixed seed, every play draws the same particles.
  auto& fixed = make("Fixed");
  fixed.main.randomSeed = 42;
  // A speed range and a sphere shape both need random draws, so equal velocities in the two plays
  // show that speed and direction repeat along with the seeds.
  fixed.main.startSpeed = MinMaxCurve(1.0f, 5.0f);
  fixed.shape.enabled = true;
  fixed.shape.type = ShapeType::Sphere;
  fixed.emission.bursts = {Burst{0.0f, 20.0f}};
  scene.tick(0.1);
  auto first = fixed.particles();
  // The first play's particles have to go, or the second snapshot would hold both sets and the
  // comparison by index would not line up.
  fixed.stop(true, StopBehavior::StopEmittingAndClear);
  fixed.play();
  scene.tick(0.1);
  auto second = fixed.particles();
  ASSERT_EQ(first.size(), 20u);
  ASSERT_EQ(second.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(first[i].randomSeed, second[i].randomSeed);
    EXPECT_EQ(first[i].velocity, second[i].velocity);
  }
}

TEST_F(Particles, DeathSubEmitterBurstsWhereTheRocketParticleEnds) {
  auto tpl = rocketTemplate();
  auto& rocket = scene.instantiate(tpl, {1, 0, 2}, engine::identityQuat());
  auto& ps = *rocket.getComponent<ParticleSystem>();
  auto& burst = *rocket.transform().find("Burst")->object().getComponent<ParticleSystem>();
  ps.play();
  run(1.0, 1.0 / 60);
  EXPECT_EQ(ps.particleCount(), 1);
  EXPECT_EQ(burst.particleCount(), 0) << "a sub-emitter does not emit by itself";
  // The time limit ends the loop if the burst never comes, so the checks below fail instead of the
  // test hanging.
  while (burst.particleCount() == 0 && engine::Time::time() < 3.0)
    scene.tick(1.0 / 60);
  EXPECT_EQ(ps.particleCount(), 0);
  ASSERT_EQ(burst.particleCount(), 40);
  EXPECT_NEAR(engine::Time::time(), 2.0, 1.0 / 60 + 1e-6);
  // Where it died, 2 s after its launch: 12·2 - 2·2²/2 = 20 m up from its start; the burst
  // spreads evenly around that point.
  Vec3 centre(0.0f);
  for (const Particle& p : burst.particles()) {
    centre += p.position / 40.0f;
    EXPECT_NEAR(glm::length(p.velocity), 4.0f, 1e-3);
  }
  EXPECT_NEAR(glm::length(centre - Vec3(1, 20, 2)), 0.0f, 0.05f);
}

TEST_F(Particles, ZeroLifetimeWithStartDelayBurstsInPlaceAfterTheDelay) {
  // What a received shared rocket does: duration 3, lifetime 0, delay 5, then play.
  auto tpl = rocketTemplate();
  auto& rocket = scene.instantiate(tpl, {0, 30, 0}, engine::identityQuat());
  auto& ps = *rocket.getComponent<ParticleSystem>();
  auto& burst = *rocket.transform().find("Burst")->object().getComponent<ParticleSystem>();
  ps.main.duration = 3.0f;
  // A particle with no lifetime dies where it is born, so the death burst appears at the starting
  // height of 30 instead of 20 m higher.
  ps.main.startLifetime = 0.0f;
  ps.main.startDelay = 5.0f;
  ps.play();
  run(4.95, 0.05);
  EXPECT_EQ(burst.particleCount(), 0);
  run(0.1, 0.05);
  ASSERT_EQ(burst.particleCount(), 40);
  Vec3 centre(0.0f);
  for (const Particle& p : burst.particles())
    centre += p.position / 40.0f;
  EXPECT_NEAR(glm::length(centre - Vec3(0, 30, 0)), 0.0f, 0.05f);
  EXPECT_EQ(ps.particleCount(), 0) << "lifetime 0 particles never show in a snapshot";
}

TEST_F(Particles, BirthSubEmitterTrailsEachParentParticle) {
  auto& parent = make("Parent");
  parent.main.startLifetime = 1.0f;
  parent.main.simulationSpace = SimulationSpace::World;
  parent.emission.bursts = {Burst{0.0f, 2.0f}};
  parent.velocityOverLifetime.enabled = true;
  parent.velocityOverLifetime.x = 10.0f;
  auto& trail = scene.createObject("Trail", &parent.transform()).addComponent<ParticleSystem>();
  trail.main.startLifetime = 5.0f;
  trail.main.startSpeed = 0.0f;
  // Trail particles stay in the world where they were emitted, which is what makes their spread
  // along x a record of the parents' flight from 0 to about 10 m.
  trail.main.simulationSpace = SimulationSpace::World;
  trail.shape.enabled = false;
  trail.emission.rateOverTime = 20.0f;
  trail.emission.bursts = {Burst{0.0f, 1.0f}};
  // From here the trail's rate and burst apply once per parent particle. Two parents therefore
  // give about 42 particles, where a single run of the same settings would give 21.
  parent.subEmitters.add(trail, SubEmitterType::Birth);
  run(1.0, 0.02);
  // Per parent: one at birth, then 20 a second over its one-second life.
  EXPECT_NEAR(trail.particleCount(), 2 * (1 + 20), 2);
  float minX = 1e9f, maxX = -1e9f;
  for (const Particle& p : trail.particles()) {
    minX = std::min(minX, p.position.x);
    maxX = std::max(maxX, p.position.x);
  }
  EXPECT_LT(minX, 0.5f);
  EXPECT_GT(maxX, 8.0f) << "the trail follows the parent particles along their flight";
}

TEST_F(Particles, DeactivationClearsAndActivationPlaysOnAwake) {
  auto& ps = make();
  ps.emission.rateOverTime = 10.0f;
  run(0.5, 0.1);
  ASSERT_GT(ps.particleCount(), 0);
  ps.object().setActive(false);
  EXPECT_EQ(ps.particleCount(), 0);
  EXPECT_FALSE(ps.isPlaying());
  ps.play();
  EXPECT_FALSE(ps.isPlaying()) << "an inactive system cannot play";
  ps.object().setActive(true);
  EXPECT_TRUE(ps.isPlaying());
  // The flag is consulted on activation, so the object has to be switched off and on again before
  // the change shows.
  ps.main.playOnAwake = false;
  ps.object().setActive(false);
  ps.object().setActive(true);
  EXPECT_FALSE(ps.isPlaying());
}

TEST_F(Particles, PlayAndStopReachChildSystemsUnlessAskedNot) {
  auto& parent = make("Parent");
  auto& child = scene.createObject("Child", &parent.transform()).addComponent<ParticleSystem>();
  parent.stop();
  EXPECT_FALSE(child.isPlaying());
  parent.play(false);
  EXPECT_FALSE(child.isPlaying());
  // The parent is already playing from the call before, yet this call must still reach the child.
  parent.play();
  EXPECT_TRUE(child.isPlaying());
}

TEST_F(Particles, TriggerVolumeReportsEachParticleOnceWhenItEnters) {
  auto& bolt = make("Bolt");
  bolt.main.simulationSpace = SimulationSpace::World;
  bolt.main.startSpeed = 10.0f;  // along +z
  bolt.emission.bursts = {Burst{0.0f, 3.0f}};
  auto& target = scene.createObject("Target").addComponent<SphereCollider>();
  target.transform().setPosition({0, 0, 5});
  target.radius = 1.0f;
  bolt.trigger.enabled = true;
  bolt.trigger.addCollider(target);
  int raised = 0;
  std::size_t entered = 0;
  // The signal is raised once per frame that has events, not once per particle. All three
  // particles cross in the same frame, so the handler runs once and finds three entries.
  auto c = bolt.particleTrigger.connect([&](ParticleSystem& ps) {
    std::vector<Particle> in;
    entered += static_cast<std::size_t>(ps.getTriggerParticles(TriggerEventType::Enter, in));
    ++raised;
  });
  // At 10 m/s the particles meet the sphere's near side, z = 4, at 0.4 s. The three checks fall at
  // z = 3.5, 4.5 and 5.5, and the far side is at 6.
  run(0.35, 0.05);  // z = 3.5: outside
  EXPECT_EQ(raised, 0);
  run(0.1, 0.05);  // z = 4.5: inside
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(entered, 3u);
  run(0.1, 0.05);  // still inside: no new event
  EXPECT_EQ(raised, 1);

  bolt.trigger.enter = TriggerAction::Kill;
  bolt.clear();
  bolt.emit(2);
  // Half a second carries the new particles to z = 5, well past the near side. Their lifetime is
  // 100 s, so an empty system can only mean that the trigger removed them.
  run(0.5, 0.05);
  EXPECT_EQ(bolt.particleCount(), 0) << "killed on entering";
}

TEST_F(Particles, MaximumCountCapsEmission) {
  auto& ps = make();
  ps.main.maxParticles = 25;
  // The burst asks for four times the limit. It is cut down to fit and not refused as a whole.
  ps.emission.bursts = {Burst{0.0f, 100.0f}};
  scene.tick(0.1);
  EXPECT_EQ(ps.particleCount(), 25);
}

TEST_F(Particles, ShapesAimParticlesAsTheirGeometrySays) {
  auto& ps = make();
  ps.main.startSpeed = 1.0f;
  ps.shape.enabled = true;
  ps.main.playOnAwake = false;
  ps.stop();
  // Clearing first means a snapshot holds only the 400 particles of the shape being asked about.
  // Emitting by hand works on a stopped system and needs no frame, and with a start speed of 1
  // each velocity is also the direction.
  auto directions = [&](ShapeType type) {
    ps.clear();
    ps.shape.type = type;
    ps.emit(400);
    std::vector<Vec3> out;
    for (const Particle& p : ps.particles())
      out.push_back(p.velocity);
    return out;
  };
  ps.shape.angle = 20.0f;
  ps.shape.radius = 0.0f;
  for (const Vec3& v : directions(ShapeType::Cone)) {
    EXPECT_GE(v.z, std::cos(glm::radians(20.0f)) - 1e-4f);
  }
  Vec3 mean(0.0f);
  int below = 0;
  for (const Vec3& v : directions(ShapeType::Sphere)) {
    EXPECT_NEAR(glm::length(v), 1.0f, 1e-4f);
    mean += v / 400.0f;
    below += v.z < 0.0f;
  }
  // The average of 400 random unit vectors has a length of around 1/√400 = 0.05, so 0.15 leaves
  // room for chance. About 200 should point backwards, whereas a half sphere would give none.
  EXPECT_LT(glm::length(mean), 0.15f);
  EXPECT_GT(below, 100);
  for (const Vec3& v : directions(ShapeType::Hemisphere))
    EXPECT_GE(v.z, 0.0f);
  for (const Vec3& v : directions(ShapeType::Point))
    EXPECT_EQ(v, Vec3(0, 0, 1));
}

TEST_F(Particles, ColourAndSizeOverLifetimeShapeTheSnapshot) {
  auto& ps = make();
  ps.main.startLifetime = 2.0f;
  ps.main.startSize = 0.5f;
  ps.main.startColor = Color(1, 0.5f, 0, 1);
  ps.colorOverLifetime.enabled = true;
  ps.colorOverLifetime.color = Gradient::between(Color(1, 1, 1, 1), Color(1, 1, 1, 0));
  ps.sizeOverLifetime.enabled = true;
  ps.sizeOverLifetime.size = MinMaxCurve(2.0f, AnimationCurve::linear(0, 1, 1, 0));
  ps.emission.bursts = {Burst{0.0f, 1.0f}};
  run(1.0, 0.1);
  // Checked access throws if the particle is missing, so an empty snapshot fails the test cleanly.
  // The particle is now exactly halfway through its 2 s life.
  Particle p = ps.particles().at(0);
  EXPECT_NEAR(p.remainingLifetime, 1.0f, 1e-4);
  EXPECT_NEAR(p.color.a, 0.5f, 1e-3);
  EXPECT_FLOAT_EQ(p.color.g, 0.5f);
  EXPECT_FLOAT_EQ(p.startSize, 0.5f);
  // Halfway, the curve gives 0.5, so the size is start size 0.5 · multiplier 2 · 0.5 = 0.5. The
  // start size itself is reported unchanged, and the alpha fades to 0.5 in the same way.
  EXPECT_NEAR(p.size, 0.5f * 2.0f * 0.5f, 1e-3);
}

}  // namespace
}  // namespace glimora::fx::testing
