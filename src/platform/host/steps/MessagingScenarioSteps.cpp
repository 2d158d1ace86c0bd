/*
 * Brings the cloud's push side into a scenario: a step builds a message and delivers it, and a
 * top-level key chooses the result of the dependency check. Both validate their JSON strictly and
 * throw ScenarioError on anything unexpected, so a misspelt field fails the run instead of being
 * ignored.
 */
#include "platform/host/steps/MessagingScenarioSteps.h"

#include "platform/cloud/CloudDependencies.h"
#include "platform/cloud/PushMessaging.h"
#include "platform/host/headless/ScenarioRunner.h"

namespace glimora::cloud {
namespace {

using host::ScenarioError;

void pushMessageStep(host::StepContext& ctx) {
  const auto& v = ctx.value();
  if (!v.is_object()) {
    throw ScenarioError("the message must be an object such as {\"from\": \"/topics/all\"}");
  }
  // Filled field by field and delivered only after the whole object has been checked, so a
  // malformed message never arrives in part.
  PushMessage m;
  bool from = false;
  for (auto& [key, value] : v.items()) {
    if (key == "from") {
      m.from = ctx.text(value, "'from'");
      from = true;
    } else if (key == "title") {
      m.title = ctx.text(value, "'title'");
    } else if (key == "body") {
      m.body = ctx.text(value, "'body'");
    } else if (key == "data") {
      if (!value.is_object()) throw ScenarioError("'data' must be an object of texts");
      // Each entry must be a text of its own; the error label carries the key, so a bad "id" entry
      // is named as data.id.
      for (auto& [k, text] : value.items())
        m.data[k] = ctx.text(text, "data." + k);
    } else {
      throw ScenarioError("unknown field '" + key + "' (known: from, title, body, data)");
    }
  }
  if (!from) throw ScenarioError("a message needs \"from\", its sender");
  PushMessaging::deliver(std::move(m));
}

// Looks the word up in a fixed table; a value that is not a string skips the lookup and gets the
// same error as an unknown word.
void dependenciesKey(host::TopLevelContext& ctx) {
  static const std::pair<const char*, DependencyStatus> NAMES[] = {
      {"available", DependencyStatus::Available},
      {"missing", DependencyStatus::UnavailableMissing},
      {"disabled", DependencyStatus::UnavailableDisabled},
      {"invalid", DependencyStatus::UnavailableInvalid},
      {"updating", DependencyStatus::UnavailableUpdating}};
  if (ctx.value.is_string()) {
    for (auto& [name, status] : NAMES) {
      // The return ends the handler at the first match, which is what keeps the throw below for
      // values that matched nothing.
      if (ctx.value.get<std::string>() == name) return CloudDependencies::failNextChecks(status);
    }
  }
  throw ScenarioError(
      "scenario: 'cloud_dependencies' must be \"available\", \"missing\", \"disabled\", "
      "\"invalid\" or \"updating\", not " +
      ctx.value.dump());
}

}  // namespace

void registerMessagingScenarioSteps() {
  static bool done = false;
  if (done) return;
  done = true;
  host::ScenarioSteps::add("push_message", pushMessageStep);
  host::ScenarioSteps::addTopLevel("cloud_dependencies", 30, dependenciesKey);
}

}  // namespace glimora::cloud
