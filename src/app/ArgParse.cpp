/*
 * Turns command-line words into checked values for the commands, throwing UsageError on bad input
 * and printing help as a normal, successful outcome.
 */
#include "app/ArgParse.h"

#include <charconv>
#include <iostream>

#include "platform/engine/Paths.h"

namespace glimora::app {

// Moves the caller's index onto the value, so the caller's own loop increment then steps past both
// words.
std::string optionValue(const Args& args, std::size_t& i) {
  if (i + 1 >= args.size()) throw UsageError(args[i] + " needs a value");
  return args[++i];
}

std::int64_t parseInteger(const std::string& text, const std::string& what, std::int64_t min,
                          std::int64_t max) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "12x" parses as 12 and is caught by
  // the end check; empty and overflowing text set ec.
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    throw UsageError(what + " must be a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not '" + text + "'");
  }
  return value;
}

bool wantsHelp(const Args& args, std::size_t from) {
  for (std::size_t i = from; i < args.size(); ++i) {
    if (isHelp(args[i])) return true;
  }
  return false;
}

int printHelp(const std::string& usage) {
  std::cout << usage << "\n";
  return EXIT_OK;
}

bool subcommandWithDataDir(const Args& args, const std::string& subcommand, const char* usage) {
  // Help comes first, so it prints even beside arguments rejected below; false tells the caller to
  // stop.
  if (wantsHelp(args)) return printHelp(usage), false;
  if (args.empty() || args[0] != subcommand) {
    throw UsageError("which subcommand? (" + subcommand + ")");
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--data-dir") {
      engine::setDataDir(optionValue(args, i));
    } else {
      throw UsageError("unknown argument " + args[i]);
    }
  }
  return true;
}

}  // namespace glimora::app
