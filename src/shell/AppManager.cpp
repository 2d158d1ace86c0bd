/*
 * Fills the location and sign-in switches from the settings and keeps the first component created
 * as the shared one.
 */
#include "shell/AppManager.h"

#include "backend/DataBaseUtils.h"
#include "backend/GoogleUser.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Statics.h"

namespace glimora {
namespace {

engine::StaticsReset resetAppManager{"AppManager", [] { AppManager::ResetStatics(); }};

}  // namespace

void AppManager::ResetStatics() {
  Instance = {};
}

void AppManager::onCreated() {
  enableLocationService = DataBaseUtils::locationServiceEnabled();
  enable_Google_Login_For_iOS = GoogleUser::googleLoginEnabled();
  // A later component has had its own switches filled by now, but stops here, before the keep
  // call.
  if (Instance) return;
  Instance = handleAs<AppManager>();
  object().keepOnSceneLoad();
}

}  // namespace glimora
