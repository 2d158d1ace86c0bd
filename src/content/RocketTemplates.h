// Sky-rocket templates: a shell system on the root (the rocket's first particle system, which
// the launcher plays and reads for the landing point and height) whose particles climb with a
// constant velocity against gravity and burst at the end of their life into stars laid out in
// the look's pattern, each star leaving a trail, fading through its colours and perhaps ending
// in crackle, with the launch and explosion sounds that follow the particles.
//
// The numbers give bursts 60 to 150 m above the launch point: a shell climbs for `lifetime`
// seconds at `climb` m/s against `gravity` times the scene's gravity, drifting `drift` m/s
// along the world's forward axis (the launcher may turn that drift towards where the player
// looks). Stars are sized for that distance: a star of 1 m is a few pixels across from 100 m.
//
// Kept in a header so the content folder's build needs no new source directory.
#pragma once

#include <algorithm>
#include <string>

#include "content/CrackerTemplates.h"
#include "crackers/FireworkLaunchAudio.h"
#include "crackers/FireworkShortAudio.h"
#include "platform/engine/Math.h"
#include "platform/fx/Camera.h"
#include "platform/fx/Color.h"
#include "platform/fx/Gradient.h"

namespace glimora::content {

// How a burst's stars leave the shell.
enum class BurstPattern {
  Sphere,     // a round shell of stars (peony, chrysanthemum)
  Double,     // two nested spheres of the two colours
  Ring,       // a flat ring facing the viewer
  Peacock,    // an upright fan of long trails, each ending in an eye
  Willow,     // slow, long-lived stars that droop under their weight
  Palm,       // a few thick arms thrown upwards that bend over
  Crossette,  // stars that each split in four
  Strobe,     // dim stars that glitter as they go
};

struct RocketLook {
  fx::Color inner{1.0f, 0.85f, 0.3f, 1.0f};
  fx::Color outer{1.0f, 0.3f, 0.1f, 1.0f};
  int shells = 1;          // shells launched one after another
  float interval = 0.45f;  // seconds between shells
  int sparks = 260;        // stars per burst
  float burstSpeed = 14.0f;
  float lifetime = 3.0f;  // seconds of climb
  float climb = 36.0f;    // m/s up
  float drift = 6.0f;     // m/s forward
  float gravity = 0.6f;
  float spread = 0.0f;  // m/s of sideways scatter between shells

