// The subcommands of the `glimora` executable. Each takes the arguments after its name and
// returns the process exit code: 0 on success, 2 on bad input or a failed operation.
#pragma once

#include <string>
#include <vector>

namespace glimora::app {

using Args = std::vector<std::string>;

int runGame(const Args& args);                // no subcommand: the game's main job
int runScenarioCommand(const Args& args);     // run-scenario FILE [...]
int renderScenarioCommand(const Args& args);  // render-scenario FILE --out DIR [...]
int prefsCommand(const Args& args);           // prefs dump [...]
int geoCommand(const Args& args);             // geo hash|queries|distance ...
int dbCommand(const Args& args);              // db [--db ADDRESS] get|set|update|remove|push|...
int analyticsCommand(const Args& args);       // analytics report [--data-dir DIR]

}  // namespace glimora::app
