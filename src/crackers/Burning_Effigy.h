// The burning of the effigy: a fixed show of a little over two minutes. Music, the body's and
// heads' animations start at once, a laugh sounds from 10 s to 15 s, flames climb the effigy in
// ten stages from 14.8 s to 117.8 s with the roar of the fire from 15.8 s, the smoke stops at
// 122 s, and at 124 s the effigy collapses behind a destruction effect with an ash sound; the
// collapse is reported through the class-wide `isDestroyedRavan`.
//
// Started once per component (later calls are ignored); the collapse is final. The stages
// `burnStageK` to `burnStageM` belong to the template and are never switched. The three parts
// of the show are timed routines started by name ("StartFire", "DestroyEffigy",
// "startLaughAudio"), owned by this component; nothing runs per frame. `isDestroyedRavan`
// outlives the component, is cleared by the scene controller after the closing show, and is
// reset between runs (Statics). Main thread only.
#pragma once

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/Animator.h"
#include "platform/fx/AudioSource.h"
#include "platform/fx/ParticleSystem.h"

namespace glimora {

class Burning_Effigy : public engine::Component {
 public:
  // Parts, wired by the object template.
  engine::Handle<engine::SceneObject> burnStageA, burnStageB, burnStageC, burnStageD, burnStageE,
      burnStageF, burnStageG, burnStageH, burnStageI, burnStageJ, burnStageK, burnStageL,
      burnStageM;
  engine::Handle<engine::SceneObject> effegyModel;      // hidden at the collapse
  engine::Handle<engine::SceneObject> destroyEffigyFX;  // shown at the collapse
  engine::Handle<engine::SceneObject> rock;             // hidden at the collapse
  engine::Handle<fx::ParticleSystem> smoke, sparksA, sparksB;
  engine::Handle<fx::AudioSource> burningEffigyFireAudio;
  engine::Handle<fx::AudioSource> burningEffigyAsh;
  engine::Handle<fx::AudioSource> Burning_Effigy_Music;
  engine::Handle<fx::AudioSource> ominous_laugh;
  engine::Handle<fx::Animator> animatorRavan;               // enabled when the burning starts
  std::vector<engine::Handle<fx::Animator>> headAnimators;  // each enabled then, in order
  // State.
  bool isAnimation_RavanDahan_Started = false;
  static inline bool isDestroyedRavan = false;  // an effigy has collapsed

  // Starts the burning; once per component.
  void start_Ravan_Dahan();
  engine::Routine StartFire();
  engine::Routine DestroyEffigy();
  engine::Routine startLaughAudio();

  // The flame stages the show switches on, in order (A to J).
  std::vector<engine::Handle<engine::SceneObject>> shownStages() const;

 protected:
  void onFirstRun() override;
};

}  // namespace glimora
