// Scenario steps and keys of the cloud services:
//   step "account": the next Google-account outcome,
//     {"account": "success", "name": "Asha", "email": "asha@example.com", "picture": "https://…"}
//     {"account": "cancel"}
//     {"account": "fault", "error": "network unreachable"}   ("error" optional)
//   step "db_set": writes as another player would, {"db_set": {"db": ADDRESS, "path": P, "value":
//   V}}
//     ("db" optional: the default endpoint); "db_expect" checks the value at a path the same way.
//   top-level "remote_config": the server's values for the next fetch, an object of booleans,
//     numbers and texts.
#pragma once

namespace glimora::cloud {

// Registers them with the scenario runner (idempotent).
void registerCloudScenarioSteps();

}  // namespace glimora::cloud
