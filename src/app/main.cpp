// `glimora-game`: the game, and every command-line tool for operators and support. Users run
// `glimora` (ToolsMain.cpp), which runs the operator tools itself and hands everything else
// to this program. The exit codes and the errors of every command follow one rule, written
// in app/Commands.h.
#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "app/Commands.h"
#include "app/Output.h"

namespace {

using glimora::app::Args;

struct Command {
  const char* name;
  int (*run)(const Args&);
  const char* usage;
  bool usageAfterErrors = true;  // false: each refusal is one line, naming the usage itself
};

const Command COMMANDS[] = {
    {"run-scenario", glimora::app::runScenarioCommand, glimora::app::RUN_SCENARIO_USAGE},
    {"render-scenario", glimora::app::renderScenarioCommand, glimora::app::RENDER_SCENARIO_USAGE},
    {"prefs", glimora::app::prefsCommand, glimora::app::PREFS_USAGE},
    {"analytics", glimora::app::analyticsCommand, glimora::app::ANALYTICS_USAGE},
    {"db", glimora::app::dbCommand, glimora::app::DB_USAGE, false},
    {"geo", glimora::app::geoCommand, glimora::app::GEO_USAGE},
};

const Command* findCommand(const std::string& name) {
  for (const Command& c : COMMANDS) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

std::string overview() {
  std::string text = glimora::app::GAME_USAGE;
  text += "\n       glimora COMMAND ARGS...   (COMMAND --help for its usage)\ncommands:";
  for (const Command& c : COMMANDS)
    text += std::string(" ") + c.name;
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace glimora::app;
  // Everything the program writes (the data folder above all: names, e-mail addresses,
  // coins) is for its owner only: folders 0700, files 0600.
  ::umask(077);
  Args args(argv + 1, argv + argc);
  // `glimora --db-url ws://HOST:PORT/NAME [COMMAND ...]`: play against a database server.
  if (args.size() >= 2 && args[0] == "--db-url") {
    ::setenv("GLIMORA_DATABASE_URL", args[1].c_str(), 1);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (!args.empty() && isHelp(args[0])) return checkedExit("", printHelp(overview()));
  if (args.empty() || args[0].rfind("-", 0) == 0)
    return runCommand("", runGame, overview(), true, args);
  const Command* command = findCommand(args[0]);
  if (!command) {
    std::cerr << "glimora: unknown command '" << args[0] << "'\n" << overview() << "\n";
    return EXIT_BAD_USAGE;
  }
  Args rest(args.begin() + 1, args.end());
  if (!rest.empty() && isHelp(rest[0])) return checkedExit(args[0], printHelp(command->usage));
  return runCommand(command->name, command->run, command->usage, command->usageAfterErrors, rest);
}
