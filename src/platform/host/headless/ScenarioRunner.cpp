/*
 * Plays a scenario, a JSON object of set-up keys and a list of steps, on a HeadlessHost and
 * reports the outcome as a RunResult. The keys and steps it understands are entries in two tables,
 * filled through ScenarioSteps and looked up by name. runParsed keeps a fixed order: check the
 * top-level keys, make the host, choose which events to keep, run the set-up entries, run the
 * steps, then close the trace and the recording. Step functions read their values through
 * StepContext, which throws ScenarioError on bad input; runParsed turns exceptions into the
 * result's error text.
 */
#include "platform/host/headless/ScenarioRunner.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/engine/App.h"
#include "platform/engine/Device.h"
#include "platform/engine/JsonText.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Time.h"
#include "platform/fx/AudioSystem.h"

namespace glimora::host {
namespace {

// Built on first use, so a registration made during static initialisation in another source file
// still finds a ready table.
std::map<std::string, ScenarioSteps::Step>& stepTable() {
  static std::map<std::string, ScenarioSteps::Step> t;
  return t;
}

std::map<std::string, ScenarioSteps::TopLevel>& topLevelTable() {
  static std::map<std::string, ScenarioSteps::TopLevel> t;
  return t;
}

// Keys the runner reads itself, before the host exists.
const std::vector<std::string> RUNNER_KEYS = {"seed", "fps", "steps"};

// Steps that only look at what happened, so they still run after the app has quit.
const std::vector<std::string> CHECK_KINDS = {"expect", "expect_not", "db_expect"};

// Quotes a bad value in an error message, cut to 200 bytes so that a large one does not bury the
// message.
std::string describe(const nlohmann::json& v) {
  std::string text = v.dump();
  return text.size() > 200 ? text.substr(0, 200) + "…" : text;
}

}  // namespace

std::int64_t scenarioInteger(const nlohmann::json& v, const std::string& what, std::int64_t min,
                             std::int64_t max);

namespace {

int readFps(const nlohmann::json& v) {
  return static_cast<int>(scenarioInteger(v, "scenario: 'fps'", 1, 1000));
}

std::uint32_t readSeed(const nlohmann::json& v) {
  return static_cast<std::uint32_t>(scenarioInteger(v, "scenario: 'seed'", 0, UINT32_MAX));
}

// A positive, finite number of seconds from the settings.
double secondsSetting(const char* key, double fallback) {
  double v = engine::Settings::getDouble(key, fallback);
  // Written as a negated comparison so that NaN is refused along with zero and negatives.
  if (!(v > 0.0)) {
    throw ScenarioError(std::string("settings: '") + key + "' must be above zero");
  }
  return v;
}

// Whether a step of this kind looks back over the events so far.
bool looksBack(const std::string& kind) {
  // retainWhatChecksLookFor collects its patterns by this answer. A new step kind that searches
  // the kept events must be named here, or the host will have dropped what it looks for.
  return kind == "expect" || kind == "expect_not";
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::int64_t scenarioInteger(const nlohmann::json& v, const std::string& what, std::int64_t min,
                             std::int64_t max) {
  // An unsigned value above INT64_MAX would turn negative when read as signed: 9223372036854775808
  // would pass for the lowest integer. It is refused before that read. A value written 60.0 is a
  // float and is refused too.
  bool whole = v.is_number_integer() &&
               !(v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(INT64_MAX));
  if (!whole || v.get<std::int64_t>() < min || v.get<std::int64_t>() > max) {
    throw ScenarioError(what + " must be a whole number from " + std::to_string(min) + " to " +
                        std::to_string(max) + ", not " + describe(v));
  }
  return v.get<std::int64_t>();
}

double StepContext::seconds(const nlohmann::json& v, const std::string& what,
                            bool zeroAllowed) const {
  double s = number(v, what);
  // Zero passes only where the caller allows it; the message names the bound that applied.
  if (s < 0.0 || (!zeroAllowed && s == 0.0)) {
    throw ScenarioError(what + (zeroAllowed ? " cannot be negative" : " must be above zero"));
  }
  // runSteps copies this bound from the settings into each step's context, so one mistyped
  // duration cannot stretch a run without limit.
  if (s > maxStepSeconds) {
    std::ostringstream msg;
    msg << what << " of " << s << " s is more than one step may take (" << maxStepSeconds
        << " s, the \"scenario_max_step_seconds\" setting)";
    throw ScenarioError(msg.str());
  }
  return s;
}

double StepContext::number(const nlohmann::json& v, const std::string& what) const {
  // The type is tested first because get throws its own, less helpful error on a value that is not
  // a number.
  if (!v.is_number() || !std::isfinite(v.get<double>())) {
    throw ScenarioError(what + " must be a number, not " + describe(v));
  }
  return v.get<double>();
}

std::string StepContext::text(const nlohmann::json& v, const std::string& what) const {
  if (!v.is_string()) throw ScenarioError(what + " must be text, not " + describe(v));
  return v.get<std::string>();
}

engine::Vec2 StepContext::point(const nlohmann::json& v, const std::string& what,
                                double beyond) const {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) {
    throw ScenarioError(what + " must be a screen point [x, y], not " + describe(v));
  }
  const double x = v[0].get<double>();
  const double y = v[1].get<double>();
  const int w = engine::Screen::width();
  const int h = engine::Screen::height();
  // `beyond` is a share of the screen allowed past each edge: with a width of 1080 and 0.5, x may
  // run from -540 to 1620. With 0 both edges still count as on the screen, so x = 1080 is
  // accepted.
  const double mx = beyond * w;
  const double my = beyond * h;
  if (!(x >= -mx && x <= w + mx && y >= -my && y <= h + my)) {
    throw ScenarioError(what + " " + describe(v) + " is off the screen (0 to " + std::to_string(w) +
                        " by 0 to " + std::to_string(h) + ")");
  }
  return {static_cast<float>(x), static_cast<float>(y)};
}

engine::Vec3 StepContext::point3(const nlohmann::json& v, const std::string& what) const {
  // Only the shape is checked; unlike a screen point, these coordinates have no range.
  if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() ||
      !v[2].is_number()) {
    throw ScenarioError(what + " must be a point [x, y, z], not " + describe(v));
  }
  return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
}

const nlohmann::json* StepContext::option(const std::string& key) const {
  // Null means the key is absent; a key written with a JSON null gives a pointer to that null
  // value. The pointer leads into the step itself and lives no longer than it.
  auto it = step.find(key);
  return it == step.end() ? nullptr : &*it;
}

void ScenarioSteps::add(std::string kind, StepFn fn, std::vector<std::string> options) {
  // Assignment rather than insertion, so registering a kind again replaces the earlier entry.
  stepTable()[std::move(kind)] = {std::move(fn), std::move(options)};
}

void ScenarioSteps::addTopLevel(std::string key, int order, TopLevelFn fn) {
  // Entries with a lower `order` run earlier in set-up.
  topLevelTable()[std::move(key)] = {order, std::move(fn)};
}

const std::map<std::string, ScenarioSteps::Step>& ScenarioSteps::steps() {
  return stepTable();
}
const std::map<std::string, ScenarioSteps::TopLevel>& ScenarioSteps::topLevel() {
  return topLevelTable();
}

// ---------------------------------------------------------------------------------------------

bool eventMatches(const nlohmann::json& event, const nlohmann::json& pattern) {
  // An object pattern names only the keys it cares about: {"a": 1} matches the event {"a": 1, "b":
  // 2}, and an empty object matches any object event. The rule holds at every depth, since each
  // value is matched by the same function.
  if (pattern.is_object()) {
    if (!event.is_object()) return false;
    for (auto& [key, want] : pattern.items()) {
      auto it = event.find(key);
      if (it == event.end() || !eventMatches(*it, want)) return false;
    }
    return true;
  }
  if (pattern.is_array()) {
    // Lists must agree in length and position, so [1, 2] does not match [1, 2, 3]; objects inside
    // them may still be partial.
    if (!event.is_array() || event.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (!eventMatches(event[i], pattern[i])) return false;
    }
    return true;
  }
  // Numbers compare by value whatever their JSON type, so 1 matches 1.0. There is no tolerance.
  if (pattern.is_number()) return event.is_number() && event.get<double>() == pattern.get<double>();
  return event == pattern;
}

namespace {

// Every top-level key is known before anything runs; returns the list of steps.
const nlohmann::json& checkTopLevel(const nlohmann::json& scenario) {
  // This runs before makeHost, so a misspelt key fails the run before a data folder is emptied.
  for (auto& [key, value] : scenario.items()) {
    bool known = std::find(RUNNER_KEYS.begin(), RUNNER_KEYS.end(), key) != RUNNER_KEYS.end() ||
                 topLevelTable().count(key);
    if (!known) throw ScenarioError("scenario: unknown top-level key '" + key + "'");
  }
  // Static because a reference to it is returned. A scenario without steps runs its set-up and can
  // still succeed.
  static const nlohmann::json noSteps = nlohmann::json::array();
  auto it = scenario.find("steps");
  if (it == scenario.end()) return noSteps;
  if (!it->is_array()) throw ScenarioError("scenario: 'steps' must be a list of steps");
  return *it;
}

// The host of the run, in its data folder (emptied first for a fresh run).
std::unique_ptr<HeadlessHost> makeHost(const nlohmann::json& scenario, const RunOptions& options) {
  HeadlessHost::Options hostOptions;
  // The caller's option wins over the scenario's value, which wins over the default. Both values
  // are read before the folder is emptied, so a bad one costs no data.
  hostOptions.fps =
      options.fps ? *options.fps : (scenario.contains("fps") ? readFps(scenario["fps"]) : 60);
  hostOptions.seed =
      options.seed ? *options.seed : (scenario.contains("seed") ? readSeed(scenario["seed"]) : 1);
  hostOptions.dataDir = options.dataDir;
  hostOptions.tracePath = options.tracePath;
  if (options.fresh) {
    // Without this check a fresh run would have no folder of its own to empty, and the host would
    // go on in the engine's default one.
    if (!options.dataDir)
      throw ScenarioError("scenario: a fresh run needs an explicit data folder");
    std::error_code ec;
    // Must come before the host is made, because its constructor starts using the folder and may
    // open the trace inside it. A folder that does not exist yet is not an error.
    std::filesystem::remove_all(*options.dataDir, ec);
    if (ec) throw ScenarioError("cannot empty " + options.dataDir->string() + ": " + ec.message());
  }
  auto host = std::make_unique<HeadlessHost>(hostOptions);
  // The host's constructor reloads the settings for the chosen folder, so this setting can only be
  // applied afterwards, and only when neither the caller nor the scenario gave a rate.
  if (!options.fps && !scenario.contains("fps")) {
    host->setFps(static_cast<int>(engine::Settings::getInt("headless_fps", 60, 1, 1000)));
  }
  if (options.onEvent) host->setEventListener(options.onEvent);
  return host;
}

// The host keeps only the events a later check can match.
void retainWhatChecksLookFor(HeadlessHost& host, const nlohmann::json& steps) {
  // These point into the scenario and are held by the host's filter, so the scenario must outlive
  // the frames the host runs.
  std::vector<const nlohmann::json*> lookBacks;
  for (const nlohmann::json& step : steps) {
    // A malformed step is passed over here; checkStep reports it, with its number, when the run
    // gets there.
    if (!step.is_object()) continue;
    for (auto& [key, value] : step.items()) {
      if (looksBack(key)) lookBacks.push_back(&value);
    }
  }
  // An event is kept if any check in the whole scenario could match it, including checks still to
  // come. With no such checks nothing is kept.
  host.setRetain([lookBacks](const nlohmann::json& event) {
    for (const nlohmann::json* pattern : lookBacks) {
      if (eventMatches(event, *pattern)) return true;
    }
    return false;
  });
}

// The set-up keys, in their registered order ("start_scene" runs even when absent).
void runSetUp(HeadlessHost& host, const nlohmann::json& scenario) {
  std::vector<std::pair<const std::string*, const ScenarioSteps::TopLevel*>> setup;
  for (auto& [key, entry] : topLevelTable())
    setup.push_back({&key, &entry});
  // The table yields keys in alphabetical order and the stable sort keeps that for ties: a, b and
  // c with orders 10, 20 and 10 run as a, c, b.
  std::stable_sort(setup.begin(), setup.end(),
                   [](auto& a, auto& b) { return a.second->order < b.second->order; });
  for (auto& [key, entry] : setup) {
    auto it = scenario.find(*key);
    if (it == scenario.end() && *key != "start_scene") continue;
    static const nlohmann::json none;
    // A missing "start_scene" is handed over as JSON null, so its function must cope with that.
    TopLevelContext ctx{host, it == scenario.end() ? none : *it, *key};
    entry->fn(ctx);
  }
}

// The kind `step` names, once its keys are checked; `kind` says what is known of it so far.
const ScenarioSteps::Step& checkStep(const nlohmann::json& step, std::string& kind) {
  // Set before anything can throw, because the caller puts it in the failure message.
  kind = "?";
  if (!step.is_object()) {
    throw ScenarioError("must be an object such as {\"advance\": 1}, not " + describe(step));
  }
  // A key counts as a kind if it is in the step table, so an option must not share its name with
  // any registered step.
  std::vector<std::string> kinds;
  for (auto& [key, value] : step.items()) {
    if (stepTable().count(key)) kinds.push_back(key);
  }
  // {"advance": 1, "expect": {}} names two kinds and is refused; a step with only unregistered
  // keys names none. Both messages list the keys found.
  if (kinds.size() != 1) {
    std::string keys;
    for (auto& [key, value] : step.items())
      keys += (keys.empty() ? "" : ", ") + key;
    kind = kinds.empty() ? std::string("?") : kinds.front();
    throw ScenarioError(kinds.empty() ? "unknown step (keys: " + keys + ")"
                                      : "a step names exactly one kind, this one has " + keys);
  }
  kind = kinds.front();
  const auto& entry = stepTable().at(kind);
  // Every key besides the kind must be one of the options registered with it, so a misspelt option
  // fails instead of being ignored.
  for (auto& [key, value] : step.items()) {
    if (key != kind &&
        std::find(entry.options.begin(), entry.options.end(), key) == entry.options.end()) {
      throw ScenarioError("unknown option '" + key + "'");
    }
  }
  // Frames do nothing once the app has quit, so a step that needs them would appear to work
  // without any effect.
  if (engine::App::quitRequested() &&
      std::find(CHECK_KINDS.begin(), CHECK_KINDS.end(), kind) == CHECK_KINDS.end()) {
    throw ScenarioError(
        "the app has quit; only checks (expect, expect_not, db_expect) run "
        "after that");
  }
  return entry;
}

// Where a run is: the step running (1-based; 0 before the first and after the last) and its
// kind, for the message of a failure.
struct Position {
  std::size_t step = 0;
  std::string kind;
};

// Checks and runs the steps one at a time, so a mistake in step 5 shows only after four have run.
// The host's limit is a point in scene time, hence the sum: with 3 s used by set-up and 86400
// allowed, frames are refused past 86403.
void runSteps(HeadlessHost& host, const nlohmann::json& steps, Position& at, RunResult& result) {
  // Read after set-up, so that a scenario's own "settings" may move the bounds.
  host.setTimeLimit(engine::Time::time() + secondsSetting("scenario_max_seconds", 86400.0));
  const double maxStepSeconds = secondsSetting("scenario_max_step_seconds", 86400.0);
  for (const nlohmann::json& step : steps) {
    // Counted before the check, so that an error from checkStep carries this step's number.
    ++at.step;
    const ScenarioSteps::Step& entry = checkStep(step, at.kind);
    StepContext ctx{host, step, at.kind, at.step};
    ctx.maxStepSeconds = maxStepSeconds;
    entry.fn(ctx);
    // Reached only when the step did not throw, so a failed step is not counted.
    ++result.steps;
  }
  // Keeps a later failure, such as an unwritable trace, from being blamed on the last step.
  at.step = 0;
}

// Ends the audio recording of the run; a file that could not be written fails the run.
void finishRecording(const RunOptions& options, RunResult& result) {
  if (!options.audioPath) return;
  if (Status s = fx::AudioSystem::stopRecording(); !s) {
    // The first error is kept: a run that had already failed still reports its own cause.
    if (result.ok) result.error = s.message();
    result.ok = false;
  }
}

RunResult runParsed(const nlohmann::json& scenario, const RunOptions& options) {
  RunResult result;
  if (!scenario.is_object()) {
    result.error = "scenario: must be a JSON object, not " + describe(scenario);
    return result;
  }
  // Must come before checkTopLevel, which knows a set-up key only if it is registered.
  registerBuiltinSteps();
  // Declared outside the try block so the kept events can still be counted after a failure.
  std::unique_ptr<HeadlessHost> host;
  Position at;
  // Set only once recording has started, so a failed start is not followed by a stop.
  bool recording = false;
  try {
    const nlohmann::json& steps = checkTopLevel(scenario);
    host = makeHost(scenario, options);
    retainWhatChecksLookFor(*host, steps);
    if (options.onHost) options.onHost(*host);
    if (options.audioPath) {
      // Starts ahead of set-up, so sound from the first scene's loading is within the recording.
      if (Status s = fx::AudioSystem::startRecording(*options.audioPath); !s) {
        throw ScenarioError(s.message());
      }
      recording = true;
    }
    runSetUp(*host, scenario);
    // A scenario's own "settings" may set the frame rate too (and a wrong one fails the run).
    if (!options.fps && !scenario.contains("fps") && scenario.contains("settings"))
      host->setFps(static_cast<int>(engine::Settings::getInt("headless_fps", 60, 1, 1000)));
    runSteps(*host, steps, at, result);
    // Comes before `ok` is set, so a trace that could not be written in full fails the run.
    host->finishTrace();
    result.quit = engine::App::quitRequested();
    result.ok = true;
  } catch (const std::exception& e) {
    // A failure in the third step reads "step 3 (advance): ..."; one before the first step or
    // after the last has no prefix.
    std::string message = e.what();
    result.error = at.step > 0
                       ? "step " + std::to_string(at.step) + " (" + at.kind + "): " + message
                       : message;
  }
  if (recording) finishRecording(options, result);
  if (host) result.eventsKept = host->events().size();
  result.sceneTime = engine::Time::time();
  result.frames = engine::Time::frameCount();
  return result;
}

}  // namespace

RunResult runScenario(const nlohmann::json& scenario, const RunOptions& options) {
  return runParsed(scenario, options);
}

namespace {

// The scenario with its device's screen replaced by `screen`.
nlohmann::json onScreen(nlohmann::json scenario, std::pair<int, int> screen) {
  // Indexing adds a null entry when the key is absent, which the next line turns into an object.
  // An existing device keeps its other keys. One of the wrong type is left alone, so set-up sees
  // it as written.
  nlohmann::json& device = scenario["device"];
  if (device.is_null()) device = nlohmann::json::object();
  if (device.is_object()) device["screen"] = {screen.first, screen.second};
  return scenario;
}

}  // namespace

RunResult runScenarioFile(const std::filesystem::path& file, const RunOptions& options) {
  RunResult r;
  // The size limit applies while reading, before any parsing.
  auto text = engine::readTextFile(file, MAX_SCENARIO_BYTES);
  if (!text) {
    // badFile marks the failures found before a run begins: unreadable, not JSON, or not an
    // object.
    r.badFile = true;
    r.error = text.message();
    return r;
  }
  auto parsed = engine::parseJsonText(*text);
  if (!parsed) {
    r.badFile = true;
    r.error = file.string() + " " + parsed.message();
    return r;
  }
  // runParsed has this check too, but onScreen indexes the value by key first, which would throw
  // on a list, outside the try block.
  if (!parsed->is_object()) {
    r.badFile = true;
    r.error = file.string() + " must hold a JSON object, not " + describe(*parsed);
    return r;
  }
  if (options.screen) return runParsed(onScreen(std::move(*parsed), *options.screen), options);
  return runParsed(*parsed, options);
}

}  // namespace glimora::host
