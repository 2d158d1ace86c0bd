// Scenario files: any bytes as a scenario, run with the built-in steps on a fresh data folder
// and a short bound on scene time, so every input ends quickly.
#include <cstdlib>

#include "platform/host/headless/ScenarioRunner.h"
#include "support/FuzzSupport.h"

using namespace glimora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file = [] {
    ::setenv("GLIMORA_SCENARIO_MAX_SECONDS", "3", 1);
    ::setenv("GLIMORA_SCENARIO_MAX_STEP_SECONDS", "2", 1);
    return fuzz::scratchDir() / "scenario.json";
  }();
  fuzz::writeFile(file, fuzz::text(data, size));
  host::RunOptions options;
  options.dataDir = fuzz::scratchDir() / "run";
  options.fresh = true;
  host::RunResult result = host::runScenarioFile(file, options);
  if (!result.ok && result.error.empty()) fuzz::fail("a failed run says nothing");
  const bool echoesInput = fuzz::text(data, size).find("[json.exception") != std::string::npos;
  if (!echoesInput && result.error.find("[json.exception") != std::string::npos)
    fuzz::fail("a library message reached the user: " + result.error);
  return 0;
}
