// `glimora analytics report [--data-dir DIR]`: how often each event was recorded, from the
// analytics event file of a data folder.
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>

#include "app/ArgParse.h"
#include "app/Commands.h"
#include "platform/cloud/Analytics.h"
#include "platform/engine/Paths.h"

namespace glimora::app {

int analyticsCommand(const Args& args) {
  if (auto exit = subcommandWithDataDir(args, "analytics", "report",
                                        "usage: glimora analytics report [--data-dir DIR]")) {
    return *exit;
  }

  const auto path = cloud::Analytics::eventFile(engine::dataDir());
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "glimora analytics: no events recorded (" << path.string() << " does not exist)\n";
    return 0;
  }
  std::map<std::string, std::int64_t> counts;
  std::string line;
  std::size_t number = 0;
  std::size_t bad = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    auto event = nlohmann::json::parse(line, nullptr, false);
    if (!event.is_object() || !event.contains("name") || !event["name"].is_string()) {
      // A final line without its newline is an event cut off by a crash, not a damaged file.
      if (in.eof()) {
        std::cerr << "glimora analytics: " << path.string() << " line " << number
                  << ": incomplete last event skipped\n";
        continue;
      }
      std::cerr << "glimora analytics: " << path.string() << " line " << number
                << ": not an analytics event\n";
      ++bad;
      continue;
    }
    ++counts[event["name"].get<std::string>()];
  }
  std::size_t width = 0;
  for (auto& [name, count] : counts)
    width = std::max(width, name.size());
  for (auto& [name, count] : counts)
    std::cout << name << std::string(width - name.size() + 2, ' ') << count << "\n";
  return bad == 0 ? 0 : 2;
}

}  // namespace glimora::app
