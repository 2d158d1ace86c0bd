#include "platform/host/steps/LocationScenarioSteps.h"

#include <stdexcept>
#include <string>

#include "platform/host/headless/ScenarioRunner.h"
#include "platform/location/Gyroscope.h"

namespace glimora::location {
namespace {

using host::ScenarioError;
using host::StepContext;

void gyroStep(StepContext& ctx) {
  const nlohmann::json& v = ctx.value();
  if (v.is_boolean() && !v.get<bool>()) {
    Gyroscope::setSupported(false);
    return;
  }
  if (!v.is_array() || v.size() != 4) {
    throw ScenarioError("gyro must be an attitude quaternion [x, y, z, w] or false, not " +
                        v.dump());
  }
  float c[4];
  for (std::size_t i = 0; i < 4; ++i)
    c[i] = static_cast<float>(ctx.number(v[i], "gyro's " + std::string(1, "xyzw"[i])));
  try {
    Gyroscope::setAttitude(engine::Quat(c[3], c[0], c[1], c[2]));
  } catch (const std::invalid_argument& e) {
    throw ScenarioError(e.what());
  }
  Gyroscope::setSupported(true);
}

}  // namespace

void registerLocationScenarioSteps() {
  host::ScenarioSteps::add("gyro", gyroStep);
}

}  // namespace glimora::location
