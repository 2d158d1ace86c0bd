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

// Parts and the templates of these items are the content's own.
using content::ambience;
using content::clip;
using content::decorTemplate;
using content::meshWithMaterial;
using content::skyLanternTemplate;
using content::sparklerTemplate;
using content::standaloneLanternTemplate;
using content::texture;
using content::wandTemplate;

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
