// `glimora prefs dump [--data-dir DIR]`: prints the preferences store as JSON.
#include <exception>
#include <iostream>

#include "app/ArgParse.h"
#include "app/Commands.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Prefs.h"

namespace glimora::app {

const char* const PREFS_USAGE = "usage: glimora prefs dump [--data-dir DIR]";

int prefsCommand(const Args& args) {
  if (!subcommandWithDataDir(args, "dump", PREFS_USAGE)) return EXIT_OK;
  std::string text;
  try {
    // Stored texts are bytes: ones that are not UTF-8 print as U+FFFD rather than stop the dump.
    text = engine::Prefs::dump().dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception& e) {
    // The store cannot be opened or read: a damaged or foreign file.
    throw UsageError(e.what());
  }
  std::cout << text << "\n";
  return EXIT_OK;
}

}  // namespace glimora::app
