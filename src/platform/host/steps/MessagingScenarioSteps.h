// Scenario steps and keys of push messaging and the dependency check:
//   step "push_message": a message from the cloud console arrives,
//     {"push_message": {"from": "/topics/festival", "title": "Tonight", "body": "…"}}
//     ("title", "body" optional; "data" an object of texts);
//   top-level "cloud_dependencies": what the cloud client's dependency check reports,
//     "available" (the default), "missing", "disabled", "invalid" or "updating".
#pragma once

namespace glimora::cloud {

void registerMessagingScenarioSteps();

}  // namespace glimora::cloud
