// `glimora`, the program users run. The operator tools (db, prefs, analytics, geo) run here;
// the game and every other command are handed to `glimora-game` beside this file, which gets
// the same arguments, standard streams and exit code (the process is replaced, not forked).
//
// Why two programs: the game links the media, window and sound libraries, which bring about
// 170 shared libraries that the dynamic loader maps, relocates and initialises before `main`
// and tears down at exit, some 50 ms a run. The tools need none of them, and a script that
// runs `glimora db ...` once per value pays that every time. This program is linked only
// against what the tools use.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/Output.h"

namespace {

using glimora::app::Args;

struct Tool {
  const char* name;
  int (*run)(const Args&);
  const char* usage;
  bool usageAfterErrors;
};

const Tool TOOLS[] = {
    {"prefs", glimora::app::prefsCommand, glimora::app::PREFS_USAGE, true},
    {"analytics", glimora::app::analyticsCommand, glimora::app::ANALYTICS_USAGE, true},
    {"db", glimora::app::dbCommand, glimora::app::DB_USAGE, false},
    {"geo", glimora::app::geoCommand, glimora::app::GEO_USAGE, true},
};

// Replaces this process with glimora-game from the folder of this program; returns only when
// that cannot be done.
int handOver(char** argv) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::cerr << "glimora: cannot find where this program is: " << ec.message() << "\n";
    return glimora::app::EXIT_FAILED;
  }
  std::string game = (self.parent_path() / "glimora-game").string();
  argv[0] = game.data();
  ::execv(game.c_str(), argv);
  std::cerr << "glimora: cannot start " << game << ": " << std::strerror(errno) << "\n";
  return glimora::app::EXIT_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace glimora::app;
  if (argc < 2) return handOver(argv);
  const Tool* tool = nullptr;
  for (const Tool& t : TOOLS) {
    if (std::strcmp(argv[1], t.name) == 0) tool = &t;
  }
  if (!tool) return handOver(argv);
  // As in glimora-game: what the tools write is for the owner only (folders 0700, files 0600).
  ::umask(077);
  Args rest(argv + 2, argv + argc);
  if (!rest.empty() && isHelp(rest[0])) return checkedExit(tool->name, printHelp(tool->usage));
  int code = runCommand(tool->name, tool->run, tool->usage, tool->usageAfterErrors, rest);
  // The tool has closed its files and its output has been checked. The process ends here, without
  // the destructors of what it still holds in memory (a database's tree can be millions of
  // nodes): the system takes the memory back whole.
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(code);
}
