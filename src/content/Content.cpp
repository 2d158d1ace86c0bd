#include "content/Content.h"

#include "content/DemoScene.h"
#include "content/DiwaliScene.h"
#include "content/DussehraScene.h"
#include "content/HomeScene.h"
#include "content/ui/DussehraScreen.h"
#include "content/ui/EconomyPopupTemplates.h"
#include "content/ui/PopupGallery.h"
#include "economy/EconomyScenarioSteps.h"
#include "platform/fx/ClipSynth.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/host/steps/AdScenarioSteps.h"
#include "platform/host/steps/ArScenarioSteps.h"
#include "platform/host/steps/CloudScenarioSteps.h"
#include "platform/host/steps/FxScenarioSteps.h"
#include "platform/host/steps/LocationScenarioSteps.h"
#include "platform/host/steps/MediaScenarioSteps.h"
#include "platform/host/steps/MessagingScenarioSteps.h"
#include "platform/host/steps/UiScenarioSteps.h"

namespace glimora::content {

void registerAll() {
  static bool done = false;
  if (done) return;
  // Set before the work starts, so a call made from inside one of the registrations returns at
  // once instead of registering everything again.
  done = true;
  host::registerBuiltinSteps();
  cloud::registerCloudScenarioSteps();
  cloud::registerAdScenarioSteps();
  cloud::registerMessagingScenarioSteps();
  media::registerMediaScenarioSteps();
  registerEconomyScenarioSteps();
  ui::registerUiScenarioSteps();
  fx::registerFxScenarioSteps();
  location::registerLocationScenarioSteps();
  ar::registerArScenarioSteps();
  fx::registerDefaultClips();
  registerPopupTemplates();
  registerEconomyPopupTemplates();
  registerDemoScene();
  registerDiwaliScene();
  registerDussehraScene();
  registerPopupGalleryScene();
  registerDussehraScreenGallery();
  registerHomeScene();
  registerGameSceneStandIns();  // last: only where no scene content was registered
}

}  // namespace glimora::content
