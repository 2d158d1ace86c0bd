#include "app/ArgParse.h"

#include <charconv>
#include <iostream>

#include "platform/engine/Paths.h"

namespace glimora::app {

std::string optionValue(const Args& args, std::size_t& i) {
  if (i + 1 >= args.size()) throw UsageError(args[i] + " needs a value");
  return args[++i];
}

std::int64_t parseInteger(const std::string& text, const std::string& what, std::int64_t min,
                          std::int64_t max) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    throw UsageError(what + " must be a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not '" + text + "'");
  }
  return value;
}

std::optional<int> subcommandWithDataDir(const Args& args, const std::string& command,
                                         const std::string& subcommand, const char* usage) {
  try {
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
  } catch (const UsageError& e) {
    std::cerr << "glimora " << command << ": " << e.what() << "\n" << usage << "\n";
    return 2;
  }
  return std::nullopt;
}

}  // namespace glimora::app
