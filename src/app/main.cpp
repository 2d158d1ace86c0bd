// The `glimora` executable: the game, and the command-line tools for operators and support.
#include <sys/stat.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <string>

#include "app/Commands.h"
#include "app/Output.h"

namespace {

using glimora::app::Args;
using Command = int (*)(const Args&);

const std::map<std::string, Command>& commands() {
  static const std::map<std::string, Command> table = {
      {"run-scenario", glimora::app::runScenarioCommand},
      {"render-scenario", glimora::app::renderScenarioCommand},
      {"prefs", glimora::app::prefsCommand},
      {"analytics", glimora::app::analyticsCommand},
      {"db", glimora::app::dbCommand},
      {"geo", glimora::app::geoCommand},
  };
  return table;
}

int usage() {
  std::cerr << "usage: glimora [COMMAND ARGS...]\n"
               "  (no command) [--settings FILE]   run the game\n";
  for (auto& [name, fn] : commands())
    std::cerr << "  " << name << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Everything the program writes (the data folder above all: names, e-mail addresses,
  // coins) is for its owner only: folders 0700, files 0600.
  ::umask(077);
  Args args(argv + 1, argv + argc);
  // `glimora --db-url ws://HOST:PORT/NAME [COMMAND ...]`: play against a database server.
  if (args.size() >= 2 && args[0] == "--db-url") {
    ::setenv("GLIMORA_DATABASE_URL", args[1].c_str(), 1);
    args.erase(args.begin(), args.begin() + 2);
  }
  try {
    if (args.empty() || (args[0].rfind("--", 0) == 0 && args[0] != "--help")) {
      return glimora::app::runGame(args);
    }
    if (args[0] == "--help" || args[0] == "-h") return usage(), 0;
    auto it = commands().find(args[0]);
    if (it == commands().end()) {
      std::cerr << "glimora: unknown command '" << args[0] << "'\n";
      return usage();
    }
    return glimora::app::checkedExit(args[0], it->second(Args(args.begin() + 1, args.end())));
  } catch (const std::exception& e) {
    std::string what = e.what();
    // A library's own wording ("[json.exception.type_error.302] ...") is no message for a
    // user; what is left after its tag still says what went wrong.
    if (what.rfind("[json.exception.", 0) == 0 && what.find("] ") != std::string::npos) {
      what = "unexpected value: " + what.substr(what.find("] ") + 2);
    }
    std::cerr << "glimora: " << what << "\n";
    return 2;
  }
}
