// Scenario steps of the location layer:
//   step "gyro": what the device's gyroscope measures from now on, a unit quaternion
//     [x, y, z, w] in the sensor's frame, {"gyro": [0, 0, 0, 1]}; giving one also says the
//     device has a gyroscope. {"gyro": false} takes the gyroscope away (a device without one).
//   step "location": where the device is from now on, {"lat": 28.6, "lng": 77.2} with optional
//     "altitude" (metres) and "heading" (degrees from true north); {"location": false} loses
//     the fix. The scenario's device.location sets the same before the first step.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace glimora::location {

// Registers them with the scenario runner (idempotent).
void registerLocationScenarioSteps();

// Applies a location value as the step does; `what` names it in the error (host::ScenarioError).
void applyLocation(const nlohmann::json& value, const std::string& what);

}  // namespace glimora::location
