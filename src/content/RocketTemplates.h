// Sky-rocket templates: a shell system on the root (the rocket's first particle system, which
// the launcher plays and reads for the landing point and height) whose particles climb with a
// constant velocity against gravity and burst at the end of their life into a coloured star of
// sparks, with the launch and explosion sounds that follow the particles.
//
// The numbers give bursts 60 to 150 m above the launch point: a shell climbs for `lifetime`
// seconds at `climb` m/s against `gravity` times the scene's gravity, drifting `drift` m/s
// along the world's forward axis.
//
// Kept in a header so the content folder's build needs no new source directory.
#pragma once

#include <string>

#include "content/CrackerTemplates.h"
#include "crackers/FireworkLaunchAudio.h"
#include "crackers/FireworkShortAudio.h"
#include "platform/fx/Color.h"

namespace glimora::content {

struct RocketLook {
  fx::Color inner{1.0f, 0.85f, 0.3f, 1.0f};
  fx::Color outer{1.0f, 0.3f, 0.1f, 1.0f};
  int shells = 1;          // shells launched one after another
  float interval = 0.45f;  // seconds between shells
  int sparks = 260;        // per burst
  float burstSpeed = 14.0f;
  float lifetime = 3.0f;  // seconds of climb
  float climb = 36.0f;    // m/s up
  float drift = 6.0f;     // m/s forward
  float gravity = 0.6f;
  float spread = 0.0f;  // m/s of sideways scatter between shells
};

// The burst height of a shell launched straight along the world's axes: climb, less gravity.
inline float burstHeight(const RocketLook& look) {
  return look.climb * look.lifetime - 0.5f * look.gravity * 9.8f * look.lifetime * look.lifetime;
}

inline engine::ObjectTemplate rocketTemplate(std::string name, RocketLook look) {
  return {
      std::move(name), [look](SceneObject& root) {
        auto& shell = root.addComponent<fx::ParticleSystem>();
        shell.main.loop = false;
        shell.main.playOnAwake = false;
        shell.main.duration = 0.1f + look.interval * static_cast<float>(look.shells - 1);
        shell.main.startLifetime = look.lifetime;
        shell.main.startSpeed = 0.0f;
        shell.main.startSize = 0.12f;
        shell.main.startColor = look.inner;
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

        // The rising spark trail: a soft glow the shell leaves at launch.
        auto& trail = part(root, "LaunchSparks");
        auto& t = trail.addComponent<fx::ParticleSystem>();
        t.main.loop = false;
        t.main.playOnAwake = false;
        t.main.duration = 0.3f;
        t.main.startLifetime = fx::MinMaxCurve(0.4f, 0.8f);
        t.main.startSpeed = fx::MinMaxCurve(1.0f, 3.0f);
        t.main.startSize = 0.04f;
        t.main.startColor = fx::Color(1.0f, 0.75f, 0.35f, 1.0f);
        t.main.simulationSpace = fx::SimulationSpace::World;
        t.main.maxParticles = 400;
        t.shape.type = fx::ShapeType::Cone;
        t.shape.angle = 25.0f;
        t.shape.radius = 0.02f;
        t.emission.rateOverTime = 0.0f;
        t.emission.bursts = {fx::Burst{0.0f, 60.0f}};
        shell.subEmitters.add(t, fx::SubEmitterType::Birth);

        auto& star = part(root, "Burst");
        auto& b = star.addComponent<fx::ParticleSystem>();
        b.main.loop = false;
        b.main.playOnAwake = false;
        b.main.duration = 0.2f;
        b.main.startLifetime = fx::MinMaxCurve(1.4f, 2.4f);
        b.main.startSpeed = fx::MinMaxCurve(look.burstSpeed * 0.7f, look.burstSpeed);
        b.main.startSize = 0.3f;
        b.main.startColor = fx::MinMaxGradient(look.inner, look.outer);
        b.main.gravityModifier = 0.25f;
        b.main.simulationSpace = fx::SimulationSpace::World;
        b.main.maxParticles = look.sparks * look.shells + 50;
        b.shape.type = fx::ShapeType::Sphere;
        b.shape.radius = 0.3f;
        b.emission.rateOverTime = 0.0f;
        b.emission.bursts = {fx::Burst{0.0f, static_cast<float>(look.sparks)}};
        b.colorOverLifetime.enabled = true;
        b.colorOverLifetime.color = fx::MinMaxGradient(fx::Color(1.0f, 1.0f, 1.0f, 1.0f),
                                                       fx::Color(1.0f, 1.0f, 1.0f, 0.0f));
        shell.subEmitters.add(b, fx::SubEmitterType::Death);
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
