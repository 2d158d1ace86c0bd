/*
 * Turns a scenario's permission answers into scripted replies held by Permissions, refusing
 * unknown names and unknown answers with a ScenarioError that shows the accepted ones.
 */
#include "platform/host/steps/MediaScenarioSteps.h"

#include "platform/host/headless/ScenarioRunner.h"
#include "platform/media/Permissions.h"

namespace glimora::media {
namespace {

using host::ScenarioError;

void permissionStep(host::StepContext& ctx) {
  const auto& v = ctx.value();
  if (!v.is_object() || v.empty()) {
    throw ScenarioError("the answers must be an object such as {\"camera\": \"granted\"}, not " +
                        v.dump());
  }
  // Each answer is handed over as soon as it is checked, so when a later entry is bad the step
  // fails with the earlier ones already scripted.
  for (auto& [name, answer] : v.items()) {
    if (name != Permissions::CAMERA && name != Permissions::MICROPHONE) {
      throw ScenarioError("unknown permission '" + name + "' (known: camera, microphone)");
    }
    // A non-string answer becomes nullopt just like an unknown word, so both end in the same error
    // below.
    auto state =
        answer.is_string() ? permissionStateFromString(answer.get<std::string>()) : std::nullopt;
    if (!state) {
      throw ScenarioError("the answer for " + name +
                          " must be \"granted\", \"denied\" or \"denied_for_good\", not " +
                          answer.dump());
    }
    Permissions::scriptAnswer(name, *state);
  }
}

}  // namespace

void registerMediaScenarioSteps() {
  static bool done = false;
  if (done) return;
  done = true;
  host::ScenarioSteps::add("permission", permissionStep);
}

}  // namespace glimora::media
