// The cracker templates the game's content builds, and the parts they are made of: real
// particle systems, lights, renderers, animation and the generated sound clips, every field of
// the behaviour wired. The scene issues tune them; the tests build from them too.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/fx/Animation.h"
#include "platform/fx/AudioClip.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/Light.h"
#include "platform/fx/Material.h"
#include "platform/fx/MeshRenderer.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/fx/Renderer.h"

namespace glimora::content {

using engine::Handle;
using engine::SceneObject;

// --- Parts -----------------------------------------------------------------------------------

inline SceneObject& part(SceneObject& parent, const char* name, bool active = true) {
  auto& obj = parent.scene().createObject(name, &parent.transform());
  obj.setActive(active);
  return obj;
}

// A looping spray that plays whenever its object becomes active.
inline Handle<fx::ParticleSystem> spray(SceneObject& parent, const char* name, float rate,
                                        float lifetime = 0.8f, float speed = 3.0f) {
  auto& ps = part(parent, name).addComponent<fx::ParticleSystem>();
  ps.main.loop = true;
  ps.main.duration = 1.0f;
  ps.main.startLifetime = lifetime;
  ps.main.startSpeed = speed;
  ps.main.startSize = 0.02f;
  ps.main.gravityModifier = 0.3f;
  ps.main.maxParticles = 4000;
  ps.main.simulationSpace = fx::SimulationSpace::World;
  ps.shape.type = fx::ShapeType::Cone;
  ps.shape.angle = 20.0f;
  ps.shape.radius = 0.02f;
  ps.emission.rateOverTime = rate;
  return ps.handleAs<fx::ParticleSystem>();
}

// A one-cycle burst that goes off whenever its object becomes active.
inline Handle<fx::ParticleSystem> burst(SceneObject& parent, const char* name, int count,
                                        float lifetime = 1.2f) {
  auto& ps = part(parent, name).addComponent<fx::ParticleSystem>();
  ps.main.loop = false;
  ps.main.duration = 0.5f;
  ps.main.startLifetime = lifetime;
  ps.main.startSpeed = 5.0f;
  ps.main.startSize = 0.05f;
  ps.main.startColor = fx::Color{1.0f, 0.72f, 0.3f, 1.0f};
  ps.main.gravityModifier = 0.5f;
  ps.main.simulationSpace = fx::SimulationSpace::World;
  ps.shape.type = fx::ShapeType::Sphere;
  ps.shape.radius = 0.05f;
  ps.emission.rateOverTime = 0.0f;
  ps.emission.bursts = {fx::Burst{0.0f, static_cast<float>(count)}};
  return ps.handleAs<fx::ParticleSystem>();
}

inline Handle<fx::Light> lamp(SceneObject& parent, const char* name, float intensity) {
  auto& l = part(parent, name).addComponent<fx::Light>();
  l.setIntensity(intensity);
  l.setColor({1.0f, 0.6f, 0.2f, 1.0f});
  l.setRange(2.0f);
  return l.handleAs<fx::Light>();
}

// A sound the behaviour starts (play-on-awake off), with one of the generated clips.
inline Handle<fx::AudioSource> sound(SceneObject& parent, const char* name, const char* clip,
                                     bool loop = false) {
  auto& s = part(parent, name).addComponent<fx::AudioSource>();
  s.setPlayOnAwake(false);
  s.setClip(engine::Resources::load<fx::AudioClip>(std::string("Audio/") + clip));
  s.setLoop(loop);
  return s.handleAs<fx::AudioSource>();
}

inline void mesh(SceneObject& obj, const char* name) {
  obj.addComponent<fx::MeshRenderer>().mesh = name;
}

// --- Templates -------------------------------------------------------------------------------

// Any bomb class: Bomb, BombGroundCrack and the stand-alone ones (body `Bomb`).
template <class B>
engine::ObjectTemplate bombTemplate(const char* name) {
  return {
      name, [](SceneObject& root) {
        auto& b = root.addComponent<B>();
        auto& body = part(root, "Dynamite");
        mesh(body, "bomb_body");
        if constexpr (requires { b.Dynamite; }) {
          b.Dynamite = body.handle();
        } else {
          b.Bomb = body.handle();
        }
        auto& fuse = part(root, "Fuse");
        mesh(fuse, "bomb_fuse");
        auto cord = std::make_shared<fx::Material>("FuseCord");
        cord->setMainTexture(std::make_shared<engine::Texture>(engine::Texture{"fuse", 64, 4, {}}));
        fuse.getComponent<fx::Renderer>()->setSharedMaterial(cord);
        b.FuseObject = fuse.handle();
        auto& tip = part(root, "FuseCentre", false);
        spray(tip, "TipSparks", 60.0f, 0.3f, 0.5f);
        b.FuseCentre = tip.handle();
        b.FuseLight = lamp(root, "FuseLight", 0.4f);
        b.ExplodeLight = lamp(root, "ExplodeLight", 3.5f);
        // Inactive until the explosion, so its own bang cannot sound when the bomb is made.
        auto& fx = part(root, "ExplosionFX", false);
        burst(fx, "Flash", 80, 0.4f);
        burst(fx, "Debris", 40, 1.5f);
        spray(fx, "Smoke", 40.0f, 2.0f, 0.6f);
        auto& bang = part(fx, "Bang").addComponent<fx::AudioSource>();
        bang.setClip(engine::Resources::load<fx::AudioClip>("Audio/bomb_explosion"));
        b.explosionFX = fx.handle();
        if constexpr (requires { b.groundSlamAudio; }) {
          auto& slam = part(root, "GroundSlamFX", false);
          burst(slam, "Dust", 60, 1.0f);
          b.groundSlamFX = slam.handle();
          auto& ground = part(root, "GroundShatter");
          auto& shards = part(ground, "Shards");
          mesh(shards, "ground_shards");
          auto quake = std::make_shared<fx::AnimationClip>("Quake");
          quake->setCurve("Shards", "localScale.y", fx::AnimationCurve::linear(0, 0, 0.8f, 1));
          quake->setCurve("Shards", "localPosition.y",
                          fx::AnimationCurve{{0, 0}, {0.1f, 0.03f}, {0.2f, -0.03f}, {0.3f, 0}});
          auto& anim = ground.addComponent<fx::Animation>();
          anim.playAutomatically = false;
          anim.setClip(quake);
          b.groundShatterAnim = ground.handle();
          b.groundSlamAudio = sound(root, "GroundSlamAudio", "ground_slam");
        }
      }};
}

}  // namespace glimora::content
