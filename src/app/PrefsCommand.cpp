// `glimora prefs dump [--data-dir DIR]`: prints the preferences store as JSON.
#include <exception>
#include <iostream>

#include "app/ArgParse.h"
#include "app/Commands.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Prefs.h"

namespace glimora::app {

int prefsCommand(const Args& args) {
  if (auto exit = subcommandWithDataDir(args, "prefs", "dump",
                                        "usage: glimora prefs dump [--data-dir DIR]")) {
    return *exit;
  }
  std::string text;
  try {
    // Stored texts are bytes: ones that are not UTF-8 print as U+FFFD rather than stop the dump.
    text = engine::Prefs::dump().dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception& e) {
    std::cerr << "glimora prefs: " << e.what() << "\n";
    return 2;
  }
  std::cout << text << "\n";
  return 0;
}

}  // namespace glimora::app
