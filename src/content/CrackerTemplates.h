// The cracker templates the game's content builds, and the parts they are made of: real
// particle systems, lights, renderers, animation and the generated sound clips, every field of
// the behaviour wired. The scene issues tune them; the tests build from them too.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/ui/IconArt.h"
#include "crackers/DecorItem.h"
#include "crackers/FireBoltCollision.h"
#include "crackers/FlickeringLight.h"
#include "crackers/SkyLantern.h"
#include "crackers/Sky_Lantern.h"
#include "crackers/SparklerBurn.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "platform/fx/Animation.h"
#include "platform/fx/AnimationClip.h"
#include "platform/fx/AudioClip.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/ConstantForce.h"
#include "platform/fx/Light.h"
#include "platform/fx/Material.h"
#include "platform/fx/MeshLibrary.h"
#include "platform/fx/MeshRenderer.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/fx/Renderer.h"
#include "platform/fx/Rigidbody.h"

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

// Every particle system of a cracker that burns on (or over) the floor meets it: sparks and
// embers bounce low and lose their life quickly there; nothing falls through into the room
// below the floor's picture.
inline void sparksMeetTheFloor(SceneObject& root) {
  for (auto* ps : root.getComponentsInChildren<fx::ParticleSystem>(true)) {
    ps->floorCollision.enabled = true;
    ps->floorCollision.height = 0.0f;
    ps->floorCollision.bounce = 0.3f;
    ps->floorCollision.dampen = 0.5f;
    ps->floorCollision.lifetimeLoss = 0.25f;
  }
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

// A sound source that plays its clip whenever its object becomes active.
inline Handle<fx::AudioSource> ambience(SceneObject& parent, const char* name, const char* clipName,
                                        bool loop = true) {
  auto h = sound(parent, name, clipName, loop);
  h->setPlayOnAwake(true);
  return h;
}

inline void mesh(SceneObject& obj, const char* name) {
  obj.addComponent<fx::MeshRenderer>().mesh = name;
}

// A soft round glow, added to what is behind it (the burning tip of a sparkler).
inline std::shared_ptr<fx::Material> glowMaterial() {
  static const std::shared_ptr<engine::Texture> disc = [] {
    constexpr int SIZE = 32;
    auto t = std::make_shared<engine::Texture>(engine::Texture{"soft_glow", SIZE, SIZE, {}});
    for (int y = 0; y < SIZE; ++y)
      for (int x = 0; x < SIZE; ++x) {
        const float dx = (x + 0.5f) / SIZE - 0.5f, dy = (y + 0.5f) / SIZE - 0.5f;
        const float d = std::min(1.0f, std::sqrt(dx * dx + dy * dy) * 2.0f);
        const auto v = static_cast<std::uint8_t>((1.0f - d) * (1.0f - d) * 255.0f);
        t->rgba.insert(t->rgba.end(), {v, v, v, v});
      }
    return t;
  }();
  auto m = std::make_shared<fx::Material>("SparklerGlow");
  m->setMainTexture(disc);
  m->setMainColor({1.0f, 0.6f, 0.2f, 1.0f});
  m->setFloat("_Additive", 1.0f);
  return m;
}

// Keeps its object on the burning end of a sparkler's wire (the top of `stick`), so the sparks
// and the glow follow the wire down as it burns.
class FollowStickTip : public engine::Component {
 public:
  Handle<SceneObject> stick;

 protected:
  void onUpdate() override {
    if (auto* s = stick.get())
      object().transform().setPosition(s->transform().transformPoint({0.0f, 1.0f, 0.0f}));
  }
};

// Turns its object about its own vertical axis (a chakri's effect spinning with the wheel).
class Spin : public engine::Component {
 public:
  float degreesPerSecond = 360.0f;

 protected:
  void onUpdate() override {
    object().transform().rotate(
        {0.0f, degreesPerSecond * static_cast<float>(engine::Time::deltaTime()), 0.0f});
  }
};

// A chakri's stream: from one side of the coil's rim (`side` 0 or 1), thrown along the turn.
inline void rimStream(const Handle<fx::ParticleSystem>& stream, int side) {
  fx::ParticleSystem* ps = stream.get();
  if (!ps) return;
  const float x = side == 0 ? 0.06f : -0.06f;
  ps->object().transform().setLocalPosition({x, 0.015f, 0.0f});
  // The cone's axis (the emitter's forward) along the rim: forward on one side, back on the
  // other, so both streams turn the same way.
  ps->object().transform().setLocalEulerAngles({0.0f, side == 0 ? 0.0f : 180.0f, 0.0f});
  ps->shape.angle = 12.0f;
  ps->shape.radius = 0.005f;
  ps->main.startSpeed = 2.2f;
  ps->main.startSize = 0.012f;
  ps->main.gravityModifier = 0.05f;
}

// A spray of a hand-held sparkler: small sparks thrown all round the burning tip.
inline Handle<fx::ParticleSystem> handSparks(Handle<fx::ParticleSystem> ps, float size) {
  ps->main.startSize = size;
  ps->main.gravityModifier = 0.1f;
  ps->shape.type = fx::ShapeType::Sphere;
  ps->shape.radius = 0.005f;
  return ps;
}

// Sizes of the decorations' pictures on the floor, in metres.
inline float decorSize(DecorType type) {
  switch (type) {
    case DecorType::Rangoli:
      return 0.6f;
    case DecorType::MultipleCandle:
      return 0.25f;
    default:
      return 0.15f;
  }
}

// The deer of a deer chakri: small figures standing around the wheel.
inline void deerFigure(SceneObject& deer, int which) {
  const float angle = 2.0944f * static_cast<float>(which);
  deer.transform().setLocalPosition({0.16f * std::cos(angle), 0.04f, 0.16f * std::sin(angle)});
  deer.transform().setLocalScale({0.03f, 0.08f, 0.06f});
}

// --- Templates -------------------------------------------------------------------------------

// Any bomb class: Bomb, BombGroundCrack and the stand-alone ones (body `Bomb`).
template <class B>
engine::ObjectTemplate bombTemplate(const char* name) {
  return {
      name, [](SceneObject& root) {
        auto& b = root.addComponent<B>();
        auto& body = part(root, "Dynamite");
        mesh(body, "sphere");
        // A ball of red paper 9 cm across sitting on the floor, its fuse standing out of the top.
        body.transform().setLocalPosition({0.0f, 0.045f, 0.0f});
        body.transform().setLocalScale(engine::Vec3(0.09f));
        auto paper = std::make_shared<fx::Material>("BombPaper");
        paper->setMainColor({0.78f, 0.08f, 0.06f, 1.0f});
        body.getComponent<fx::Renderer>()->setSharedMaterial(paper);
        if constexpr (requires { b.Dynamite; }) {
          b.Dynamite = body.handle();
        } else {
          b.Bomb = body.handle();
        }
        auto& fuse = part(root, "Fuse");
        mesh(fuse, "cylinder");
        fuse.transform().setLocalPosition({0.0f, 0.11f, 0.0f});
        fuse.transform().setLocalScale({0.006f, 0.04f, 0.006f});
        auto cord = std::make_shared<fx::Material>("FuseCord");
        cord->setMainColor({0.55f, 0.45f, 0.30f, 1.0f});
        cord->setMainTexture(std::make_shared<engine::Texture>(engine::Texture{"fuse", 64, 4, {}}));
        fuse.getComponent<fx::Renderer>()->setSharedMaterial(cord);
        b.FuseObject = fuse.handle();
        auto& tip = part(root, "FuseCentre", false);
        spray(tip, "TipSparks", 60.0f, 0.3f, 0.5f);
        // The burning tip hisses and sputters for as long as it is shown.
        ambience(tip, "FuseHiss", "fuse_hiss");
        b.FuseCentre = tip.handle();
        b.FuseLight = lamp(root, "FuseLight", 0.4f);
        b.ExplodeLight = lamp(root, "ExplodeLight", 3.5f);
        // Inactive until the explosion, so its own bang cannot sound when the bomb is made.
        auto& fx = part(root, "ExplosionFX", false);
        // A white-hot ball a few tens of centimetres across, a ring of short bright sparks
        // and slower embers that fall back, then a puff of smoke.
        auto flash = burst(fx, "Flash", 60, 0.25f);
        flash->main.startSpeed = 1.2f;
        flash->main.startSize = 0.12f;
        flash->main.startColor = fx::Color{1.0f, 0.9f, 0.6f, 1.0f};
        auto sparks = burst(fx, "Sparks", 160, 0.55f);
        sparks->main.startSpeed = fx::MinMaxCurve(2.0f, 4.0f);
        sparks->main.startSize = 0.015f;
        auto debris = burst(fx, "Debris", 40, 1.2f);
        debris->main.startSpeed = fx::MinMaxCurve(0.8f, 1.8f);
        debris->main.startSize = 0.012f;
        debris->main.gravityModifier = 1.0f;
        debris->main.startColor = fx::Color{1.0f, 0.45f, 0.1f, 1.0f};
        auto smoke = spray(fx, "Smoke", 40.0f, 2.0f, 0.4f);
        smoke->main.startSize = 0.15f;
        smoke->main.gravityModifier = -0.05f;
        smoke->main.startColor = fx::Color{0.35f, 0.33f, 0.32f, 0.5f};
        auto& bang = part(fx, "Bang").addComponent<fx::AudioSource>();
        bang.setClip(engine::Resources::load<fx::AudioClip>("Audio/bomb_explosion"));
        b.explosionFX = fx.handle();
        if constexpr (requires { b.groundSlamAudio; }) {
          auto& slam = part(root, "GroundSlamFX", false);
          burst(slam, "Dust", 60, 1.0f);
          b.groundSlamFX = slam.handle();
          auto& ground = part(root, "GroundShatter");
          ground.transform().setLocalScale(engine::Vec3(0.5f));
          auto& shards = part(ground, "Shards");
          mesh(shards, "plane");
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
        sparksMeetTheFloor(root);
      }};
}

// --- Templates -----------------------------------------------------------------------------------
// Any chakri class. Every listed system sits under the effect object, so lighting the wheel
// starts them all.
template <class C>
engine::ObjectTemplate wheelTemplate(const char* name, int fireworkDuration) {
  return {name, [fireworkDuration](SceneObject& root) {
            auto& c = root.addComponent<C>();
            c.fireworkDuration = fireworkDuration;
            // The coil: a ring 12 cm across lying on the floor, and its hub.
            auto& coil = part(root, "Coil");
            mesh(coil, "torus");
            coil.transform().setLocalPosition({0.0f, 0.012f, 0.0f});
            coil.transform().setLocalScale(engine::Vec3(0.12f));
            auto& hub = part(root, "Hub");
            mesh(hub, "cylinder");
            hub.transform().setLocalPosition({0.0f, 0.012f, 0.0f});
            hub.transform().setLocalScale({0.03f, 0.02f, 0.03f});
            auto glowLight = lamp(root, "Glow", 0.0f);
            if constexpr (requires { c.lightComponent; }) {
              c.lightComponent = glowLight;
            } else {
              c.light = glowLight;
            }
            auto& fx = part(root, "FireworkFX");
            c.fireworkFX = fx.handle();
            c.sparkStreaksA = spray(fx, "SparkStreaksA", 150.0f);
            c.sparkStreaksB = spray(fx, "SparkStreaksB", 150.0f);
            c.spark_Balls_Continuous = spray(fx, "SparkBallsContinuous", 80.0f);
            c.spark_Balls_Pulse = spray(fx, "SparkBallsPulse", 40.0f);
            c.extra_Streaks = spray(fx, "ExtraStreaks", 60.0f);
            if constexpr (requires { c.sparklesB; }) c.sparklesB = spray(fx, "SparklesB", 90.0f);
            // The effect spins with the wheel; the streams leave the coil's rim along its turn,
            // low over the floor, and trail round into a spiral.
            fx.addComponent<Spin>().degreesPerSecond = 900.0f;
            rimStream(c.sparkStreaksA, 0);
            rimStream(c.sparkStreaksB, 1);
            rimStream(c.spark_Balls_Continuous, 0);
            rimStream(c.extra_Streaks, 1);
            rimStream(c.spark_Balls_Pulse, 1);
            if constexpr (requires { c.sparklesB; }) rimStream(c.sparklesB, 0);
            c.smoke = spray(fx, "Smoke", 20.0f, 2.5f, 0.4f);
            c.spark_Balls_Explode = spray(fx, "SparkBallsExplode", 30.0f, 0.5f, 1.2f);
            if constexpr (requires { c.fireworkFX_B; }) {
              auto& tornado = part(root, "TornadoFX");
              spray(tornado, "Tornado", 300.0f, 1.2f, 4.0f);
              c.fireworkFX_B = tornado.handle();
            }
            auto& side = part(root, "SideGlow");
            spray(side, "Glow", 30.0f, 0.5f, 0.1f);
            c.sideGlow = side.handle();
            auto& sounds = part(root, "Sounds");
            if constexpr (requires { c.chakriFireTornadoAudio; }) {
              c.chakriFireTornadoAudio = sound(sounds, "Tornado", "chakri_fire_tornado");
            } else {
              c.chakriStartAudio = sound(sounds, "Start", "chakri_start");
              c.chakriMiddleAudio = sound(sounds, "Middle", "chakri_middle", true);
              c.chakriEndAudio = sound(sounds, "End", "chakri_end");
            }
            if constexpr (requires { c.deerA; }) {
              auto& deer = part(root, "DeerA");
              mesh(deer, "cube");
              deerFigure(deer, 0);
              c.deerA = deer.handle();
            }
            if constexpr (requires { c.deerC; }) {
              auto& b = part(root, "DeerB");
              auto& d = part(root, "DeerC");
              mesh(b, "cube");
              mesh(d, "cube");
              deerFigure(b, 1);
              deerFigure(d, 2);
              c.deerB = b.handle();
              c.deerC = d.handle();
            }
            sparksMeetTheFloor(root);
          }};
}

// Any fountain class with the ignition, fountain and dying sounds (all but the parachutes).
template <class A>
engine::ObjectTemplate fountainTemplate(const char* name, int fireworkDuration) {
  return {name, [fireworkDuration](SceneObject& root) {
            auto& a = root.addComponent<A>();
            a.fireworkDuration = fireworkDuration;
            // A clay pot 9 cm across and 12 cm tall; the sparks leave its mouth.
            auto& pot = part(root, "Pot");
            mesh(pot, "cone");
            pot.transform().setLocalPosition({0.0f, 0.06f, 0.0f});
            pot.transform().setLocalScale({0.09f, 0.12f, 0.09f});
            a.light = lamp(root, "PotLight", 0.2f);
            auto& fx = part(root, "FountainFX");
            fx.transform().setLocalPosition({0.0f, 0.12f, 0.0f});
            a.fireworkFX = fx.handle();
            if constexpr (requires { a.endExplode; }) {
              a.magicEnergy = spray(fx, "MagicEnergy", 120.0f);
              a.smoke = spray(fx, "Smoke", 20.0f, 2.5f, 0.4f);
              a.sparksA = spray(fx, "SparksA", 200.0f, 1.0f, 5.0f);
              a.sparksB = spray(fx, "SparksB", 200.0f, 1.0f, 5.0f);
              a.sparkles = spray(fx, "Sparkles", 100.0f);
              a.sparklesB = spray(fx, "SparklesB", 100.0f);
              a.electricity = spray(fx, "Electricity", 50.0f, 0.2f, 1.0f);
              auto& end = part(root, "EndExplode");
              burst(end, "Closing", 120);
              a.endExplode = end.handle();
            } else {
              a.sparkStreaks = spray(fx, "SparkStreaks", 250.0f, 1.0f, 5.0f);
              a.smoke = spray(fx, "Smoke", 20.0f, 2.5f, 0.4f);
              a.sparkles = spray(fx, "Sparkles", 100.0f);
              a.centreSparks = spray(fx, "CentreSparks", 150.0f, 0.8f, 6.0f);
              if constexpr (requires { a.sparklesB; }) a.sparklesB = spray(fx, "SparklesB", 100.0f);
            }
            auto& glow = part(root, "FountainLight");
            glow.addComponent<fx::Light>().setIntensity(1.5f);
            a.fireworkLight = glow.handle();
            auto& sounds = part(root, "Sounds");
            a.anarStartAudio = sound(sounds, "Start", "anar_start");
            a.anarMiddleAudio = sound(sounds, "Middle", "anar_middle", true);
            a.anarEndAudio = sound(sounds, "End", "anar_end");
            sparksMeetTheFloor(root);
          }};
}

// The parachute anar: an effect of rising rockets and a sound object that plays when on.
template <class A>
engine::ObjectTemplate parachuteTemplate(int fireworkDuration) {
  return {"AnarParachutes", [fireworkDuration](SceneObject& root) {
            auto& a = root.addComponent<A>();
            a.fireworkDuration = fireworkDuration;
            auto& fx = part(root, "FireworkFX");
            spray(fx, "Parachutes", 4.0f, 4.0f, 6.0f)->main.duration = 10.0f;
            spray(fx, "Trails", 120.0f, 0.6f, 2.0f);
            a.fireworkFX = fx.handle();
            auto& audio = part(root, "AnarAudio");
            auto& s = audio.addComponent<fx::AudioSource>();
            s.setClip(engine::Resources::load<fx::AudioClip>("Audio/anar_middle"));
            s.setLoop(true);
            a.anarAudio = audio.handle();
            sparksMeetTheFloor(root);
          }};
}

// The stand-alone parachute rockets: two systems the behaviour plays and stops itself.
template <class A>
engine::ObjectTemplate standaloneParachutesTemplate(int fireworkDuration) {
  return {"Anar_Parachutes", [fireworkDuration](SceneObject& root) {
            auto& a = root.addComponent<A>();
            a.fireworkDuration = fireworkDuration;
            a.rocketLaunch = spray(root, "RocketLaunch", 5.0f, 3.0f, 8.0f);
            a.launchSparks = spray(root, "LaunchSparks", 150.0f, 0.5f, 2.0f);
            a.rocketLaunch->main.playOnAwake = false;
            a.launchSparks->main.playOnAwake = false;
            sparksMeetTheFloor(root);
          }};
}

// --- More parts
// -----------------------------------------------------------------------------------

inline std::shared_ptr<engine::Texture> texture(const char* name) {
  return std::make_shared<engine::Texture>(engine::Texture{name, 16, 16, {}});
}

// A mesh renderer with one shared material.
inline fx::MeshRenderer& meshWithMaterial(SceneObject& obj, const char* meshName,
                                          std::shared_ptr<fx::Material> material) {
  auto& r = obj.addComponent<fx::MeshRenderer>();
  r.mesh = meshName;
  r.setSharedMaterial(std::move(material));
  return r;
}

inline std::shared_ptr<fx::AnimationClip> clip(const char* name, const char* path,
                                               const char* property, fx::AnimationCurve curve,
                                               fx::WrapMode wrap = fx::WrapMode::Once) {
  auto c = std::make_shared<fx::AnimationClip>(name);
  c->setCurve(path, property, std::move(curve));
  c->wrapMode = wrap;
  return c;
}

// --- Sparklers ---------------------------------------------------------------------------------

// Phooljhadi or the stand-alone Sparkler: a stick whose detail texture scrolls as it burns and
// whose burn-down animation shortens it, a burning sparkle with its fizz and flickering light,
// the main sparkle, smoke the behaviour starts, spark systems a reset stops, and the two glows.
template <class S>
engine::ObjectTemplate sparklerTemplate(const char* name) {
  return {name, [](SceneObject& root) {
            auto& s = root.addComponent<S>();
            // The behaviour drives the stick's and the glows' own scales, so their size comes
            // from this holder: 30 cm of wire hanging below the sparks at the origin.
            auto& model = part(root, "Model");
            model.transform().setLocalPosition({0.0f, -0.15f, 0.0f});
            model.transform().setLocalScale(engine::Vec3(0.3f));
            // The wire stands on its lower end, so it burns down towards the hand.
            fx::MeshLibrary::define(
                "sparkler_wire",
                {fx::MeshPart{"cylinder", glm::translate(engine::Mat4(1.0f), {0.0f, 0.5f, 0.0f})}});
            auto& stick = part(model, "Stick");
            stick.transform().setLocalPosition({0.0f, -0.5f, 0.0f});
            stick.transform().setLocalScale({0.02f, 1.0f, 0.02f});
            auto stickMaterial = std::make_shared<fx::Material>("SparklerStick");
            stickMaterial->setMainColor({0.42f, 0.42f, 0.45f, 1.0f});  // grey iron wire
            stickMaterial->setMainTexture(texture("stick"));
            stickMaterial->setTexture(crackers::sparkler::DETAIL_TEXTURE, texture("stick_burnt"));
            meshWithMaterial(stick, "sparkler_wire", stickMaterial);
            auto& burnDown = stick.addComponent<fx::Animation>();
            burnDown.playAutomatically = false;
            burnDown.setClip(clip("BurnDown", "", "localScale.y",
                                  fx::AnimationCurve::linear(0.0f, 1.0f, 5.1f, 0.2f)));
            s.sparklerMesh = stick.handle();
            s.sparklerAnim = stick.handle();

            // Hidden until lit: shown at creation, its fizz would start and be cut off a frame
            // later, when the sparkler readies itself, and click.
            auto& sparkle = part(root, "SparklerFX", false);
            sparkle.addComponent<FollowStickTip>().stick = stick.handle();
            // Sparks a few millimetres across that fly a hand's width from the tip each way.
            handSparks(spray(sparkle, "Sparkle", 400.0f, 0.3f, 0.6f), 0.006f);
            ambience(sparkle, "Fizz", "sparkler_fizz");
            auto flicker = lamp(sparkle, "Flicker", 0.0f);
            flicker->object().addComponent<Sparkler_Firework::FlickeringLight>().flickeringLight =
                flicker;
            s.sparklerFX = sparkle.handle();

            // Everything that throws sparks sits under the burning sparkle, so an unlit stick
            // throws nothing: the main sparkle is shown at rest but only seen while burning.
            auto& main = part(sparkle, "MainFX");
            main.addComponent<FollowStickTip>().stick = stick.handle();
            handSparks(spray(main, "Glitter", 150.0f, 0.5f, 0.35f), 0.005f);
            s.mainFX = main.handle();

            s.smokeParticles = spray(root, "Smoke", 15.0f, 2.0f, 0.3f);
            s.smokeParticles->main.playOnAwake = false;
            s.smokeParticles->main.loop = false;
            s.smokeParticles->main.duration = 6.0f;

            if constexpr (requires { s.spartParticles; }) {
              for (const char* sparks : {"SparksA", "SparksB"}) {
                auto ps = handSparks(spray(sparkle, sparks, 120.0f, 0.4f, 0.9f), 0.004f);
                ps->object().addComponent<FollowStickTip>().stick = stick.handle();
                s.spartParticles.push_back(ps);
              }
            }

            // The tip glows only while it burns: 36 mm across.
            auto& tipGlow = part(sparkle, "TipGlow");
            tipGlow.transform().setLocalScale(engine::Vec3(0.036f));
            tipGlow.addComponent<FollowStickTip>().stick = stick.handle();
            auto& top = part(tipGlow, "GlowTop");
            meshWithMaterial(top, "quad", glowMaterial());
            s.burnGlowTop = top.handle();
            auto& bottom = part(tipGlow, "GlowBottom");
            meshWithMaterial(bottom, "quad", glowMaterial());
            bottom.transform().setLocalScale(engine::Vec3(0.5f));
            s.burnGlowBottom = bottom.handle();
            sparksMeetTheFloor(root);
          }};
}

// --- Flames -----------------------------------------------------------------------------------

// A small flame's picture: a teardrop, white at its root, yellow, then orange at its tip and
// edges, fading out all round. Rows bottom to top.
inline std::shared_ptr<engine::Texture> flamePicture() {
  static const std::shared_ptr<engine::Texture> picture = [] {
    constexpr int W = 32, H = 64;
    auto t = std::make_shared<engine::Texture>(engine::Texture{"flame", W, H, {}});
    t->rgba.reserve(W * H * 4);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const float u = (x + 0.5f) / W * 2.0f - 1.0f;  // -1..1 across
        const float v = (y + 0.5f) / H;                // 0 at the root, 1 at the tip
        // Widest a quarter of the way up, round below, drawn to a point above.
        const float half =
            v < 0.25f ? std::sqrt(std::max(0.0f, 1.0f - std::pow((0.25f - v) / 0.25f, 2.0f)))
                      : std::pow(1.0f - (v - 0.25f) / 0.75f, 0.8f);
        const float edge = half > 0.0f ? std::abs(u) / half : 2.0f;
        const float a = std::clamp((1.0f - edge) * 3.0f, 0.0f, 1.0f);
        const float heat = std::clamp(1.0f - edge * 0.7f - v * 0.8f, 0.0f, 1.0f);
        const float r = 1.0f, g = 0.35f + 0.6f * heat, b = 0.05f + 0.9f * heat * heat;
        t->rgba.insert(
            t->rgba.end(),
            {static_cast<std::uint8_t>(r * 255.0f), static_cast<std::uint8_t>(g * 255.0f),
             static_cast<std::uint8_t>(b * 255.0f), static_cast<std::uint8_t>(a * 255.0f)});
      }
    return t;
  }();
  return picture;
}

inline std::shared_ptr<fx::Material> flameMaterial() {
  static const std::shared_ptr<fx::Material> m = [] {
    auto material = std::make_shared<fx::Material>("Flame");
    material->setMainTexture(flamePicture());
    material->setMainColor({1.0f, 0.85f, 0.6f, 1.0f});
    material->setColor("_EmissionColor", {1.0f, 0.75f, 0.4f, 1.0f});
    material->setFloat("_Additive", 1.0f);
    return material;
  }();
  return m;
}

// Makes a flame dance with the light it gives: the brighter the flickering light, the taller
// the flame (and a little wider), so the two flicker together.
class FlameFlicker : public engine::Component {
 public:
  Handle<fx::Light> light;
  engine::Vec3 restScale{1.0f};

 protected:
  void onUpdate() override {
    const fx::Light* l = light.get();
    if (!l) return;
    const float k = std::clamp(l->intensity(), 0.0f, 1.0f);
    object().transform().setLocalScale(restScale *
                                       engine::Vec3(0.85f + 0.3f * k, 0.7f + 0.6f * k, 1.0f));
  }
};

// A flame standing at `at` in its parent's space, `height` tall there: two crossed pictures
// seen from every side, with a flickering warm light of `range` metres just above it.
// Returns the light.
template <class Flicker = Sparkler_Firework::FlickeringLight>
Handle<fx::Light> flame(SceneObject& parent, const char* name, engine::Vec3 at, float height,
                        float range) {
  auto& holder = part(parent, name);
  holder.transform().setLocalPosition(at + engine::Vec3(0.0f, height * 0.45f, 0.0f));
  const engine::Vec3 rest{height * 0.5f, height, height * 0.5f};
  holder.transform().setLocalScale(rest);
  for (float yaw : {0.0f, 90.0f}) {
    auto& sheet = part(holder, yaw == 0.0f ? "FlameA" : "FlameB");
    sheet.transform().setLocalEulerAngles({0.0f, yaw, 0.0f});
    meshWithMaterial(sheet, "quad", flameMaterial());
  }
  auto light = lamp(holder, "FlameLight", 0.5f);
  light->setColor({1.0f, 0.62f, 0.28f, 1.0f});
  light->setRange(range);
  light->object().transform().setLocalPosition({0.0f, 0.3f, 0.0f});
  light->object().addComponent<Flicker>().flickeringLight = light;
  auto& dance = holder.addComponent<FlameFlicker>();
  dance.light = light;
  dance.restScale = rest;
  return light;
}

// --- Lanterns ----------------------------------------------------------------------------------

// The paper of a sky lantern: warm, lit from within (it glows), and a little see-through.
inline std::shared_ptr<fx::Material> lanternPaper(fx::Color paper) {
  auto m = std::make_shared<fx::Material>("LanternPaper");
  m->setMainColor({paper.r, paper.g, paper.b, 0.82f});
  m->setColor("_EmissionColor", fx::Color{0.55f + paper.r * 0.45f, 0.3f + paper.g * 0.45f,
                                          0.08f + paper.b * 0.3f, 1.0f} *
                                    0.75f);
  return m;
}

// A paper lantern 12 cm across and 15 cm tall: a tall body under a rounded top, a dark wire
// ring round its open mouth, and inside, at the mouth, the burning wick: a flame with its
// light and a soft glow that fills the paper.
inline void lanternModel(SceneObject& root, fx::Color paper) {
  fx::MeshLibrary::define(
      "sky_lantern_paper",
      {fx::MeshPart{"cylinder", glm::scale(engine::Mat4(1.0f), {1.0f, 1.0f, 1.0f})},
       fx::MeshPart{"sphere", glm::scale(glm::translate(engine::Mat4(1.0f), {0.0f, 0.5f, 0.0f}),
                                         {1.0f, 0.4f, 1.0f})}});
  fx::MeshLibrary::define(
      "sky_lantern_ring",
      {fx::MeshPart{"torus", glm::scale(engine::Mat4(1.0f), {0.95f, 0.6f, 0.95f})}});
  auto& model = part(root, "Paper");
  model.transform().setLocalScale({0.12f, 0.13f, 0.12f});
  meshWithMaterial(model, "sky_lantern_paper", lanternPaper(paper));
  auto& ring = part(model, "Ring");
  ring.transform().setLocalPosition({0.0f, -0.5f, 0.0f});
  auto wire = std::make_shared<fx::Material>("LanternWire");
  wire->setMainColor({0.2f, 0.14f, 0.1f, 1.0f});
  meshWithMaterial(ring, "sky_lantern_ring", wire);
  auto& glow = part(model, "InnerGlow");
  glow.transform().setLocalScale({1.3f, 1.2f, 1.0f});
  auto glowLook = glowMaterial();
  glowLook->setMainColor({1.0f, 0.65f, 0.3f, 0.8f});
  meshWithMaterial(glow, "quad", glowLook);
  flame<FlickeringLight>(root, "Flame", {0.0f, -0.062f, 0.0f}, 0.028f, 3.0f);
}

inline engine::ObjectTemplate skyLanternTemplate(fx::Color paper = {0.9f, 0.12f, 0.08f, 1.0f}) {
  return {"SkyLantern", [paper](SceneObject& root) {
            auto& lantern = root.addComponent<SkyLantern>();
            lanternModel(root, paper);
            auto& body = root.addComponent<fx::Rigidbody>();
            lantern.lanternRigidBody = body.handleAs<fx::Rigidbody>();
            auto& force = root.addComponent<fx::ConstantForce>();
            force.force = {0.0f, 0.5f, 0.0f};
            lantern.constantForceComponent = force.handleAs<fx::ConstantForce>();
          }};
}

inline engine::ObjectTemplate standaloneLanternTemplate(fx::Color paper = {1.0f, 0.78f, 0.25f,
                                                                           1.0f}) {
  return {"Sky_Lantern", [paper](SceneObject& root) {
            auto& lantern = root.addComponent<Sky_Lantern>();
            auto& model = part(root, "Lantern");
            lanternModel(model, paper);
            auto& body = model.addComponent<fx::Rigidbody>();
            body.setAngularVelocity({0.0f, 2.0f, 0.0f});
            lantern.lanternRigidBody = model.handle();
          }};
}

// --- Decorations -------------------------------------------------------------------------------

// The rangoli's pattern as it lies on the floor, clear around and between its shapes.
inline std::shared_ptr<engine::Texture> rangoliPicture() {
  static const std::shared_ptr<engine::Texture> picture =
      std::make_shared<engine::Texture>(*iconArt("floor_rangoli"));
  return picture;
}

// A picture laid flat on the floor: blended by its own transparency, drawn over the plane's
// dots and under whatever stands on it.
inline void floorPictureLook(fx::Material& m) {
  m.setFloat("_Mode", 2.0f);
  m.setFloat("_Queue", -1.0f);
}

// The lamps' shapes, in the decoration's own unit space (its object is scaled to its size on
// the floor): where each flame stands and how tall it burns.
struct FlameSpot {
  engine::Vec3 at;
  float height;
};

inline std::vector<FlameSpot> defineDecorShape(DecorType type) {
  using engine::Mat4;
  auto place = [](engine::Vec3 at, engine::Vec3 size) {
    return glm::scale(glm::translate(Mat4(1.0f), at), size);
  };
  const fx::Color wick{0.12f, 0.08f, 0.05f, 1.0f};
  switch (type) {
    case DecorType::Diya: {
      // A clay lamp: a shallow round bowl pinched into a spout, a darker rim, golden oil, and
      // the wick lying in the spout.
      const fx::Color rim{0.75f, 0.7f, 0.68f, 1.0f}, oil{1.6f, 1.2f, 0.3f, 1.0f};
      fx::MeshLibrary::define(
          "decor_diya",
          {fx::MeshPart{"sphere", place({0.0f, 0.16f, 0.0f}, {0.9f, 0.34f, 0.78f})},
           fx::MeshPart{"sphere", place({0.36f, 0.2f, 0.0f}, {0.42f, 0.2f, 0.26f})},
           fx::MeshPart{"torus", place({0.0f, 0.3f, 0.0f}, {0.84f, 0.35f, 0.72f}), rim},
           fx::MeshPart{"cylinder", place({0.0f, 0.29f, 0.0f}, {0.66f, 0.02f, 0.54f}), oil},
           fx::MeshPart{"cylinder",
                        glm::rotate(place({0.48f, 0.33f, 0.0f}, {0.05f, 0.16f, 0.05f}), 0.9f,
                                    engine::Vec3(0.0f, 0.0f, 1.0f)),
                        wick}});
      return {{{0.54f, 0.36f, 0.0f}, 0.32f}};
    }
    case DecorType::SingleCandle: {
      // A wax candle 12 cm tall on a brass saucer, its wick standing out of the top.
      const fx::Color brass{0.85f, 0.62f, 0.3f, 1.0f};
      fx::MeshLibrary::define(
          "decor_candle",
          {fx::MeshPart{"cylinder", place({0.0f, 0.43f, 0.0f}, {0.34f, 0.8f, 0.34f})},
           fx::MeshPart{"cylinder", place({0.0f, 0.02f, 0.0f}, {0.7f, 0.04f, 0.7f}), brass},
           fx::MeshPart{"torus", place({0.0f, 0.045f, 0.0f}, {0.72f, 0.15f, 0.72f}), brass},
           fx::MeshPart{"cylinder", place({0.0f, 0.86f, 0.0f}, {0.025f, 0.07f, 0.025f}), wick}});
      return {{{0.0f, 0.88f, 0.0f}, 0.3f}};
    }
    case DecorType::MultipleCandle: {
      // Three candles of different heights on one tray.
      const fx::Color brass{0.85f, 0.62f, 0.3f, 1.0f};
      const FlameSpot spots[3] = {{{-0.22f, 0.0f, 0.1f}, 0.62f},
                                  {{0.2f, 0.0f, 0.14f}, 0.48f},
                                  {{0.0f, 0.0f, -0.2f}, 0.36f}};
      std::vector<fx::MeshPart> parts = {
          fx::MeshPart{"cylinder", place({0.0f, 0.015f, 0.0f}, {0.95f, 0.03f, 0.95f}), brass}};
      std::vector<FlameSpot> flames;
      for (const FlameSpot& c : spots) {
        const float h = c.height;
        parts.push_back(fx::MeshPart{
            "cylinder", place(c.at + engine::Vec3(0.0f, 0.03f + h / 2, 0.0f), {0.2f, h, 0.2f})});
        parts.push_back(fx::MeshPart{
            "cylinder",
            place(c.at + engine::Vec3(0.0f, 0.03f + h + 0.02f, 0.0f), {0.015f, 0.04f, 0.015f}),
            wick});
        flames.push_back({c.at + engine::Vec3(0.0f, 0.03f + h + 0.03f, 0.0f), 0.17f});
      }
      fx::MeshLibrary::define("decor_candles", std::move(parts));
      return flames;
    }
    case DecorType::Rangoli:
      break;
  }
  return {};
}

inline const char* decorMesh(DecorType type) {
  switch (type) {
    case DecorType::Diya:
      return "decor_diya";
    case DecorType::SingleCandle:
      return "decor_candle";
    case DecorType::MultipleCandle:
      return "decor_candles";
    case DecorType::Rangoli:
      break;
  }
  return "plane";
}

// A floor decoration: the rangoli, a picture laid 2 mm over the floor; a diya or candles,
// shaped bodies with flickering flames that light the floor round them. `material` is the
// look of the decoration object (its picture for the rangoli).
inline engine::ObjectTemplate decorTemplate(DecorType type,
                                            std::shared_ptr<fx::Material> material) {
  return {"Decor_" + toString(type), [type, material](SceneObject& root) {
            auto& d = root.addComponent<DecorItem>();
            d.decorType = type;
            auto& look = part(root, "Decoration");
            const std::vector<FlameSpot> flames = defineDecorShape(type);
            meshWithMaterial(look, decorMesh(type), material);
            look.transform().setLocalScale(engine::Vec3(decorSize(type)));
            if (type == DecorType::Rangoli) {
              look.transform().setLocalPosition({0.0f, 0.002f, 0.0f});
              if (material) floorPictureLook(*material);
            }
            int n = 0;
            for (const FlameSpot& f : flames) {
              const char* names[] = {"Flame", "Flame1", "Flame2"};
              // One light for a tray of candles is enough for the floor.
              auto light = flame(look, names[std::min(n, 2)], f.at, f.height, 1.2f);
              if (n++ > 0) light->object().setActive(false);
            }
            d.decorObject = look.handle();
          }};
}

// --- Magic wand --------------------------------------------------------------------------------

// MagicWand or MagicWandFX: the wand, and at its tip the effect (a spiral of sparks and a fire
// bolt, each with its animation, and the two flash lights) resting on its rest node. The bolt's
// particle system carries FireBoltCollision and tests against `target` when given.
template <class W>
engine::ObjectTemplate wandTemplate(const char* name, Handle<fx::Collider> target = {}) {
  return {name, [target](SceneObject& root) {
            auto& w = root.addComponent<W>();
            auto& rod = part(root, "Rod");
            mesh(rod, "cylinder");
            rod.transform().setLocalPosition({0.0f, 0.0f, 0.15f});
            rod.transform().setLocalEulerAngles({90.0f, 0.0f, 0.0f});
            rod.transform().setLocalScale({0.012f, 0.3f, 0.012f});
            auto& tip = part(root, "Tip");
            tip.transform().setLocalPosition({0.0f, 0.0f, 0.3f});
            w.wandParent = tip.handle();
            auto& rest = part(tip, "FXRest");
            rest.transform().setLocalPosition({0.0f, 0.0f, 0.05f});
            w.wand_FX_LocationNode = rest.handle();

            auto& effect = part(tip, "WandFX");
            effect.transform().setLocalPosition({0.0f, 0.0f, 0.05f});
            w.wand_FX = effect.handle();

            auto& spiral = part(effect, "Spiral");
            auto& spiralAnim = spiral.addComponent<fx::Animation>();
            spiralAnim.playAutomatically = false;
            spiralAnim.setClip(clip("spiral", "", "localEulerAngles.z",
                                    fx::AnimationCurve::linear(0.0f, 0.0f, 10.0f, 3600.0f)));
            spray(spiral, "SpiralSparks", 300.0f, 0.6f, 1.5f);
            w.spiralAnimNode = spiral.handle();

            auto& bolt = part(effect, "FireBolt");
            auto& boltAnim = bolt.addComponent<fx::Animation>();
            boltAnim.playAutomatically = false;
            boltAnim.setClip(clip("firebolt", "", "localPosition.z",
                                  fx::AnimationCurve::linear(0.0f, 0.0f, 10.0f, 20.0f)));
            auto boltSparks = spray(bolt, "BoltSparks", 200.0f, 0.5f, 0.5f);
            boltSparks->main.simulationSpace = fx::SimulationSpace::Local;
            if (target) {
              boltSparks->trigger.enabled = true;
              boltSparks->trigger.addCollider(*target);
            }
            boltSparks->object().addComponent<FireBoltCollision>();
            w.fireBoltAnimNode = bolt.handle();

            w.fireBoltLight = lamp(effect, "FireBoltLight", 0.0f);
            w.wandFireLight = lamp(effect, "WandFireLight", 0.0f);
            ambience(effect, "Whoosh", "wand_whoosh", false);
          }};
}

}  // namespace glimora::content
