// Small helpers for the subcommands' argument lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/Commands.h"

namespace glimora::app {

// Takes the value after option `name` at args[i] (advancing i), or throws UsageError.
std::string optionValue(const Args& args, std::size_t& i);
// Parses a whole number in [min, max] or throws UsageError naming `what`.
std::int64_t parseInteger(const std::string& text, const std::string& what, std::int64_t min,
                          std::int64_t max);

// For commands of the form `glimora COMMAND SUBCOMMAND [--data-dir DIR]`: checks the
// subcommand and applies --data-dir, or throws UsageError. Returns false when the words asked
// for the usage (printed here) and the command has nothing more to do.
bool subcommandWithDataDir(const Args& args, const std::string& subcommand, const char* usage);

}  // namespace glimora::app
