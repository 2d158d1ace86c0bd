// Scenario steps of the location layer:
//   step "gyro": what the device's gyroscope measures from now on, a unit quaternion
//     [x, y, z, w] in the sensor's frame, {"gyro": [0, 0, 0, 1]}; giving one also says the
//     device has a gyroscope. {"gyro": false} takes the gyroscope away (a device without one).
#pragma once

namespace glimora::location {

// Registers them with the scenario runner (idempotent).
void registerLocationScenarioSteps();

}  // namespace glimora::location
