// The effects layer's scenario steps, run through the scenario runner.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "FxFixtures.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/host/steps/FxScenarioSteps.h"

namespace glimora::fx::testing {
namespace {

using nlohmann::json;

// Runs short JSON step lists against a small stage whose sound and particle count are known in
// advance, so each expectation has one right answer. SetUp registers the step handlers and the
// stage, run wraps a step list into a scenario that starts on that stage, and the tests read the
// ok flag and error text that come back. One test holds steps that must pass, the other steps that
// must fail with a given message.
class StepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::registerBuiltinSteps();
    registerFxScenarioSteps();
    engine::SceneRegistry::add(41, "FxStage", [](engine::Scene& s) {
      auto& horn = s.createObject("Horn");
      auto& src = horn.addComponent<AudioSource>();
      // A level of 0.4 lasting 0.5 s and starting at 0.25 s fills 0.25 to 0.75 s, with silence on
      // both sides for the checks to find.
      src.setClip(constantClip("hum", 0.4f, 0.5));
      src.playScheduled(0.25);
      auto& fountain = s.createObject("Fountain");
      auto& ps = fountain.addComponent<ParticleSystem>();
      ps.main.startLifetime = 10.0f;
      // With no steady rate, the burst of 12 at time 0 is the only source, and the 10 s lifetime
      // outlasts these scenarios, so the count stays at 12.
      ps.emission.rateOverTime = 0.0f;
      ps.emission.bursts = {Burst{0.0f, 12.0f}};
    });
    options.dataDir =
        std::filesystem::temp_directory_path() / ("glimora-fx-steps-" + std::to_string(::getpid()));
    options.fresh = true;
  }
  host::RunResult run(const char* steps) {
    return host::runScenario(
        json::parse(std::string(R"({"start_scene": "FxStage", "steps": )") + steps + "}"), options);
  }
  host::RunOptions options;
};

TEST_F(StepsTest, AudioAndParticleExpectationsPassOnWhatWasMixedAndEmitted) {
  // The 0.39 floor sits just under the clip's 0.4, and the silent spans end 0.01 s before the
  // sound starts and begin 0.05 s after it stops.
  auto r = run(R"([
    {"advance": 1.0},
    {"expect_audio": [0.25, 0.75], "min_peak": 0.39},
    {"expect_audio": [0.0, 0.24], "silent": true},
    {"expect_audio": [0.8, 1.0], "silent": true},
    {"expect": {"k": "sound", "op": "schedule", "source": "Horn", "clip": "hum", "at": 0.25}},
    {"expect_particles": "Fountain", "min": 12, "max": 12},
    {"expect_particles": "Fountain"}
  ])");
  EXPECT_TRUE(r.ok) << r.error;
}

TEST_F(StepsTest, FailuresSayWhatWasFoundAndMalformedStepsAreRefused) {
  struct Case {
    const char* steps;
    const char* message;
  };
  const Case cases[] = {
      {R"([{"advance": 1}, {"expect_audio": [0.8, 1.0], "min_peak": 0.1}])",
       "step 2 (expect_audio): expected the mix to peak at 0.1 or more in [0.8, 1] s but it "
       "peaks at 0"},
      {R"([{"advance": 1}, {"expect_audio": [0.3, 0.4], "silent": true}])",
       "expected silence in [0.3, 0.4] s but the mix peaks at 0.4"},
      {R"([{"advance": 0.5}, {"expect_audio": [0.4, 2.0]}])", "is not mixed yet"},
      {R"([{"expect_audio": 3}])", "must be a time span [from, to]"},
      {R"([{"expect_audio": [1, 0.5]}])", "needs 0 <= from < to"},
      {R"([{"advance": 1}, {"expect_audio": [0, 1], "silent": true, "min_peak": 1}])",
       "silent or min_peak, not both"},
      {R"([{"advance": 0.1}, {"expect_particles": "Fountain", "max": 3}])",
       "expected at most 3 particles on 'Fountain', found 12"},
      {R"([{"expect_particles": "Nobody"}])", "no active object 'Nobody'"},
      {R"([{"expect_particles": "Horn"}])", "'Horn' has no particle system"},
      {R"([{"expect_particles": "Fountain", "min": -1}])",
       "min must be a whole number from 0 to 2147483647"},
  };
  for (const Case& c : cases) {
    auto r = run(c.steps);
    EXPECT_FALSE(r.ok) << c.steps;
    // A substring is enough, since the message may open with the step's number and name.
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
  }
}

}  // namespace
}  // namespace glimora::fx::testing
