/*
 * Checks the scene name at once, then leaves the fade, the wait and the load to a routine of the
 * loader.
 */
#include "shell/SceneLoader.h"

#include <stdexcept>

#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Statics.h"

namespace glimora {
namespace {

engine::StaticsReset resetSceneLoader{"SceneLoader", [] { SceneLoader::ResetStatics(); }};

}  // namespace

void SceneLoader::ResetStatics() {
  Instance = {};
}

void SceneLoader::onCreated() {
  Instance = handleAs<SceneLoader>();
}

void SceneLoader::OpenSceneWithCrossFadeAnimation(const std::string& sceneName) {
  // A name no scene has is refused now, not after the fade has covered the screen.
  if (!engine::SceneRegistry::byName(sceneName)) {
    engine::Log::line("the scene \"" + sceneName + "\" cannot open: no scene has that name");
    return;
  }
  startRoutine("LoadScene", LoadScene(sceneName));
}

// Takes the name by value: the routine goes on after its caller has returned, so a reference could
// dangle after the wait.
engine::Routine SceneLoader::LoadScene(std::string sceneName) {
  if (fx::Animator* a = transition.get()) a->play(TRIGGER_START);
  co_await engine::wait(transitionTime);
  // The name was checked before the fade, but a refusal here still ends in the log instead of
  // escaping the routine.
  try {
    scene().loadScene(sceneName);
  } catch (const std::invalid_argument& e) {
    engine::Log::line(std::string("the scene cannot open: ") + e.what());
  }
}

}  // namespace glimora
