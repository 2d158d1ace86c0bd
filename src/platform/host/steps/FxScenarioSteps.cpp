/*
 * Lets a scenario assert what the effects layer produced: how loud the mix was over a span of the
 * audio clock, and how many particles an object has. Both checks only read state and throw
 * ScenarioError on a malformed step or a missed expectation, so they belong after the steps that
 * advance the run. Registration ties each check to its step name and to the options that go with
 * it.
 */
#include "platform/host/steps/FxScenarioSteps.h"

#include <cstdio>
#include <string>

#include "platform/fx/AudioSystem.h"
#include "platform/fx/ParticleSystem.h"
#include "platform/host/headless/ScenarioRunner.h"

namespace glimora::fx {
namespace {

using host::ScenarioError;
using host::StepContext;

// Serves as both the default lower bound and the ceiling for silence, so a given peak meets
// exactly one of the two default expectations: 0.001f itself counts as audible.
constexpr float AUDIBLE = 0.001f;

std::string format(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

void expectAudio(StepContext& ctx) {
  const nlohmann::json& span = ctx.value();
  if (!span.is_array() || span.size() != 2) {
    throw ScenarioError("expect_audio must be a time span [from, to] in seconds, not " +
                        span.dump());
  }
  const double from = ctx.number(span[0], "expect_audio's from");
  const double to = ctx.number(span[1], "expect_audio's to");
  // An empty span is refused too: [2, 2] fails because `to` must be strictly greater.
  if (!(to > from) || from < 0.0) {
    throw ScenarioError("expect_audio needs 0 <= from < to, not [" + format(from) + ", " +
                        format(to) + "]");
  }
  // The small tolerance absorbs rounding in the clock: with the clock at 0.9999999999, a `to` of 1
  // is still accepted.
  if (to > AudioSystem::dspTime() + 1e-9) {
    throw ScenarioError("expect_audio: the audio clock is at " + format(AudioSystem::dspTime()) +
                        " s, so [" + format(from) + ", " + format(to) +
                        "] is not mixed yet; advance first");
  }
  bool silent = false;
  if (const auto* s = ctx.option("silent")) {
    if (!s->is_boolean()) throw ScenarioError("expect_audio's silent must be true or false");
    silent = s->get<bool>();
  }
  double minPeak = AUDIBLE;
  if (const auto* m = ctx.option("min_peak")) {
    // Only a true `silent` conflicts; {"silent": false, "min_peak": 0.05} is an ordinary loudness
    // check.
    if (silent) throw ScenarioError("expect_audio takes silent or min_peak, not both");
    minPeak = ctx.number(*m, "expect_audio's min_peak");
    if (minPeak <= 0.0) throw ScenarioError("expect_audio's min_peak must be above 0");
  }
  const float peak = AudioSystem::peakLevel(from, to);
  const std::string where = "[" + format(from) + ", " + format(to) + "] s";
  if (silent && peak >= AUDIBLE) {
    throw ScenarioError("expected silence in " + where + " but the mix peaks at " + format(peak));
  }
  if (!silent && peak < minPeak) {
    throw ScenarioError("expected the mix to peak at " + format(minPeak) + " or more in " + where +
                        " but it peaks at " + format(peak));
  }
}

void expectParticles(StepContext& ctx) {
  const std::string path = ctx.text(ctx.value(), "expect_particles");
  engine::SceneObject* obj = ctx.host.scene().find(path);
  if (!obj) throw ScenarioError("expect_particles: no active object '" + path + "'");
  auto* ps = obj->getComponent<ParticleSystem>();
  if (!ps) throw ScenarioError("expect_particles: '" + path + "' has no particle system");
  // Gives nullopt for an option left out, so that an absent bound differs from a bound of 0. A
  // number written as 5.0 is refused, since JSON keeps it as a float.
  auto bound = [&](const char* key) -> std::optional<int> {
    const auto* v = ctx.option(key);
    if (!v) return std::nullopt;
    if (!v->is_number_integer() || v->get<long long>() < 0) {
      throw ScenarioError(std::string("expect_particles' ") + key +
                          " must be a whole number >= 0, not " + v->dump());
    }
    return v->get<int>();
  };
  auto lo = bound("min"), hi = bound("max");
  // The default of 1 applies only when both bounds are absent; with {"max": 0} no lower bound is
  // added, so the step can assert that nothing is alive.
  if (!lo && !hi) lo = 1;
  const int n = ps->particleCount();
  if ((lo && n < *lo) || (hi && n > *hi)) {
    std::string want = lo && hi ? "between " + std::to_string(*lo) + " and " + std::to_string(*hi)
                       : lo     ? "at least " + std::to_string(*lo)
                                : "at most " + std::to_string(*hi);
    throw ScenarioError("expected " + want + " particles on '" + path + "', found " +
                        std::to_string(n));
  }
}

}  // namespace

void registerFxScenarioSteps() {
  static bool done = false;
  if (done) return;
  done = true;
  host::ScenarioSteps::add("expect_audio", expectAudio, {"min_peak", "silent"});
  host::ScenarioSteps::add("expect_particles", expectParticles, {"min", "max"});
}

}  // namespace glimora::fx
