// Scenario step of the rewarded-advert service:
//   {"ad": "complete"}    the next advert is watched to its end and grants its reward
//   {"ad": "close"}       the next advert is closed by the player before its reward
//   {"ad": "no_fill"}     the network has no advert for the next request (a loaded advert that
//                         was not shown yet is withdrawn)
//   {"ad": "fail_show"}   the next advert loads but cannot be shown
// Outcomes queue up: several steps script several adverts in turn.
#pragma once

namespace glimora::cloud {

// Registers it with the scenario runner (idempotent).
void registerAdScenarioSteps();

}  // namespace glimora::cloud
