/*
 * Turns the text of an "ad" step into an outcome queued with RewardedAds; it runs no frame, so the
 * step belongs before the ones that lead to the advert.
 */
#include "platform/host/steps/AdScenarioSteps.h"

#include "platform/cloud/RewardedAds.h"
#include "platform/host/headless/ScenarioRunner.h"

namespace glimora::cloud {
namespace {

void adStep(host::StepContext& ctx) {
  const std::string text = ctx.text(ctx.value(), "the advert outcome");
  auto outcome = parseAdOutcome(text);
  if (!outcome) {
    throw host::ScenarioError("unknown advert outcome '" + text +
                              "' (known: complete, close, no_fill, fail_show)");
  }
  RewardedAds::script(*outcome);
}

}  // namespace

void registerAdScenarioSteps() {
  static bool done = false;
  if (done) return;
  done = true;
  host::ScenarioSteps::add("ad", adStep);
}

}  // namespace glimora::cloud
