// The scenario steps of the simulated AR device: `camera` (the device's pose), `light` (the
// room's brightness, or false for frames without a light estimate) and `tap_world` (a tap where
// a world point appears through the AR camera).
#pragma once

namespace glimora::ar {

void registerArScenarioSteps();

}  // namespace glimora::ar
