/*
 * Lets a scenario move the main camera, set the room's light and tap a point given in world space.
 * Camera and light steps run no frame, so the app reacts in a later step that does. A world tap
 * runs two frames and projects through the camera as it stands, so the camera has to be placed
 * first.
 */
#include "platform/host/steps/ArScenarioSteps.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "platform/ar/ARDevice.h"
#include "platform/engine/Device.h"
#include "platform/engine/Scene.h"
#include "platform/fx/Camera.h"
#include "platform/host/headless/ScenarioRunner.h"

namespace glimora::ar {
namespace {

using host::ScenarioError;
using host::StepContext;

// Looked up anew for each step, since an earlier one may have loaded another scene.
fx::Camera& mainCamera(StepContext& ctx) {
  fx::Camera* cam = fx::Camera::mainOf(ctx.host.scene());
  if (!cam) throw ScenarioError("the scene has no camera to move or look through");
  return *cam;
}

// {"camera": {"position": [x, y, z], "euler": [x, y, z]}}: either field may be left out.
void cameraStep(StepContext& ctx) {
  const auto& v = ctx.value();
  if (!v.is_object() || v.empty()) {
    throw ScenarioError("camera must be an object with \"position\" and/or \"euler\", not " +
                        v.dump());
  }
  // Names are checked before anything moves, so a misspelled field leaves the camera where it was.
  for (auto& [key, _] : v.items()) {
    if (key != "position" && key != "euler") {
      throw ScenarioError("camera: unknown field '" + key + "' (known: position, euler)");
    }
  }
  fx::Camera& cam = mainCamera(ctx);
  if (v.contains("position"))
    cam.transform().setPosition(ctx.point3(v["position"], "camera's position"));
  if (v.contains("euler")) cam.transform().setEulerAngles(ctx.point3(v["euler"], "camera's euler"));
}

void lightStep(StepContext& ctx) {
  const auto& v = ctx.value();
  // Only false withdraws the estimate; true is not a number and ends in the error below.
  if (v.is_boolean() && !v.get<bool>()) {
    ARDevice::setLightEstimateAvailable(false);
    return;
  }
  if (!v.is_number()) {
    throw ScenarioError("light must be the room's brightness from 0 to 1, or false, not " +
                        v.dump());
  }
  try {
    ARDevice::setRoomBrightness(static_cast<float>(v.get<double>()));
  } catch (const std::invalid_argument& e) {
    throw ScenarioError(e.what());
  }
}

void tapWorldStep(StepContext& ctx) {
  engine::Vec3 world = ctx.point3(ctx.value(), "the world point");
  fx::Camera& cam = mainCamera(ctx);
  auto screen = cam.worldToScreenPoint(world);
  std::ostringstream where;
  where << "[" << world.x << ", " << world.y << ", " << world.z << "]";
  if (!screen) throw ScenarioError("the point " + where.str() + " is behind the camera");
  const auto w = static_cast<float>(engine::Screen::width());
  const auto h = static_cast<float>(engine::Screen::height());
  // The far edges are exclusive: on a screen 1080 wide, x = 1079.5 passes and 1080 fails.
  if (screen->x < 0.0f || screen->y < 0.0f || screen->x >= w || screen->y >= h) {
    std::ostringstream msg;
    msg << "the point " << where.str() << " is off screen (at " << screen->x << ", " << screen->y
        << " of " << w << " x " << h << ")";
    throw ScenarioError(msg.str());
  }
  ctx.host.touchDown({screen->x, screen->y});
  ctx.host.frame();
  ctx.host.touchUp();
  ctx.host.frame();
}

}  // namespace

// Needs no guard: a repeated call puts the same handlers back.
void registerArScenarioSteps() {
  host::ScenarioSteps::add("camera", cameraStep);
  host::ScenarioSteps::add("light", lightStep);
  host::ScenarioSteps::add("tap_world", tapWorldStep);
}

}  // namespace glimora::ar
