// Opens a scene by name behind a cross-fade: the transition animation's "Start" state plays,
// and the scene loads `transitionTime` seconds later.
//
// `Instance` is the last loader created. A missing transition animation only skips the fade.
// Main thread only.
#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/fx/Animator.h"

namespace glimora {

class SceneLoader : public engine::Component {
 public:
  static constexpr const char* TRIGGER_START = "Start";

  static inline engine::Handle<SceneLoader> Instance;

  engine::Handle<fx::Animator> transition;
  float transitionTime = 1.0f;

  void OpenSceneWithCrossFadeAnimation(const std::string& sceneName);

  static void ResetStatics();

 protected:
  void onCreated() override;

 private:
  engine::Routine LoadScene(std::string sceneName);
};

}  // namespace glimora
