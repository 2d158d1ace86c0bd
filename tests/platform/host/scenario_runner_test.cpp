// The scenario runner: steps, matching, and how a bad scenario is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/Engine.h"
#include "platform/host/headless/ScenarioRunner.h"

namespace glimora::host {
namespace {

using nlohmann::json;

// Feeds JSON scenarios to the runner and checks the result it returns, together with the device,
// clock and preference state left behind. This component turns input into log lines, which reach
// the runner as events that the scenarios' expect and until steps can match. The fixture registers
// the scene holding it under index 5 and the name Clicks, and gives each run the same data
// directory and options. Further tests cover the matching rule by itself, refused scenarios, the
// events kept in a long run, and the trace file.
class Clicker : public engine::Component {
 protected:
  void onUpdate() override {
    if (engine::Input::getMouseButtonDown(0)) {
      auto p = engine::Input::mousePosition();
      engine::Log::line("down " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }
    if (engine::Input::getMouseButtonUp(0)) engine::Log::line("up");
    if (engine::Input::getKeyDown(engine::Key::Back)) engine::Log::line("back");
    if (engine::Input::getButtonDown("Fire1")) engine::Log::line("fire");
  }
  void onFirstRun() override {
    // This line arrives 2 s after the component's first run, which gives until steps something to
    // wait for; their 3 s timeout leaves room for it.
    invoke("late", 2.0, [] { engine::Log::line("late"); });
    engine::Prefs::setInt("clicker_started", 1);
  }
};

class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::SceneRegistry::add(
        5, "Clicks", [](engine::Scene& s) { s.createObject("Clicker").addComponent<Clicker>(); });
    // The process id in the name keeps test processes running at the same time out of each other's
    // data.
    dir = std::filesystem::temp_directory_path() / ("glimora-runner-" + std::to_string(::getpid()));
    options.dataDir = dir;
    options.fresh = true;
  }
  RunResult run(const json& scenario) { return runScenario(scenario, options); }
  std::filesystem::path dir;
  RunOptions options;
};

TEST_F(RunnerTest, StepsDriveInputTimeAndTheTrace) {
  // The order matters: expect looks back over events so far, so the tap comes before the checks
  // for its down and up lines. The hold takes 1 s of the 2 s before the late line, which leaves
  // until a real wait.
  auto r = run(json::parse(R"({
    "fps": 30, "start_scene": "Clicks",
    "device": {"clock": "2020-10-25T06:59:59", "permissions": {"camera": true}},
    "prefs": {"sign_in_done": 1, "user_geohash": "ttnf", "volume": 0.5},
    "steps": [
      {"tap": [540, 1500]},
      {"expect": {"k": "log", "text": "down 540,1500"}},
      {"expect": {"k": "log", "text": "up"}},
      {"hold": [10, 20], "for": 1.0},
      {"key": "back"},
      {"key": "Fire1"},
      {"until": {"k": "log", "text": "late"}, "timeout": 3},
      {"expect": {"k": "prefs", "key": "sign_in_done", "value": 1}},
      {"expect": {"k": "scene", "name": "Clicks", "index": 5}},
      {"expect_not": {"k": "log", "text": "never"}},
      {"set_clock": "2020-10-25T07:00:30"},
      {"advance": 0.5}
    ]})"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.steps, 12u);
  EXPECT_TRUE(engine::Device::hasPermission("camera"));
  // The first 19 characters reach down to whole seconds. The half second advanced after set_clock
  // stays within second 30, so the comparison does not depend on the fraction.
  EXPECT_EQ(engine::DeviceClock::now().toString().substr(0, 19), "2020-10-25T07:00:30");
  EXPECT_EQ(engine::Prefs::getString("user_geohash"), "ttnf");
}

TEST_F(RunnerTest, EventsMatchFieldByField) {
  json event = {{"k", "analytics"},
                {"name", "firework_fire_bomb"},
                {"params", {{"coins", 20}, {"kind", "Bomb"}}}};
  EXPECT_TRUE(eventMatches(event, {{"k", "analytics"}}));
  // Numbers compare by value, so 20 matches 20.0, and a nested object may also leave out fields,
  // here kind.
  EXPECT_TRUE(eventMatches(event, {{"params", {{"coins", 20.0}}}}));
  // A number never matches its text form.
  EXPECT_FALSE(eventMatches(event, {{"params", {{"coins", "20"}}}}));
  // Text must be equal in full; a leading part of the event's name is not a match.
  EXPECT_FALSE(eventMatches(event, {{"name", "firework_fire"}}));
  // A null in the pattern does not stand for an absent field: the event must have the key.
  EXPECT_FALSE(eventMatches(event, {{"missing", nullptr}}));
}

TEST_F(RunnerTest, BadScenariosAreRefusedWithTheStepNamed) {
  struct Case {
    const char* scenario;
    const char* error;
  };
  // Steps are numbered from 1, and scenario-wide errors open with "scenario:" instead. Several
  // large numbers are picked to look valid if cut to 32 bits: 4294967301 is 2^32 + 5 and would
  // become 5, the index of Clicks, while 4294967396 would become 100. In the total limit case, 0.5
  // s is already used and the timeout of 0.9 s could bring it to 1.4 s, so the step is refused
  // against the limit of 1 s.
  const Case cases[] = {
      {R"([1, 2])", "scenario: must be a JSON object"},
      {R"({"stepz": []})", "scenario: unknown top-level key 'stepz'"},
      {R"({"fps": 0})", "scenario: 'fps' must be a whole number from 1 to 1000"},
      {R"({"device": {"clock": "tomorrow"}})", "scenario: device.clock must be a local time"},
      {R"({"start_scene": 42})", "scenario: start_scene: no scene with build index 42"},
      {R"({"steps": [{"advance": 1}, {"advnce": 1}]})", "step 2 (?): unknown step (keys: advnce)"},
      {R"({"steps": [{"advance": "soon"}]})",
       "step 1 (advance): the time to advance must be a number"},
      {R"({"steps": [{"advance": 1, "speed": 2}]})", "step 1 (advance): unknown option 'speed'"},
      {R"({"steps": [{"tap": [1]}]})", "step 1 (tap): the tap position must be a screen point"},
      {R"({"steps": [{"hold": [1, 2]}]})", "step 1 (hold): needs \"for\""},
      {R"({"steps": [{"key": "home"}]})", "step 1 (key): unknown key 'home'"},
      {R"({"steps": [{"set_clock": "2020-13-01T00:00:00"}]})",
       "step 1 (set_clock): '2020-13-01T00:00:00' is not a local time"},
      {R"({"steps": [{"advance": 1}, {"expect": {"k": "log", "text": "nope"}}]})",
       "step 2 (expect): no event so far matches {\"k\":\"log\",\"text\":\"nope\"}"},
      {R"({"start_scene": 5, "steps": [{"advance": 0.1}, {"expect_not": {"k": "scene"}}]})",
       "step 2 (expect_not): an event matches {\"k\":\"scene\"}"},
      {R"({"steps": [{"until": {"k": "log", "text": "nope"}, "timeout": 0.5}]})",
       "step 1 (until): no event matching {\"k\":\"log\",\"text\":\"nope\"} within 0.5 s"},
      {R"({"steps": [{"expect": {}}]})", "step 1 (expect): the pattern must be a non-empty object"},
      {R"({"steps": [3]})", "step 1 (?): must be an object"},
      // Scene time is bounded, and numbers that would wrap are refused.
      {R"({"steps": [{"advance": 1e300}]})",
       "step 1 (advance): the time to advance of 1e+300 s is more than one step may take"},
      {R"({"settings": {"scenario_max_step_seconds": 1}, "steps": [{"hold": [1, 1], "for": 2}]})",
       "step 1 (hold): 'for' of 2 s is more than one step may take (1 s"},
      {R"({"settings": {"scenario_max_seconds": 1}, "steps": [{"advance": 0.5},
          {"until": {"k": "never"}, "timeout": 0.9}]})",
       "step 2 (until): the run would pass its limit of 1 s of scene time"},
      {R"({"start_scene": 4294967301})",
       "scenario: 'start_scene' must be a whole number from 0 to 2147483647"},
      {R"({"prefs": {"n": 4294967396}})", "scenario: prefs.n must be a whole number from"},
      {R"({"prefs": {"f": 1e300}})", "scenario: prefs.f is out of the range"},
      {R"({"device": {"screen": [4294967396, 100]}})", "scenario: device.screen width must be"},
      {R"({"device": {"utc_offset_minutes": -2147483648}})",
       "scenario: device.utc_offset_minutes must be a whole number from -840 to 840"},
      {R"({"seed": -1})", "scenario: 'seed' must be a whole number from 0 to 4294967295"},
  };
  for (const auto& c : cases) {
    auto r = run(json::parse(c.scenario));
    EXPECT_FALSE(r.ok) << c.scenario;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test:
    // the step label must come first, while more detail may follow the given text.
    EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << c.scenario << "\n  got: " << r.error;
  }
}

