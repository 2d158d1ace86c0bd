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
  std::cout << engine::Prefs::dump().dump(2) << "\n";
  return 0;
}

}  // namespace glimora::app
