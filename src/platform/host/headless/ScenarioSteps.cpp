// The built-in scenario steps and top-level keys. Other subsystems add theirs with
// ScenarioSteps::add / addTopLevel; this file is the table of the core ones.
#include <cmath>
#include <cstdint>
#include <sstream>

#include "platform/engine/App.h"
#include "platform/engine/Device.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Time.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/host/steps/LocationScenarioSteps.h"

namespace glimora::host {
namespace {

std::string describe(const nlohmann::json& v) {
  std::string text = v.dump();
  return text.size() > 200 ? text.substr(0, 200) + "…" : text;
}

// An empty pattern is refused because eventMatches would let it match any object: "expect" would
// pass on the first event and "expect_not" fail on it.
const nlohmann::json& patternOf(StepContext& ctx) {
  const auto& p = ctx.value();
  if (!p.is_object() || p.empty()) {
    throw ScenarioError("the pattern must be a non-empty object such as {\"k\": \"scene\"}, not " +
                        describe(p));
  }
  return p;
}

// --- steps -----------------------------------------------------------------------------------

void advanceStep(StepContext& ctx) {
  ctx.host.advance(ctx.seconds(ctx.value(), "the time to advance", true));
}

void untilStep(StepContext& ctx) {
  const auto& pattern = patternOf(ctx);
  double timeout = 10.0;
  if (auto* t = ctx.option("timeout")) timeout = ctx.seconds(*t, "'timeout'", false);
  // Only events from now on count: an earlier match says nothing about what comes next.
  bool matched = false;
  ctx.host.setWatcher(
      [&](const nlohmann::json& e) { matched = matched || eventMatches(e, pattern); });
  struct Unwatch {
    HeadlessHost& host;
    ~Unwatch() { host.setWatcher(nullptr); }
  } unwatch{ctx.host};
  const double deadline = engine::Time::time() + timeout;
  while (engine::Time::time() + engine::Time::EPSILON < deadline) {
    if (engine::App::quitRequested()) return;  // the run ends with the app
    ctx.host.frame();
    if (matched) return;
  }
  std::ostringstream msg;
  msg << "no event matching " << describe(pattern) << " within " << timeout << " s";
  throw ScenarioError(msg.str());
}

// Press and release go into separate frames, so the app sees the touch begin and then end. A tap
// thus takes two steps of scene time.
void tapStep(StepContext& ctx) {
  engine::Vec2 p = ctx.point(ctx.value(), "the tap position");
  ctx.host.touchDown(p);
  ctx.host.frame();
  ctx.host.touchUp();
  ctx.host.frame();
}

void holdStep(StepContext& ctx) {
  engine::Vec2 p = ctx.point(ctx.value(), "the hold position");
  const auto* forOpt = ctx.option("for");
  if (!forOpt) throw ScenarioError("needs \"for\": the seconds to hold");
  double seconds = ctx.seconds(*forOpt, "'for'", false);
  ctx.host.touchDown(p);
  ctx.host.frame();
  ctx.host.advance(seconds - ctx.host.step());
  ctx.host.touchUp();
  ctx.host.frame();
}

void keyStep(StepContext& ctx) {
  std::string name = ctx.text(ctx.value(), "the key");
  if (name == "back" || name == "escape") {
    ctx.host.keyDown(engine::Key::Back);
  } else if (name == "space") {
    ctx.host.keyDown(engine::Key::Space);
  } else if (name == "enter") {
    ctx.host.keyDown(engine::Key::Enter);
  } else if (name == "backspace") {
    // As on a keyboard: it deletes in a text field and goes back anywhere else.
    ctx.host.keyDown(engine::Input::textInputActive() ? engine::Key::Backspace : engine::Key::Back);
  } else if (name.rfind("Fire", 0) == 0) {
    ctx.host.buttonDown(name);
  } else {
    throw ScenarioError("unknown key '" + name +
                        "' (known: back, escape, space, enter, backspace, Fire1, Fire2, Fire3)");
  }
  ctx.host.frame();
}

// Runs no frame, so a notification that falls due by the new time waits for a step that does.
void setClockStep(StepContext& ctx) {
  std::string text = ctx.text(ctx.value(), "the clock");
  auto t = engine::LocalDateTime::parse(text);
  if (!t) throw ScenarioError("'" + text + "' is not a local time like 2020-10-25T07:00:30");
  engine::DeviceClock::set(*t);
}

// Searches from the first event, set-up included, and runs no frame; that is why it still works
// after a quit.
void expectStep(StepContext& ctx) {
  const auto& pattern = patternOf(ctx);
  for (const auto& e : ctx.host.events()) {
    if (eventMatches(e, pattern)) return;
  }
  throw ScenarioError("no event so far matches " + describe(pattern));
}

// Speaks only for the events so far, so it belongs after the steps it is meant to cover.
void expectNotStep(StepContext& ctx) {
  const auto& pattern = patternOf(ctx);
  for (const auto& e : ctx.host.events()) {
    if (eventMatches(e, pattern)) {
      throw ScenarioError("an event matches " + describe(pattern) + ": " + describe(e));
    }
  }
}

// --- top-level keys --------------------------------------------------------------------------

void settingsKey(TopLevelContext& ctx) {
  if (!ctx.value.is_object()) throw ScenarioError("scenario: 'settings' must be an object");
  for (auto& [key, value] : ctx.value.items())
    engine::Settings::set(key, value);
}

void deviceKey(TopLevelContext& ctx) {
  const auto& d = ctx.value;
  if (!d.is_object()) throw ScenarioError("scenario: 'device' must be an object");
  engine::LocalDateTime start = *engine::LocalDateTime::parse("2020-10-20T10:00:00");
  int offset = 330;
  for (auto& [key, v] : d.items()) {
    if (key == "screen") {
      if (!v.is_array() || v.size() != 2) {
        throw ScenarioError("scenario: device.screen must be [width, height] in pixels, not " +
                            describe(v));
      }
      // Larger than any screen made, small enough that pixel arithmetic cannot overflow.
      auto w = scenarioInteger(v[0], "scenario: device.screen width", 1, 16384);
      auto h = scenarioInteger(v[1], "scenario: device.screen height", 1, 16384);
      engine::Screen::setSize(static_cast<int>(w), static_cast<int>(h));
    } else if (key == "clock") {
      auto t = v.is_string() ? engine::LocalDateTime::parse(v.get<std::string>()) : std::nullopt;
      if (!t) {
        throw ScenarioError(
            "scenario: device.clock must be a local time like "
            "2020-10-20T10:00:00, not " +
            describe(v));
      }
      start = *t;
    } else if (key == "utc_offset_minutes") {
      offset = static_cast<int>(
          scenarioInteger(v, "scenario: device.utc_offset_minutes", -14 * 60, 14 * 60));
    } else if (key == "permissions") {
      if (!v.is_object()) throw ScenarioError("scenario: device.permissions must be an object");
      for (auto& [name, granted] : v.items()) {
        if (!granted.is_boolean()) {
          throw ScenarioError("scenario: device.permissions." + name + " must be true or false");
        }
        engine::Device::setPermission(name, granted.get<bool>());
      }
    } else if (key == "id") {
      if (!v.is_string() || v.get<std::string>().empty()) {
        throw ScenarioError("scenario: device.id must be non-empty text");
      }
      engine::Device::setIdentifier(v.get<std::string>());
    } else if (key == "location") {
      location::applyLocation(v, "scenario: device.location");
    } else {
      throw ScenarioError("scenario: device: unknown field '" + key + "'");
    }
  }
  engine::DeviceClock::simulate(start, offset);
}

void prefsKey(TopLevelContext& ctx) {
  if (!ctx.value.is_object()) throw ScenarioError("scenario: 'prefs' must be an object");
  for (auto& [key, v] : ctx.value.items()) {
    if (v.is_number_integer()) {
      engine::Prefs::setInt(key, static_cast<std::int32_t>(scenarioInteger(
                                     v, "scenario: prefs." + key, INT32_MIN, INT32_MAX)));
    } else if (v.is_number_float()) {
      double d = v.get<double>();
      if (!std::isfinite(d) || std::abs(d) > 3.4e38) {
        throw ScenarioError("scenario: prefs." + key + " is out of the range of a stored number");
      }
      engine::Prefs::setFloat(key, static_cast<float>(d));
    } else if (v.is_string()) {
      engine::Prefs::setString(key, v.get<std::string>());
    } else {
      throw ScenarioError("scenario: prefs." + key + " must be a number or text, not " +
                          describe(v));
    }
  }
}

void startSceneKey(TopLevelContext& ctx) {
  const auto& v = ctx.value;
  auto& scene = ctx.host.scene();
  try {
    if (v.is_null()) {
      if (engine::SceneRegistry::byIndex(0)) scene.loadScene(0);  // the app's first scene
    } else if (v.is_number_integer()) {
      scene.loadScene(
          static_cast<int>(scenarioInteger(v, "scenario: 'start_scene'", 0, INT32_MAX)));
    } else if (v.is_string()) {
      scene.loadScene(v.get<std::string>());
    } else {
      throw ScenarioError("scenario: 'start_scene' must be a build index or a scene name, not " +
                          describe(v));
    }
  } catch (const std::invalid_argument& e) {
    throw ScenarioError(std::string("scenario: start_scene: ") + e.what());
  }
}

}  // namespace

void registerBuiltinSteps() {
  // runParsed calls this on every run. Without the guard, each run would overwrite a built-in kind
  // that other code had replaced since.
  static bool done = false;
  if (done) return;
  done = true;
  ScenarioSteps::add("advance", advanceStep);
  ScenarioSteps::add("until", untilStep, {"timeout"});
  ScenarioSteps::add("tap", tapStep);
  ScenarioSteps::add("hold", holdStep, {"for"});
  ScenarioSteps::add("key", keyStep);
  ScenarioSteps::add("set_clock", setClockStep);
  ScenarioSteps::add("expect", expectStep);
  ScenarioSteps::add("expect_not", expectNotStep);

  // Lower orders run first: settings are in place before the other handlers, and the scene loads
  // last. A key that must act before the first scene needs an order below 1000.
  ScenarioSteps::addTopLevel("settings", 0, settingsKey);
  ScenarioSteps::addTopLevel("device", 10, deviceKey);
  ScenarioSteps::addTopLevel("prefs", 20, prefsKey);
  ScenarioSteps::addTopLevel("start_scene", 1000, startSceneKey);
}

}  // namespace glimora::host
