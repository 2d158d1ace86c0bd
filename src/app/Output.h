// Standard output of the subcommands, checked: a report that could not be written (a full
// disk, a closed pipe, `> /dev/full`) is a failed run, never a success.
#pragma once

#include <string>

#include "app/Commands.h"

namespace glimora::app {

// Flushes standard output; false when it or any earlier write to it failed, with `why` set
// to the system's reason.
bool flushOutput(std::string& why);

// Writes `text` to standard output and flushes it; false as for flushOutput.
bool writeOutput(const std::string& text, std::string& why);

// The exit code of `command` after it returned `code`: when its output could not be written,
// prints why on stderr and returns 1 in place of a success.
int checkedExit(const std::string& command, int code);

// Runs `run` on `args` under the exit-code rule of app/Commands.h: a refusal is printed as
// "glimora NAME: MESSAGE" (followed by `usage` when `usageAfterErrors`) and turned into its
// exit code.
int runCommand(const std::string& name, int (*run)(const Args&), const std::string& usage,
               bool usageAfterErrors, const Args& args);

}  // namespace glimora::app
