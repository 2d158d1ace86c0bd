#include "content/Content.h"

#include "content/DemoScene.h"
#include "content/Meshes.h"
#include "content/ui/EconomyPopupTemplates.h"
#include "content/ui/PopupGallery.h"
#include "economy/EconomyScenarioSteps.h"
#include "platform/cloud/AdScenarioSteps.h"
#include "platform/cloud/CloudScenarioSteps.h"
#include "platform/fx/ClipSynth.h"
#include "platform/fx/FxScenarioSteps.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/location/LocationScenarioSteps.h"
#include "platform/ui/UiScenarioSteps.h"

namespace glimora::content {

void registerAll() {
  static bool done = false;
  if (done) return;
  done = true;
  host::registerBuiltinSteps();
  cloud::registerCloudScenarioSteps();
  cloud::registerAdScenarioSteps();
  registerEconomyScenarioSteps();
  ui::registerUiScenarioSteps();
  fx::registerFxScenarioSteps();
  location::registerLocationScenarioSteps();
  fx::registerDefaultClips();
  registerPopupTemplates();
  registerEconomyPopupTemplates();
  registerMeshes();
  registerDemoScene();
  registerPopupGalleryScene();
}

}  // namespace glimora::content
