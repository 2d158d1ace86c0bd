// `glimora prefs dump [--data-dir DIR]`: prints the preferences store as JSON.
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
  const nlohmann::json table = engine::Prefs::dump();
  std::string text;
  try {
    text = table.dump(2);
  } catch (const nlohmann::json::type_error&) {
    // Text that is not UTF-8 cannot be printed as JSON; name the entry rather than guess.
    for (auto& [key, value] : table.items()) {
      try {
        (void)nlohmann::json{{key, value}}.dump();
      } catch (const nlohmann::json::type_error&) {
        std::cerr << "glimora prefs: " << engine::dataDir().string()
                  << ": an entry holds text that is not valid UTF-8 (key "
                  << nlohmann::json(key).dump(-1, ' ', false,
                                              nlohmann::json::error_handler_t::replace)
                  << ")\n";
        return 2;
      }
    }
    std::cerr << "glimora prefs: the store cannot be printed as JSON\n";
    return 2;
  }
  std::cout << text << "\n";
  return 0;
}

}  // namespace glimora::app
