// `glimora run-scenario` and the headless demo that `glimora` runs with no command.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/ArgParse.h"
#include "app/Commands.h"
#include "app/EventLog.h"
#include "content/Content.h"
#include "content/DemoScene.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Settings.h"
#include "platform/host/desktop/DesktopHost.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/host/steps/RenderScenarioSteps.h"

namespace glimora::app {

// Turns command-line words into host run options, plays a scenario file or the game, and maps the
// result to an exit code. Both scenario commands go through one parser, which then runs the file
// either in a window or headless, optionally saving pictures. The game start opens a window when a
// display is there and otherwise plays the bundled first-launch script with sound and video
// recorded. Scenario steps have to be registered before any host runs, and both paths do that once
// their options are parsed. Bad words leave as UsageError, which runCommand turns into the
// bad-usage exit code.
const char* const RUN_SCENARIO_USAGE =
    "usage: glimora run-scenario FILE [--trace OUT.jsonl] [--fps N] [--seed N] "
    "[--data-dir DIR] [--audio OUT.wav] [--fresh] [--log] [--frames DIR] [--frame-every N] "
    "[--window [WxH]] [--db-url ADDRESS] [--screen WxH]";
// The usage texts are pointers to literals, so they are set before any dynamic initialisation, and
// the command table in main.cpp can copy them while it is being built. A std::string here would
// lose that guarantee across source files.
const char* const RENDER_SCENARIO_USAGE =
    "usage: glimora render-scenario FILE --out DIR [--frame-every N] [the options of "
    "run-scenario]";
const char* const GAME_USAGE =
    "usage: glimora [--headless] [--window WxH] [--scene NAME] [--data-dir DIR] "
    "[--trace OUT.jsonl] [--settings FILE] [--log]";

namespace {

void registerSteps() {
  content::registerAll();
  render::registerRenderScenarioSteps();
}

// What `glimora` starts: in a window, the app's first scene (build index 0, the demo scene
// when there is none); headless, the first-launch script.
std::string firstScene() {
  // The build index travels as text: "0" means the scene at index 0, in the same string that
  // otherwise holds a scene name.
  return engine::SceneRegistry::byIndex(0) ? "0" : content::DEMO_SCENE_NAME;
}
std::filesystem::path firstScenario() {
  return engine::shareDir() / "demo" / "first_launch.json";
}

// The flag `renderMode` changes three things: `--out` is accepted and a picture folder becomes
// compulsory, `--window` is refused as unknown, and the default picture interval is 10 instead of
// 1. Words may come in any order, so rules that involve two options are checked only after the
// loop.
int runScenarioWith(const Args& args, const char* usage, bool renderMode) {
  if (wantsHelp(args)) return printHelp(usage);
  host::RunOptions options;
  std::optional<std::string> file;
  std::optional<std::filesystem::path> framesDir;
  int frameEvery = renderMode ? 10 : 1;
  bool log = false;
  std::optional<std::string> window;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--trace") {
      options.tracePath = optionValue(args, i);
    } else if (a == "--fps") {
      options.fps = static_cast<int>(parseInteger(optionValue(args, i), "--fps", 1, 1000));
    } else if (a == "--seed") {
      // The upper bound is what makes the narrowing cast lossless.
      options.seed =
          static_cast<std::uint32_t>(parseInteger(optionValue(args, i), "--seed", 0, UINT32_MAX));
    } else if (a == "--data-dir") {
      options.dataDir = optionValue(args, i);
    } else if (a == "--audio") {
      options.audioPath = optionValue(args, i);
    } else if (a == "--fresh") {
      options.fresh = true;
    } else if (a == "--log") {
      log = true;
    } else if (a == "--db-url") {
      // The "database_url" setting for this run (environment beats the settings files).
      ::setenv("GLIMORA_DATABASE_URL", optionValue(args, i).c_str(), 1);
    } else if (a == "--screen") {
      const std::string size = optionValue(args, i);
      options.screen = host::parseWindowSize(size);
      if (!options.screen) {
        throw UsageError("--screen takes WIDTHxHEIGHT, each 64 to 8192, not '" + size + "'");
      }
    } else if (a == "--frames" || (renderMode && a == "--out")) {
      framesDir = optionValue(args, i);
    } else if (a == "--frame-every") {
      frameEvery = static_cast<int>(parseInteger(optionValue(args, i), a, 1, 100000));
    } else if (a == "--window" && !renderMode) {
      // An empty string means a window of the default size; no value at all means no window.
      window = "";
      // The size is optional, so the next word is taken only if it looks like one. In `--window
      // 540x960 a.json` the size is consumed, while in `--window box.json` the word has an x but
      // its ending keeps it as the scenario file.
      if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-' &&
          args[i + 1].find('x') != std::string::npos && !args[i + 1].ends_with(".json")) {
        window = args[++i];
      }
    } else if (!a.empty() && a[0] == '-') {
      throw UsageError("unknown option " + a);
    } else if (file) {
      throw UsageError("one scenario file at a time");
    } else {
      file = a;
    }
  }
  if (!file) throw UsageError("which scenario file?");
  if (options.fresh && !options.dataDir) throw UsageError("--fresh needs --data-dir");
  if (renderMode && !framesDir) throw UsageError("--out DIR: where the pictures go");
  if (window && framesDir) throw UsageError("--window and --frames do not go together");
  registerSteps();
  // Events go to stdout as they arrive, ahead of the closing summary line.
  if (log) options.onEvent = [](const nlohmann::json& e) { std::cout << formatEvent(e) << "\n"; };
  if (window) {
    host::DesktopOptions desktop;
    if (!window->empty()) {
      auto size = host::parseWindowSize(*window);
      if (!size) throw UsageError("--window wants WIDTHxHEIGHT, not '" + *window + "'");
      desktop.width = size->first;
      desktop.height = size->second;
    }
    // In a window, `--log` does double duty: traced events and sound underruns.
    desktop.printUnderruns = log;
    auto result = host::runScenarioInWindow(*file, options, desktop);
    if (!result.ok) {
      std::cerr << *file << ": " << result.error << "\n";
      // A file that could not be used counts as bad input; a scenario that ran and failed is a
      // failed run.
      return result.badFile ? EXIT_BAD_USAGE : EXIT_FAILED;
    }
    std::printf("%s: passed, %zu steps, %.3f s of scene time in %lld frames\n", file->c_str(),
                result.steps, result.sceneTime, static_cast<long long>(result.frames));
    return 0;
  }
  // Declared out here because the `onHost` callback holds it by reference and is called during the
  // run below. It stays null when no folder was given.
  std::unique_ptr<render::FrameCapture> capture;
  if (framesDir) {
    try {
      capture = std::make_unique<render::FrameCapture>(*framesDir, frameEvery);
    } catch (const std::exception& e) {
      // The pictures' folder cannot be made: an output that cannot be written.
      throw RunFailure(e.what());
    }
    options.onHost = [&capture](host::HeadlessHost& h) { capture->attach(h); };
  }
  auto result = host::runScenarioFile(*file, options);
  // Reported before the result is checked, so a failing scenario still says how many pictures it
  // left behind.
  if (capture) {
    std::printf("%d pictures in %s\n", capture->written(), framesDir->c_str());
  }
  if (!result.ok) {
    std::cerr << *file << ": " << result.error << "\n";
    return result.badFile ? EXIT_BAD_USAGE : EXIT_FAILED;
  }
  std::printf("%s: passed, %zu steps, %.3f s of scene time in %lld frames%s\n", file->c_str(),
              result.steps, result.sceneTime, static_cast<long long>(result.frames),
              result.quit ? " (the app quit)" : "");
  return 0;
}

}  // namespace

