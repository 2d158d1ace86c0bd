// Fixtures of the sparkler, lantern, decoration, wand, firework-sound and effigy tests: object
// templates built the way the game's content builds these items (real particle systems,
// lights, renderers with materials, animation clips, physics bodies and the generated sound
// clips, every part wired, play-on-awake off where the behaviour starts a part), a record of
// the sounds the trace reports, and the shared test scene of the cracker tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CrackerFixtures1.h"
#include "crackers/Burning_Effigy.h"
#include "crackers/DecorItem.h"
#include "crackers/FireBoltCollision.h"
#include "crackers/FlickeringLight.h"
#include "crackers/MagicWand.h"
#include "crackers/MagicWandFX.h"
#include "crackers/Phooljhadi.h"
#include "crackers/SkyLantern.h"
#include "crackers/Sky_Lantern.h"
#include "crackers/Sparkler.h"
#include "crackers/SparklerBurn.h"
#include "platform/engine/Engine.h"
#include "platform/fx/Animation.h"
#include "platform/fx/AnimationClip.h"
#include "platform/fx/Animator.h"
#include "platform/fx/AudioListener.h"
#include "platform/fx/BoxCollider.h"
#include "platform/fx/ClipSynth.h"
#include "platform/fx/ConstantForce.h"
#include "platform/fx/Light.h"
#include "platform/fx/MeshRenderer.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/fx/Rigidbody.h"
#include "platform/location/Gyroscope.h"

namespace glimora::crackers::testing {

// --- Sounds the trace reports ------------------------------------------------------------------

struct SoundEvent {
  std::string op;  // play, schedule, stop
  std::string source;
  std::string clip;
  double at;  // audio clock
  bool oneShot;
};

struct SoundLog {
  SoundLog() {
    id = engine::Trace::addSink([this](const nlohmann::json& e) {
      if (e.value("k", "") != "sound") return;
      events.push_back({e.value("op", ""), e.value("source", ""), e.value("clip", ""),
                        e.value("at", 0.0), e.value("oneshot", false)});
    });
  }
  ~SoundLog() { engine::Trace::removeSink(id); }
  SoundLog(const SoundLog&) = delete;
  SoundLog& operator=(const SoundLog&) = delete;

  // Plays (and schedules) whose source path ends with `source` (every one when empty).
  std::vector<SoundEvent> plays(const std::string& source = "") const {
    std::vector<SoundEvent> out;
    for (auto& e : events) {
      if ((e.op == "play" || e.op == "schedule") && e.source.ends_with(source)) out.push_back(e);
    }
    return out;
  }
  void clear() { events.clear(); }

