// `glimora run-scenario` and the headless demo that `glimora` runs with no command.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/ArgParse.h"
#include "app/Commands.h"
#include "app/EventLog.h"
#include "content/Content.h"
#include "platform/engine/Paths.h"
#include "platform/host/headless/ScenarioRunner.h"

namespace glimora::app {
namespace {

constexpr const char* USAGE =
    "usage: glimora run-scenario FILE [--trace OUT.jsonl] [--fps N] [--seed N] "
    "[--data-dir DIR] [--audio OUT.wav] [--fresh] [--log] [--db-url ADDRESS]";

}  // namespace

int runScenarioCommand(const Args& args) {
  host::RunOptions options;
  std::optional<std::string> file;
  bool log = false;
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (a == "--trace") {
        options.tracePath = optionValue(args, i);
      } else if (a == "--fps") {
        options.fps = static_cast<int>(parseInteger(optionValue(args, i), "--fps", 1, 1000));
      } else if (a == "--seed") {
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
  } catch (const UsageError& e) {
    std::cerr << "glimora run-scenario: " << e.what() << "\n" << USAGE << "\n";
    return 2;
  }
  content::registerAll();
  if (log) options.onEvent = [](const nlohmann::json& e) { std::cout << formatEvent(e) << "\n"; };
  auto result = host::runScenarioFile(*file, options);
  if (!result.ok) {
    std::cerr << *file << ": " << result.error << "\n";
    return 1;
  }
  std::printf("%s: passed, %zu steps, %.3f s of scene time in %lld frames\n", file->c_str(),
              result.steps, result.sceneTime, static_cast<long long>(result.frames));
  return 0;
}

int runGame(const Args&) {
  content::registerAll();
  auto scenario = engine::shareDir() / "demo" / "festival_calendar.json";
  std::cout << "Glimora: headless demo (" << scenario.string() << ")\n"
            << "Each line is one traced event: scene time, kind, what happened.\n\n";
  host::RunOptions options;
  options.dataDir = engine::dataDir() / "demo";
  options.fresh = true;
  const auto sound = engine::dataDir() / "demo-sound.wav";
  options.audioPath = sound;
  options.onEvent = [](const nlohmann::json& e) { std::cout << formatEvent(e) << "\n"; };
  auto result = host::runScenarioFile(scenario, options);
  if (!result.ok) {
    std::cerr << "demo failed: " << result.error << "\n";
    return 1;
  }
  std::printf("\nDemo finished: %zu steps, %.3f s of scene time in %lld frames.\n", result.steps,
              result.sceneTime, static_cast<long long>(result.frames));
  std::printf("Its sound, mixed on the audio clock: %s\n", sound.c_str());
  return 0;
}

}  // namespace glimora::app