  BurstPattern pattern = BurstPattern::Sphere;
  float starLife = 2.2f;    // seconds a star burns
  float starSize = 1.55f;   // metres
  float droop = 0.25f;      // the stars' gravity modifier
  float trail = 0.5f;       // seconds a star's trail lingers (0: no trail)
  float trailRate = 22.0f;  // trail sparks a star sheds per second
  float crackle = 0.0f;     // the share of stars that end in a crackle of white sparks
  // The tint the stars fade to before they go out (multiplies their colour).
  fx::Color fade{1.0f, 0.55f, 0.25f, 1.0f};
  // The stars' opacity: where many shells' stars cross, lower keeps them from adding up to
  // white.
  float brightness = 1.0f;
  // The share of a star's life it burns at full strength before it fades.
  float fadeFrom = 0.55f;
};

// The burst height of a shell launched straight along the world's axes: climb, less gravity.
inline float burstHeight(const RocketLook& look) {
  return look.climb * look.lifetime - 0.5f * look.gravity * 9.8f * look.lifetime * look.lifetime;
}

// Turns a burst's frame towards the one who watches it, until the shell goes off: the frame's
// x-y plane lies across the line of sight, its y axis as near to the sky as it goes, so a ring
// is seen round, a fan upright and a palm's arms at their full length.
class BurstFrame : public engine::Component {
 protected:
  void onUpdate() override {
    auto* parent = transform().parent();
    auto* shell = parent ? parent->object().getComponent<fx::ParticleSystem>() : nullptr;
    if (!shell || shell->particleCount() == 0) return;
    const fx::ParticleBuffers p = shell->buffers();
    const engine::Vec3 burst{p.positionX[0], p.positionY[0], p.positionZ[0]};
    const fx::Camera* camera = fx::Camera::mainOf(scene());
    const engine::Vec3 eye = camera ? camera->transform().position() : parent->position();
    engine::Vec3 sight = burst - eye;
    if (glm::length(sight) < 1e-3f) return;
    sight = glm::normalize(sight);
    engine::Vec3 ahead(sight.x, 0.0f, sight.z);
    if (glm::length(ahead) < 1e-3f) ahead = parent->forward() * engine::Vec3(1.0f, 0.0f, 1.0f);
    if (glm::length(ahead) < 1e-3f) ahead = engine::VEC_FORWARD;
    ahead = glm::normalize(ahead);
    // Looking steeply up, the sky's direction is nearly the line of sight: "up" on the frame
    // is then away from the watcher, as the top of the phone's screen is.
    const engine::Vec3 up = std::abs(sight.y) > 0.99f ? ahead : engine::VEC_UP;
    transform().setRotation(engine::lookRotation(sight, up));
  }
};

namespace rocket_detail {

inline fx::Color withAlpha(fx::Color c, float a) {
  c.a = a;
  return c;
}

inline fx::Gradient fadeGradient(const fx::Color& hot, const fx::Color& fade, float holdUntil) {
  // Stars leave the shell all at one point: they come up over the first moments, so the
  // burst's heart does not add up to a white flash.
  return fx::Gradient({{hot, 0.0f},
                       {fx::Color(1.0f, 1.0f, 1.0f, 1.0f), 0.12f},
                       {fx::Color(1.0f, 1.0f, 1.0f, 1.0f), holdUntil},
                       {fade, 1.0f}},
                      {{0.0f, 0.0f}, {1.0f, 0.12f}, {1.0f, holdUntil}, {0.0f, 1.0f}});
}

// A system of stars that a parent's particles throw when they die.
inline fx::ParticleSystem& stars(SceneObject& parent, const char* name, int perParent,
                                 int parents) {
  auto& obj = part(parent, name);
  auto& s = obj.addComponent<fx::ParticleSystem>();
  s.main.loop = false;
  s.main.playOnAwake = false;
  s.main.duration = 0.2f;
  s.main.simulationSpace = fx::SimulationSpace::World;
  s.main.maxParticles = perParent * parents + 64;
  s.emission.rateOverTime = 0.0f;
  s.emission.bursts = {fx::Burst{0.0f, static_cast<float>(perParent)}};
  return s;
}

// The trail a star sheds: sparks left where it passes, taking its colour, cooling and
// shrinking as they linger.
inline void addTrail(fx::ParticleSystem& star, SceneObject& parent, const char* name,
                     const RocketLook& look, int starCount, float sizeScale = 0.55f) {
  if (look.trail <= 0.0f || look.trailRate <= 0.0f) return;
  auto& obj = part(parent, name);
  auto& t = obj.addComponent<fx::ParticleSystem>();
  t.main.loop = false;
  t.main.playOnAwake = false;
  t.main.duration = 0.2f;
  t.main.startLifetime = fx::MinMaxCurve(look.trail * 0.6f, look.trail);
  t.main.startSpeed = fx::MinMaxCurve(0.0f, 0.6f);
  t.main.startSize = look.starSize * sizeScale;
  // Sparks shed closer together than their size overlap: fainter each, so a dense trail (a
  // palm's arm) keeps its colour instead of adding up to white.
  const float overlap =
      look.starSize * sizeScale * look.trailRate / std::max(look.burstSpeed, 1.0f);
  t.main.startColor =
      fx::Color(1.0f, 1.0f, 1.0f, std::clamp(2.5f / overlap, 0.15f, 0.8f) * look.brightness);
  t.main.gravityModifier = 0.08f;
  t.main.simulationSpace = fx::SimulationSpace::World;
  const float maxStarLife = look.starLife * 1.2f;
  t.main.maxParticles =
      std::min(60000, static_cast<int>(static_cast<float>(starCount) * look.trailRate *
                                       std::min(look.trail, maxStarLife)) +
                          64);
  t.shape.type = fx::ShapeType::Sphere;
  t.shape.radius = 0.05f;
  t.emission.rateOverTime = look.trailRate;
  t.colorOverLifetime.enabled = true;
  t.colorOverLifetime.color = fx::Gradient(
      {{fx::Color(1.0f, 1.0f, 1.0f, 1.0f), 0.0f}, {look.fade, 1.0f}}, {{0.9f, 0.0f}, {0.0f, 1.0f}});
  t.sizeOverLifetime.enabled = true;
  t.sizeOverLifetime.size =
      fx::MinMaxCurve(1.0f, fx::AnimationCurve::linear(0.0f, 1.0f, 1.0f, 0.3f));
  star.subEmitters.add(t, fx::SubEmitterType::Birth, 1.0f, true);
}

// A few hot sparks snapping out where a star goes out.
inline void addCrackle(fx::ParticleSystem& star, SceneObject& parent, float share, float size,
                       int starCount) {
  if (share <= 0.0f) return;
  auto& c =
      stars(parent, "Crackle", 6, static_cast<int>(static_cast<float>(starCount) * share) + 1);
  c.main.startLifetime = fx::MinMaxCurve(0.08f, 0.3f);
  c.main.startSpeed = fx::MinMaxCurve(2.0f, 5.0f);
  c.main.startSize = size * 0.6f;
  c.main.startColor =
      fx::MinMaxGradient(fx::Color(1.0f, 0.8f, 0.35f, 1.0f), fx::Color(1.0f, 0.55f, 0.15f, 1.0f));
  c.shape.type = fx::ShapeType::Sphere;
  c.shape.radius = 0.1f;
  star.subEmitters.add(c, fx::SubEmitterType::Death, share);
}

// The burst's stars in the look's pattern, thrown where a shell dies.
inline fx::ParticleSystem& burstStars(SceneObject& star, const RocketLook& look) {
  const int total = look.sparks * look.shells;
  auto& b = star.addComponent<fx::ParticleSystem>();
  b.main.loop = false;
  b.main.playOnAwake = false;
  b.main.duration = 0.2f;
  b.main.startLifetime = fx::MinMaxCurve(look.starLife * 0.85f, look.starLife * 1.15f);
  b.main.startSpeed = fx::MinMaxCurve(look.burstSpeed * 0.85f, look.burstSpeed);
  b.main.startSize = look.starSize;
  b.main.startColor = fx::MinMaxGradient(withAlpha(look.inner, look.brightness),
                                         withAlpha(look.outer, look.brightness));
  b.main.gravityModifier = look.droop;
  b.main.simulationSpace = fx::SimulationSpace::World;
  b.main.maxParticles = total + 50;
  // The shell breaks a couple of metres wide: stars leaving one point would add up to white.
  b.shape.type = fx::ShapeType::Sphere;
  b.shape.radius = 2.0f;
  b.shape.radiusThickness = 0.0f;
  b.emission.rateOverTime = 0.0f;
  b.emission.bursts = {fx::Burst{0.0f, static_cast<float>(look.sparks)}};
  b.colorOverLifetime.enabled = true;
  b.colorOverLifetime.color =
      rocket_detail::fadeGradient(fx::Color(1.0f, 1.0f, 1.0f, 1.0f), look.fade, look.fadeFrom);
  auto flat = [&] {
    // Directions around the rim of a flat disc: a ring in the frame's x-y plane.
    b.shape.type = fx::ShapeType::Cone;
    b.shape.angle = 90.0f;
    b.shape.radius = 1.0f;
    b.shape.radiusThickness = 0.0f;
  };
  switch (look.pattern) {
    case BurstPattern::Sphere:
    case BurstPattern::Double:
      break;
    case BurstPattern::Ring:
      flat();
      b.main.startSpeed = fx::MinMaxCurve(look.burstSpeed * 0.97f, look.burstSpeed);
      star.addComponent<BurstFrame>();
      break;
    case BurstPattern::Peacock:
      // An upright half disc: the fan of the tail, its feathers of every length.
      flat();
      b.shape.arc = 180.0f;
      b.main.startSpeed = fx::MinMaxCurve(look.burstSpeed * 0.45f, look.burstSpeed);
      b.main.startLifetime = fx::MinMaxCurve(look.starLife * 0.95f, look.starLife);
      star.addComponent<BurstFrame>();
      break;
    case BurstPattern::Willow:
      b.main.startSpeed = fx::MinMaxCurve(look.burstSpeed * 0.6f, look.burstSpeed);
      break;
    case BurstPattern::Palm:
      // Arms thrown out across the line of sight, leaning a little away: from below a palm
      // is a star of thick arms that bend over as they fall.
      flat();
      b.shape.angle = 72.0f;
      b.main.startSpeed = fx::MinMaxCurve(look.burstSpeed * 0.9f, look.burstSpeed);
      star.addComponent<BurstFrame>();
      break;
    case BurstPattern::Crossette:
      b.main.startSpeed = fx::MinMaxCurve(look.burstSpeed * 0.9f, look.burstSpeed);
      break;
    case BurstPattern::Strobe:
      b.main.startColor = fx::MinMaxGradient(withAlpha(look.inner, 0.35f * look.brightness),
                                             withAlpha(look.outer, 0.35f * look.brightness));
      break;
  }
  return b;
}

}  // namespace rocket_detail

inline engine::ObjectTemplate rocketTemplate(std::string name, RocketLook look) {
  return {
      std::move(name), [look](SceneObject& root) {
        using namespace rocket_detail;
        const int total = look.sparks * look.shells;
        auto& shell = root.addComponent<fx::ParticleSystem>();
        shell.main.loop = false;
        shell.main.playOnAwake = false;
        shell.main.duration = 0.1f + look.interval * static_cast<float>(look.shells - 1);
        shell.main.startLifetime = look.lifetime;
        shell.main.startSpeed = 0.0f;
        shell.main.startSize = 0.35f;
        shell.main.startColor = fx::Color(1.0f, 0.8f, 0.5f, 1.0f);
        shell.main.gravityModifier = look.gravity;
        shell.main.simulationSpace = fx::SimulationSpace::World;
        shell.main.maxParticles = 16;
        shell.shape.enabled = false;
        shell.emission.rateOverTime = 0.0f;
        for (int i = 0; i < look.shells; ++i)
          shell.emission.bursts.push_back(fx::Burst{look.interval * static_cast<float>(i), 1.0f});
        shell.velocityOverLifetime.enabled = true;
        shell.velocityOverLifetime.space = fx::SimulationSpace::World;
        shell.velocityOverLifetime.y = look.climb;
        shell.velocityOverLifetime.z = look.drift;
        if (look.spread > 0.0f)
          shell.velocityOverLifetime.x = fx::MinMaxCurve(-look.spread, look.spread);
        // The shell starts at the phone: it only shows once it is a few metres away, so it
        // never covers the view as a blob.
        shell.sizeOverLifetime.enabled = true;
        shell.sizeOverLifetime.size =
            fx::MinMaxCurve(1.0f, fx::AnimationCurve::linear(0.0f, 0.0f, 0.12f, 1.0f));

        // The rising tail: sparks the shell sheds on its way up, from a few metres out.
        auto& trail = part(root, "LaunchSparks");
        auto& t = trail.addComponent<fx::ParticleSystem>();
        t.main.loop = false;
        t.main.playOnAwake = false;
        t.main.duration = 0.3f;
        t.main.startLifetime = fx::MinMaxCurve(0.3f, 0.7f);
        t.main.startSpeed = fx::MinMaxCurve(0.5f, 2.0f);
        t.main.startSize = 0.22f;
        t.main.startColor = fx::Color(1.0f, 0.7f, 0.3f, 1.0f);
        t.main.gravityModifier = 0.3f;
        t.main.simulationSpace = fx::SimulationSpace::World;
        t.main.maxParticles = 600;
        t.shape.type = fx::ShapeType::Sphere;
        t.shape.radius = 0.05f;
        t.emission.rateOverTime = 0.0f;
        const int tailBursts = static_cast<int>((look.lifetime - 0.3f) / 0.04f);
        t.emission.bursts = {fx::Burst{0.3f, 3.0f, std::max(tailBursts, 1), 0.04f}};
        t.colorOverLifetime.enabled = true;
        t.colorOverLifetime.color = fx::Gradient(
            {{fx::Color(1.0f, 1.0f, 1.0f, 1.0f), 0.0f}, {fx::Color(1.0f, 0.4f, 0.1f, 1.0f), 1.0f}},
            {{1.0f, 0.0f}, {0.0f, 1.0f}});
        shell.subEmitters.add(t, fx::SubEmitterType::Birth);

        auto& star = part(root, "Burst");
        auto& b = burstStars(star, look);
        shell.subEmitters.add(b, fx::SubEmitterType::Death);
        // A palm's arms and a peacock's feathers are their stars' trails: thick ones.
        addTrail(b, star, "Trail", look, total,
                 look.pattern == BurstPattern::Palm      ? 0.9f
                 : look.pattern == BurstPattern::Peacock ? 0.75f
                                                         : 0.55f);
        addCrackle(b, star, look.crackle, look.starSize, total);

        switch (look.pattern) {
          case BurstPattern::Double: {
            // The inner sphere, in the second colour, half the size of the outer one.
            auto& core = stars(star, "Core", look.sparks / 2, look.shells);
            core.main.startLifetime = fx::MinMaxCurve(look.starLife * 0.8f, look.starLife);
            core.main.startSpeed = fx::MinMaxCurve(look.burstSpeed * 0.45f, look.burstSpeed * 0.5f);
            core.main.startSize = look.starSize;
            core.main.startColor = look.outer;
            core.main.gravityModifier = look.droop;
            core.shape.type = fx::ShapeType::Sphere;
            core.shape.radius = 0.2f;
            core.shape.radiusThickness = 0.0f;
            core.colorOverLifetime.enabled = true;
            core.colorOverLifetime.color =
                fadeGradient(fx::Color(1.0f, 1.0f, 1.0f, 1.0f), look.fade, 0.55f);
            b.main.startColor = look.inner;
            shell.subEmitters.add(core, fx::SubEmitterType::Death);
            RocketLook inner = look;
            inner.trail *= 0.6f;
            addTrail(core, star, "CoreTrail", inner, look.sparks / 2 * look.shells);
            break;
          }
          case BurstPattern::Peacock: {
            // Eyes at the ends of the feathers: a green ring around a deep blue heart, apart
            // enough that the two do not add up to white.
            const int feathers = total;
            auto& eye = stars(star, "EyeRing", 8, feathers);
            eye.main.startLifetime = fx::MinMaxCurve(0.7f, 1.0f);
            eye.main.startSpeed = fx::MinMaxCurve(3.2f, 3.6f);
            eye.main.startSize = look.starSize * 0.5f;
            eye.main.startColor = fx::MinMaxGradient(fx::Color(0.05f, 1.0f, 0.35f, 0.5f),
                                                     fx::Color(0.3f, 0.9f, 0.05f, 0.5f));
            eye.shape.type = fx::ShapeType::Sphere;
            eye.shape.radius = 0.3f;
            eye.shape.radiusThickness = 0.0f;
            eye.colorOverLifetime.enabled = true;
            eye.colorOverLifetime.color =
                fadeGradient(fx::Color(1.0f, 1.0f, 1.0f, 1.0f), look.fade, 0.5f);
            b.subEmitters.add(eye, fx::SubEmitterType::Death);
            auto& heart = stars(star, "EyeHeart", 1, feathers);
            heart.main.startLifetime = fx::MinMaxCurve(0.8f, 1.0f);
            heart.main.startSpeed = 0.0f;
            heart.main.startSize = look.starSize * 0.9f;
            heart.main.startColor = fx::Color(0.05f, 0.12f, 1.0f, 0.7f);
            heart.shape.enabled = false;
            heart.colorOverLifetime.enabled = true;
            heart.colorOverLifetime.color = fadeGradient(fx::Color(1.0f, 1.0f, 1.0f, 1.0f),
                                                         fx::Color(0.3f, 0.3f, 1.0f, 1.0f), 0.5f);
            b.subEmitters.add(heart, fx::SubEmitterType::Death);
            break;
          }
          case BurstPattern::Crossette: {
            // Each star splits in four, going on in its colour.
            auto& split = stars(star, "Split", 4, total);
            split.main.startLifetime = fx::MinMaxCurve(look.starLife * 0.6f, look.starLife * 0.8f);
            split.main.startSpeed =
                fx::MinMaxCurve(look.burstSpeed * 0.45f, look.burstSpeed * 0.55f);
            split.main.startSize = look.starSize * 0.85f;
            split.main.startColor = fx::MinMaxGradient(withAlpha(look.inner, look.brightness),
                                                       withAlpha(look.outer, look.brightness));
            split.main.gravityModifier = look.droop;
            split.shape.type = fx::ShapeType::Sphere;
            split.shape.radius = 0.1f;
            split.shape.radiusThickness = 0.0f;
            split.colorOverLifetime.enabled = true;
            split.colorOverLifetime.color =
                fadeGradient(fx::Color(1.0f, 1.0f, 1.0f, 1.0f), look.fade, 0.5f);
            // Stars burn at full strength up to the split.
            b.colorOverLifetime.color = fadeGradient(fx::Color(1.0f, 1.0f, 1.0f, 1.0f),
                                                     fx::Color(1.0f, 1.0f, 1.0f, 1.0f), 0.97f);
            b.subEmitters.add(split, fx::SubEmitterType::Death);
            addTrail(split, star, "SplitTrail", look, total * 4, 0.5f);
            break;
          }
          case BurstPattern::Strobe: {
            // The glitter: brief white flashes along each star's path.
            auto& glitter = part(star, "Glitter");
            auto& g = glitter.addComponent<fx::ParticleSystem>();
            g.main.loop = false;
            g.main.playOnAwake = false;
            g.main.duration = 0.2f;
            g.main.startLifetime = fx::MinMaxCurve(0.03f, 0.12f);
            g.main.startSpeed = 0.0f;
            g.main.startSize = look.starSize * 0.7f;
            g.main.startColor =
                fx::MinMaxGradient(fx::Color(1.0f, 0.95f, 0.8f, 0.7f), withAlpha(look.inner, 0.9f));
            g.main.simulationSpace = fx::SimulationSpace::World;
            g.main.maxParticles = total * 4 + 64;
            g.shape.enabled = false;
            g.emission.rateOverTime = 8.0f;
            b.subEmitters.add(g, fx::SubEmitterType::Birth);
            break;
          }
          default:
            break;
        }

        auto flash = lamp(star, "Flash", 0.0f);
        flash->setColor(look.inner);
        flash->setRange(80.0f);

        // The climb: a whistle or a whoosh as long as the climb, quieter than the bursts.
        auto& launch = root.addComponent<FireworkLaunchAudio>();
        launch.rocketLaunchAudio_01 = sound(root, "Launch01", "rocket_launch_01");
        launch.rocketLaunchAudio_02 = sound(root, "Launch02", "rocket_launch_02");
        launch.rocketLaunchAudio_01->setVolume(0.8f);
        launch.rocketLaunchAudio_02->setVolume(0.8f);
        auto& bang = star.addComponent<FireworkShortAudio>();
        // Every one of the twenty choices has a source, so no burst goes unheard.
        static constexpr const char* CLIPS[] = {"firework_explode_01", "firework_explode_02",
                                                "firework_explode_03", "firework_explode_04",
                                                "firework_explode_05"};
        // A burst sits a little below full scale, so two or three going off together are
        // still mostly headroom for the master limiter rather than gain reduction.
        for (int i = 0; i < FireworkShortAudio::EXPLODE_CHOICES; ++i) {
          const char* clipName = CLIPS[i % 5];
          auto source = sound(star, (std::string("Explode") + std::to_string(i)).c_str(), clipName);
          source->setVolume(0.7f);
          bang.fireworkExplodeAudios.push_back(source);
        }
      }};
}

}  // namespace glimora::content
