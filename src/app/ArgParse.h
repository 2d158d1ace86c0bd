// Small helpers for the subcommands' argument lists.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/Commands.h"

namespace glimora::app {

// A bad command line; the message is printed as is and the exit code is 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Takes the value after option `name` at args[i] (advancing i), or throws UsageError.
std::string optionValue(const Args& args, std::size_t& i);
// Parses a whole number in [min, max] or throws UsageError naming `what`.
std::int64_t parseInteger(const std::string& text, const std::string& what, std::int64_t min,
                          std::int64_t max);

// For commands of the form `glimora COMMAND SUBCOMMAND [--data-dir DIR]`: checks the
// subcommand, applies --data-dir, and on a bad command line prints the reason and `usage` and
// returns exit code 2; returns nullopt when the command may go on.
std::optional<int> subcommandWithDataDir(const Args& args, const std::string& command,
                                         const std::string& subcommand, const char* usage);

}  // namespace glimora::app