int runScenarioCommand(const Args& args) {
  return runScenarioWith(args, RUN_SCENARIO_USAGE, false);
}

int renderScenarioCommand(const Args& args) {
  return runScenarioWith(args, RENDER_SCENARIO_USAGE, true);
}

// main.cpp sends here an empty command line or one whose first word starts with a dash. An option
// that needs a value but is the last word matches no branch with `i + 1 < args.size()` and ends as
// an unknown option.
int runGame(const Args& args) {
  if (wantsHelp(args)) return printHelp(GAME_USAGE);
  bool headless = false;
  host::DesktopOptions desktop;
  std::optional<std::string> scene;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--headless") {
      headless = true;
    } else if (args[i] == "--window" && i + 1 < args.size()) {
      auto size = host::parseWindowSize(args[++i]);
      if (!size) throw UsageError("--window wants WIDTHxHEIGHT, not '" + args[i] + "'");
      desktop.width = size->first;
      desktop.height = size->second;
    } else if (args[i] == "--log") {
      desktop.printUnderruns = true;
    } else if (args[i] == "--data-dir" && i + 1 < args.size()) {
      // Takes effect at once, so the demo's `engine::dataDir()` calls further down see the chosen
      // folder.
      engine::setDataDir(args[++i]);
    } else if (args[i] == "--scene" && i + 1 < args.size()) {
      scene = args[++i];
    } else if (args[i] == "--trace" && i + 1 < args.size()) {
      desktop.tracePath = args[++i];
    } else if (args[i] == "--settings" && i + 1 < args.size()) {
      engine::Settings::setOverrideFile(args[++i]);
    } else {
      throw UsageError("unknown option " + args[i]);
    }
  }
  registerSteps();
  // Without a display the headless demo runs even if `--headless` was not given.
  if (!headless && host::displayAvailable()) {
    return host::runGameWindow(scene ? *scene : firstScene(), desktop);
  }
  auto scenario = firstScenario();
  std::cout << "Glimora: the app from a fresh install, headless (" << scenario.string() << ")\n"
            << "Each line is one traced event: scene time, kind, what happened (the scene\n"
            << "objects made and removed, hundreds of them, are left out).\n\n";
  host::RunOptions options;
  // A subfolder of its own, so that the fresh start applies to the demo's data and not to the data
  // folder itself.
  options.dataDir = engine::dataDir() / "demo";
  options.fresh = true;
  const auto sound = engine::dataDir() / "demo-sound.wav";
  options.audioPath = sound;
  options.onEvent = [](const nlohmann::json& e) {
    // An event without a "k" reads as an empty kind and is printed.
    if (e.value("k", "") != "object") std::cout << formatEvent(e) << "\n";
  };
  // The demo as a video too, picture and sound, at half the phone's screen.
  const auto video = *options.dataDir / "demo.mp4";
  render::ScreenVideo screen(video, 540, 960);
  std::string videoError;
  options.onHost = [&screen, &videoError](host::HeadlessHost& h) {
    try {
      screen.attach(h);
    } catch (const std::exception& e) {
      videoError = e.what();  // the demo still runs; it says why there is no video
    }
  };
  auto result = host::runScenarioFile(scenario, options);
  // An error from attaching is kept, and `finish` is then not called. Otherwise the recording is
  // closed here, before the result is checked, so a failed demo closes its video too.
  if (videoError.empty()) videoError = screen.finish();
  if (!result.ok) {
    std::cerr << "demo failed: " << result.error << "\n";
    return EXIT_FAILED;
  }
  std::printf("\nDemo finished: %zu steps, %.3f s of scene time in %lld frames%s.\n", result.steps,
              result.sceneTime, static_cast<long long>(result.frames),
              result.quit ? ", the app quit" : "");
  std::printf("Its sound, mixed on the audio clock: %s\n", sound.c_str());
  // A missing video fails the run although the scenario passed, after the summary and the sound's
  // path have been printed.
  if (!videoError.empty()) {
    std::fprintf(stderr, "The demo's video was not written: %s\n", videoError.c_str());
    return EXIT_FAILED;
  }
  std::printf("Its video, picture and sound (%lld frames): %s\n",
              static_cast<long long>(screen.frames()), video.c_str());
  return 0;
}

}  // namespace glimora::app
