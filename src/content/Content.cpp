#include "content/Content.h"

#include "content/DemoScene.h"
#include "platform/cloud/CloudScenarioSteps.h"
#include "platform/host/headless/ScenarioRunner.h"

namespace glimora::content {

void registerAll() {
  static bool done = false;
  if (done) return;
  done = true;
  host::registerBuiltinSteps();
  cloud::registerCloudScenarioSteps();
  registerDemoScene();
}

}  // namespace glimora::content