  std::vector<SoundEvent> events;
  int id;
};

// --- Parts -------------------------------------------------------------------------------------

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

// A sound source that plays its clip whenever its object becomes active.
inline Handle<fx::AudioSource> ambience(SceneObject& parent, const char* name, const char* clipName,
                                        bool loop = true) {
  auto h = sound(parent, name, clipName, loop);
  h->setPlayOnAwake(true);
  return h;
}

// --- Sparklers ---------------------------------------------------------------------------------

// Phooljhadi or the stand-alone Sparkler: a stick whose detail texture scrolls as it burns and
// whose burn-down animation shortens it, a burning sparkle with its fizz and flickering light,
// the main sparkle, smoke the behaviour starts, spark systems a reset stops, and the two glows.
template <class S>
engine::ObjectTemplate sparklerTemplate(const char* name) {
  return {name, [](SceneObject& root) {
            auto& s = root.addComponent<S>();
            auto& stick = part(root, "Stick");
            auto stickMaterial = std::make_shared<fx::Material>("SparklerStick");
            stickMaterial->setMainTexture(texture("stick"));
            stickMaterial->setTexture(sparkler::DETAIL_TEXTURE, texture("stick_burnt"));
            meshWithMaterial(stick, "sparkler_stick", stickMaterial);
            auto& burnDown = stick.addComponent<fx::Animation>();
            burnDown.playAutomatically = false;
            burnDown.setClip(clip("BurnDown", "", "localScale.y",
                                  fx::AnimationCurve::linear(0.0f, 1.0f, 5.1f, 0.2f)));
            s.sparklerMesh = stick.handle();
            s.sparklerAnim = stick.handle();

            auto& sparkle = part(root, "SparklerFX");
            spray(sparkle, "Sparkle", 400.0f, 0.3f, 2.0f);
            ambience(sparkle, "Fizz", "sparkler_fizz");
            auto flicker = lamp(sparkle, "Flicker", 0.0f);
            flicker->object().addComponent<Sparkler_Firework::FlickeringLight>().flickeringLight =
                flicker;
            s.sparklerFX = sparkle.handle();

            auto& main = part(root, "MainFX");
            spray(main, "Glitter", 150.0f, 0.5f, 1.0f);
            s.mainFX = main.handle();

            s.smokeParticles = spray(root, "Smoke", 15.0f, 2.0f, 0.3f);
            s.smokeParticles->main.playOnAwake = false;
            s.smokeParticles->main.loop = false;
            s.smokeParticles->main.duration = 6.0f;

            if constexpr (requires { s.spartParticles; }) {
              for (const char* sparks : {"SparksA", "SparksB"}) {
                s.spartParticles.push_back(spray(root, sparks, 120.0f, 0.4f, 3.0f));
              }
            }

            auto& top = part(root, "GlowTop");
            mesh(top, "glow");
            s.burnGlowTop = top.handle();
            auto& bottom = part(root, "GlowBottom");
            mesh(bottom, "glow");
            s.burnGlowBottom = bottom.handle();
          }};
}

// --- Lanterns ----------------------------------------------------------------------------------

inline engine::ObjectTemplate skyLanternTemplate() {
  return {"SkyLantern", [](SceneObject& root) {
            auto& lantern = root.addComponent<SkyLantern>();
            mesh(root, "sky_lantern");
            auto& body = root.addComponent<fx::Rigidbody>();
            lantern.lanternRigidBody = body.handleAs<fx::Rigidbody>();
            auto& force = root.addComponent<fx::ConstantForce>();
            force.force = {0.0f, 0.5f, 0.0f};
            lantern.constantForceComponent = force.handleAs<fx::ConstantForce>();
            auto flame = lamp(root, "Flame", 0.0f);
            flame->object().addComponent<FlickeringLight>().flickeringLight = flame;
          }};
}

inline engine::ObjectTemplate standaloneLanternTemplate() {
  return {"Sky_Lantern", [](SceneObject& root) {
            auto& lantern = root.addComponent<Sky_Lantern>();
            auto& model = part(root, "Lantern");
            mesh(model, "sky_lantern");
            auto& body = model.addComponent<fx::Rigidbody>();
            body.setAngularVelocity({0.0f, 2.0f, 0.0f});
            lantern.lanternRigidBody = model.handle();
          }};
}

// --- Decorations -------------------------------------------------------------------------------

inline engine::ObjectTemplate decorTemplate(DecorType type,
                                            std::shared_ptr<fx::Material> material) {
  return {"Decor_" + toString(type), [type, material](SceneObject& root) {
            auto& d = root.addComponent<DecorItem>();
            d.decorType = type;
            auto& look = part(root, "Decoration");
            meshWithMaterial(look, "decor", material);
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
            mesh(root, "magic_wand");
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
            ambience(effect, "Whoosh", "rocket_launch_01", false);
          }};
}

// --- Effigy ------------------------------------------------------------------------------------

// The clip at `path`, made and registered on first use.
template <class Make>
std::shared_ptr<fx::AudioClip> registeredClip(const char* path, Make make) {
  if (auto existing = engine::Resources::load<fx::AudioClip>(path)) return existing;
  std::shared_ptr<fx::AudioClip> made = make();
  engine::Resources::add(path, made);
  return made;
}

// The effigy: thirteen flame stages (each a fire spray that burns whenever shown), the body and
// three heads with their animation controllers (off until the burning), the collapse effect,
// the rock, smoke and sparks, and the four sounds.
inline engine::ObjectTemplate effigyTemplate() {
  return {"Ravan", [](SceneObject& root) {
            auto& e = root.addComponent<Burning_Effigy>();
            Handle<SceneObject>* stages[] = {
                &e.burnStageA, &e.burnStageB, &e.burnStageC, &e.burnStageD, &e.burnStageE,
                &e.burnStageF, &e.burnStageG, &e.burnStageH, &e.burnStageI, &e.burnStageJ,
                &e.burnStageK, &e.burnStageL, &e.burnStageM};
            // A to J start shown (the show hides them when it first runs); K to M start hidden
            // and the show never switches them.
            auto& flames = part(root, "Flames");
            for (int i = 0; i < 13; ++i) {
              const std::string stageName = std::string("Stage") + static_cast<char>('A' + i);
              auto& stage = part(flames, stageName.c_str(), i < 10);
              spray(stage, "Fire", 80.0f, 1.0f, 2.0f);
              *stages[i] = stage.handle();
            }
            auto& model = part(root, "Effigy");
            mesh(model, "ravan_body");
            auto sway = clip("Sway", "", "localEulerAngles.z",
                             fx::AnimationCurve{{0.0f, 0.0f}, {1.0f, 3.0f}, {2.0f, 0.0f}},
                             fx::WrapMode::Loop);
            auto& body = model.addComponent<fx::Animator>();
            body.addState("Sway", sway);
            body.setEnabled(false);
            e.animatorRavan = body.handleAs<fx::Animator>();
            for (const char* headName : {"HeadLeft", "HeadCentre", "HeadRight"}) {
              auto& head = part(model, headName);
              mesh(head, "ravan_head");
              auto& a = head.addComponent<fx::Animator>();
              a.addState("Nod", clip("Nod", "", "localEulerAngles.x",
                                     fx::AnimationCurve{{0.0f, 0.0f}, {0.5f, 8.0f}, {1.0f, 0.0f}},
                                     fx::WrapMode::Loop));
              a.setEnabled(false);
              e.headAnimators.push_back(a.handleAs<fx::Animator>());
            }
            e.effegyModel = model.handle();
            auto& collapse = part(root, "DestroyEffigyFX");
            burst(collapse, "Debris", 200, 2.0f);
            ambience(collapse, "Crumble", "ground_slam", false);
            e.destroyEffigyFX = collapse.handle();
            auto& rock = part(root, "Rock");
            mesh(rock, "rock");
            e.rock = rock.handle();
            e.smoke = spray(root, "Smoke", 30.0f, 4.0f, 0.8f);
            e.sparksA = spray(root, "SparksA", 60.0f, 1.5f, 3.0f);
            e.sparksB = spray(root, "SparksB", 60.0f, 1.5f, 3.0f);
            auto& sounds = part(root, "Sounds");
            e.burningEffigyFireAudio = sound(sounds, "Fire", "fire_roar", true);
            e.burningEffigyAsh = sound(sounds, "Ash", "effigy_ash");
            e.Burning_Effigy_Music = sound(sounds, "Music", "effigy_music");
            e.ominous_laugh = sound(sounds, "Laugh", "ominous_laugh");
          }};
}

// --- The test scene ----------------------------------------------------------------------------

struct ItemTest : CrackerTest {
  ItemTest() {
    registeredClip("Audio/effigy_music", [] { return fx::whoosh("effigy_music", 20.0, 7); });
    registeredClip("Audio/ominous_laugh",
                   [] { return fx::crackle("ominous_laugh", 6.0, 9, 12.0); });
  }
  // Shows an item in the air in front of the camera, as placement does for sparklers and
  // lanterns: under `holder` when given.
  SceneObject& hold(const engine::ObjectTemplate& tpl, SceneObject* holder = nullptr) {
    auto& obj = scene.instantiate(tpl, holder ? &holder->transform() : nullptr);
    ARFireworksManager::ActiveFireworkPlacementType = ItemData::Placement::Air;
    ARFireworksManager::objectInstancePlaced = obj.handle();
    return obj;
  }
  void pressFire() {
    engine::InputSnapshot input;
    input.buttonsDown.insert("Fire1");
    engine::Input::queue(input);
  }
};

}  // namespace glimora::crackers::testing
