// The scenario runner: executes a scenario file against the headless host.
//
// A scenario is a JSON object. Top-level keys set the run up ("seed", "fps", "device",
// "settings", "prefs", "start_scene", and those other subsystems register); "steps" is a list
// run in order. Each step is an object with exactly one key naming its kind ({"advance": 2.5})
// plus that kind's options ({"hold": [540, 1500], "for": 1.0}).
//
// Once the app quits (engine::App, the back key) no more frames run: the steps after it may
// only be checks (expect, expect_not, db_expect), and the run passes when they do.
// The first failure stops the run: a malformed scenario or step, an `until` that times out, a
// failed `expect`, a step asking for more scene time than "scenario_max_step_seconds", a run
// going past "scenario_max_seconds" (both one simulated day unless set), a trace that cannot
// be written.
//
// The host keeps in memory only the events some `expect` or `expect_not` of the scenario can
// match; a step kind that inspects `events()` itself must be one of those two. The message names
// the step by its position counting from 1 and its kind: "step 2 (advance): ...".
//
// Adding a step kind is one `ScenarioSteps::add` call; the built-in kinds are registered in
// ScenarioSteps.cpp and the game registers its own at start-up.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/headless/HeadlessHost.h"

namespace glimora::host {

// Thrown by step handlers; the runner prefixes the step's position and kind.
struct ScenarioError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct StepContext {
  HeadlessHost& host;
  const nlohmann::json& step;  // the whole step object
  const std::string& kind;
  std::size_t position;  // counting from 1

  // The step's main value (step[kind]).
  const nlohmann::json& value() const { return step.at(kind); }
  // Typed readers that throw ScenarioError with a clear message.
  double number(const nlohmann::json& v, const std::string& what) const;
  std::string text(const nlohmann::json& v, const std::string& what) const;
  // A point on the screen; `beyond` lets it lie outside by up to that many screens (the end
  // of a swipe past the edge). One further off is a mistake in the scenario.
  engine::Vec2 point(const nlohmann::json& v, const std::string& what, double beyond = 0) const;
  engine::Vec3 point3(const nlohmann::json& v, const std::string& what) const;
  // A span of scene time: a finite number of seconds, not negative (above zero unless
  // `zeroAllowed`) and at most `maxStepSeconds`.
  double seconds(const nlohmann::json& v, const std::string& what, bool zeroAllowed) const;
  // An option of the step, or nullptr when absent.
  const nlohmann::json* option(const std::string& key) const;

  // The most scene time one step may ask for (the "scenario_max_step_seconds" setting).
  double maxStepSeconds = 86400.0;
};

// A whole number in [min, max] read from a scenario, or ScenarioError naming `what`.
std::int64_t scenarioInteger(const nlohmann::json& v, const std::string& what, std::int64_t min,
                             std::int64_t max);

using StepFn = std::function<void(StepContext&)>;

// Top-level keys: applied before the first step, in ascending `order`, then the start scene.
struct TopLevelContext {
  HeadlessHost& host;
  const nlohmann::json& value;
  const std::string& key;
};
using TopLevelFn = std::function<void(TopLevelContext&)>;

class ScenarioSteps {
 public:
  // `options` lists the keys besides the kind that the step accepts.
  static void add(std::string kind, StepFn fn, std::vector<std::string> options = {});
  // Keys applied before the host exists (seed, fps, data folder) are the runner's own.
  static void addTopLevel(std::string key, int order, TopLevelFn fn);

  struct Step {
    StepFn fn;
    std::vector<std::string> options;
  };
  struct TopLevel {
    int order;
    TopLevelFn fn;
  };
  static const std::map<std::string, Step>& steps();
  static const std::map<std::string, TopLevel>& topLevel();
};

// Registers the built-in steps and top-level keys (idempotent).
void registerBuiltinSteps();

struct RunOptions {
  std::optional<int> fps;
  std::optional<std::uint32_t> seed;
  std::optional<std::filesystem::path> dataDir;
  std::optional<std::filesystem::path> tracePath;
  std::optional<std::filesystem::path> audioPath;  // the mixed sound of the run, as WAV
  bool fresh = false;                              // empty the data folder first
  // The device's screen in pixels, in place of the one the scenario file names.
  std::optional<std::pair<int, int>> screen;
  // Called with each trace event as it happens (the readable log of `make run`).
  std::function<void(const nlohmann::json&)> onEvent;
  // Called once the host exists, before the set-up keys and the first frame (frame capture
  // hooks the scene here).
  std::function<void(HeadlessHost&)> onHost;
};

struct RunResult {
  bool ok = false;
  bool badFile = false;   // the file itself could not be read or is not a scenario's JSON
  std::string error;      // the failure message, when !ok
  std::size_t steps = 0;  // steps that completed
  bool quit = false;      // the app quit during the run
  double sceneTime = 0.0;
  std::int64_t frames = 0;
  std::size_t eventsKept = 0;  // trace events held in memory for the checks, at the end
};

// Runs a parsed scenario. Never throws for scenario faults; they come back in the result.
RunResult runScenario(const nlohmann::json& scenario, const RunOptions& options);
// Reads and runs a scenario file; a file that cannot be read, is larger than
// MAX_SCENARIO_BYTES, is not JSON or is nested deeper than engine::MAX_JSON_DEPTH fails with
// `badFile` and a message saying so.
inline constexpr std::size_t MAX_SCENARIO_BYTES = 16 << 20;
RunResult runScenarioFile(const std::filesystem::path& file, const RunOptions& options);

// True when every field of `pattern` matches `event`: strings exactly, numbers by value,
// objects field by field (recursively), arrays element by element.
bool eventMatches(const nlohmann::json& event, const nlohmann::json& pattern);

}  // namespace glimora::host
