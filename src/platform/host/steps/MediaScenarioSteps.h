// Scenario steps of the device's media services:
//   step "permission": the player's answer to a permission request, the one showing now or
//     the next one, {"permission": {"camera": "granted"}}; answers are "granted", "denied"
//     and "denied_for_good". Several permissions may be answered in one step.
#pragma once

namespace glimora::media {

void registerMediaScenarioSteps();

}  // namespace glimora::media
