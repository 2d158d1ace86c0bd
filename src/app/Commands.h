// The subcommands of the `glimora` executable. Each takes the arguments after its name and
// returns the process exit code, by one rule for every command:
//
//   0  success;
//   1  a failed run: a scenario step that failed, a write a database server refused (its access
//      rules) or that could not be made durable, a server that cannot be reached, output that
//      could not be written (a full disk, `> /dev/full`);
//   2  bad usage or bad input: an unknown command or option, a missing or malformed word or
//      value (one the database cannot take: too large, paths that overlap), or an input file
//      (a scenario, settings, a database or preferences file, an import, standard input) that
//      cannot be read or is not what it must be.
//
// A command reports bad usage or input by throwing UsageError and a failed run by throwing
// RunFailure; main() prints the message as "glimora COMMAND: MESSAGE" on stderr (for most
// commands with the usage after a UsageError; `db` keeps every refusal to one line) and
// returns the code. A command that words its own refusals (`geo`) prints them and returns the
// code itself. Every command, and every subcommand of one (`glimora db get --help`),
// answers `--help` or `-h` with its usage on stdout and exit code 0.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace glimora::app {

using Args = std::vector<std::string>;

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_BAD_USAGE = 2;

// Bad usage or bad input (exit code 2); the message says what was wrong, for the person who
// typed the command or wrote the file.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A run that failed although its input was good (exit code 1).
struct RunFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// True when `word` asks for the usage.
inline bool isHelp(const std::string& word) {
  return word == "--help" || word == "-h";
}
// True when any of `args` from `from` on asks for the usage.
bool wantsHelp(const Args& args, std::size_t from = 0);
// Prints `usage` on stdout and returns EXIT_OK: the answer to `--help`.
int printHelp(const std::string& usage);

int runGame(const Args& args);                // no subcommand: the game's main job
int runScenarioCommand(const Args& args);     // run-scenario FILE [...]
int renderScenarioCommand(const Args& args);  // render-scenario FILE --out DIR [...]
int prefsCommand(const Args& args);           // prefs dump [...]
int geoCommand(const Args& args);             // geo hash|queries|distance ...
int dbCommand(const Args& args);              // db [--db ADDRESS] get|set|update|remove|push|...
int analyticsCommand(const Args& args);       // analytics report [--data-dir DIR]

// The usage lines of each command, printed by `--help` and after a UsageError.
extern const char* const GAME_USAGE;
extern const char* const RUN_SCENARIO_USAGE;
extern const char* const RENDER_SCENARIO_USAGE;
extern const char* const PREFS_USAGE;
extern const char* const GEO_USAGE;
extern const char* const DB_USAGE;
extern const char* const ANALYTICS_USAGE;

}  // namespace glimora::app