// A long run holds only the events a later expect or expect_not can match, while `until`
// still sees every event as it happens.
TEST_F(RunnerTest, ALongRunKeepsOnlyTheEventsItsChecksCanMatch) {
  auto r = run(json::parse(R"({"start_scene": 5, "steps": [
      {"until": {"k": "log", "text": "late"}, "timeout": 3},
      {"advance": 60},
      {"expect": {"k": "scene"}},
      {"expect_not": {"k": "log", "text": "never"}}]})"));
  ASSERT_TRUE(r.ok) << r.error;
  // The late line is wanted only by until, which needs no history, and nothing matches the
  // expect_not pattern, so neither adds to the count.
  EXPECT_EQ(r.eventsKept, 1u) << "the scene event alone";
}

TEST_F(RunnerTest, NothingRunsAfterAFailedStep) {
  auto r = run(json::parse(R"({"start_scene": 5, "steps": [
      {"expect": {"k": "log", "text": "missing"}},
      {"advance": 5}]})"));
  EXPECT_FALSE(r.ok);
  // Only completed steps are counted, so a failure in the first gives 0.
  EXPECT_EQ(r.steps, 0u);
  // The bound would be passed if the 5 s advance had still run.
  EXPECT_LT(r.sceneTime, 0.1);
}

TEST_F(RunnerTest, FileThatIsNotJsonSaysSo) {
  std::filesystem::create_directories(dir);
  auto file = dir / "broken.json";
  // The temporary stream is closed at the end of this statement, so the text is on file before the
  // runner opens it.
  std::ofstream(file) << "{\"steps\": [";
  auto r = runScenarioFile(file, options);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("broken.json is not valid JSON"), std::string::npos) << r.error;
}

TEST_F(RunnerTest, TraceFileIsJsonLinesWithTimeFrameAndKind) {
  std::filesystem::create_directories(dir);
  // The runner is asked for a fresh data directory, so the trace is written to a directory of its
  // own.
  auto traceDir =
      std::filesystem::temp_directory_path() / ("glimora-trace-" + std::to_string(::getpid()));
  std::filesystem::create_directories(traceDir);
  options.tracePath = traceDir / "t.jsonl";
  auto r = run(json::parse(R"({"start_scene": 5, "steps": [{"tap": [1, 2]}]})"));
  ASSERT_TRUE(r.ok) << r.error;
  std::ifstream in(*options.tracePath);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    // Each line must be a whole JSON document by itself; parse throws on anything else, which
    // fails the test.
    json e = json::parse(line);
    EXPECT_TRUE(e.contains("t") && e.contains("f") && e.contains("k")) << line;
    ++lines;
  }
  EXPECT_GE(lines, 4);  // scene, object create, prefs, log down, log up
}

}  // namespace
}  // namespace glimora::host
