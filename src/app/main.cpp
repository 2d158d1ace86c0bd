// The `glimora` executable: the game, and the command-line tools for operators and support.
// The exit codes and the errors of every command follow one rule, written in app/Commands.h.
#include <sys/stat.h>

#include <cstdlib>
#include <exception>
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

// What an exception says, on one line. A library's own wording ("[json.exception.type_error.302]
// ...") is no message for a user; what is left after its tag still says what went wrong.
std::string messageOf(const std::exception& e) {
  std::string what = e.what();
  if (what.rfind("[json.exception.", 0) == 0 && what.find("] ") != std::string::npos) {
    what = "unexpected value: " + what.substr(what.find("] ") + 2);
  }
  for (char& c : what) {
    if (c == '\n') c = ' ';
  }
  return what;
}

// Runs one command under the exit-code rule of app/Commands.h.
int runCommand(const std::string& name, int (*run)(const Args&), const std::string& usage,
               bool usageAfterErrors, const Args& args) {
  using namespace glimora::app;
  const std::string prefix = name.empty() ? "glimora: " : "glimora " + name + ": ";
  try {
    return checkedExit(name, run(args));
  } catch (const UsageError& e) {
    std::cerr << prefix << messageOf(e) << "\n";
    if (usageAfterErrors) std::cerr << usage << "\n";
    return EXIT_BAD_USAGE;
  } catch (const RunFailure& e) {
    std::cerr << prefix << messageOf(e) << "\n";
    return checkedExit(name, EXIT_FAILED);
  } catch (const std::exception& e) {
    // Whatever else escapes a command is input it could not take (a value of the wrong type).
    std::cerr << prefix << messageOf(e) << "\n";
    return EXIT_BAD_USAGE;
  }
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
