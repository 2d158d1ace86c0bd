// `glimora prefs dump [--data-dir DIR]`: prints the preferences store as JSON.
#include <iostream>

#include "app/ArgParse.h"
#include "app/Commands.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Prefs.h"

namespace glimora::app {

int prefsCommand(const Args& args) {
  constexpr const char* USAGE = "usage: glimora prefs dump [--data-dir DIR]";
  try {
    if (args.empty() || args[0] != "dump") throw UsageError("which subcommand? (dump)");
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--data-dir") {
        engine::setDataDir(optionValue(args, i));
      } else {
        throw UsageError("unknown argument " + args[i]);
      }
    }
  } catch (const UsageError& e) {
    std::cerr << "glimora prefs: " << e.what() << "\n" << USAGE << "\n";
    return 2;
  }
  std::cout << engine::Prefs::dump().dump(2) << "\n";
  return 0;
}

}  // namespace glimora::app
