// `glimora analytics report [--data-dir DIR]`: how often each event was recorded, from the
// analytics event file of a data folder.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>

#include "app/ArgParse.h"
#include "app/Commands.h"
#include "platform/cloud/Analytics.h"
#include "platform/engine/Paths.h"

namespace glimora::app {

const char* const ANALYTICS_USAGE = "usage: glimora analytics report [--data-dir DIR]";

int analyticsCommand(const Args& args) {
  if (!subcommandWithDataDir(args, "report", ANALYTICS_USAGE)) return EXIT_OK;

  const auto path = cloud::Analytics::eventFile(engine::dataDir());
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    throw UsageError(path.string() + " is a folder, not an event file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (!std::filesystem::exists(path, ec)) {
      std::cerr << "glimora analytics: no events recorded (" << path.string()
                << " does not exist)\n";
      return EXIT_OK;
    }
    throw UsageError("cannot read " + path.string());
  }
  std::map<std::string, std::int64_t> counts;
  std::string line;
  std::size_t number = 0;
  std::size_t bad = 0;
  std::size_t torn = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    // A NUL byte is no part of JSON text (the parser would stop at it and ignore the rest).
    auto event = line.find('\0') == std::string::npos
                     ? nlohmann::json::parse(line, nullptr, false)
                     : nlohmann::json(nlohmann::json::value_t::discarded);
    if (event.is_discarded()) {
      // Text that is not JSON at all is an event cut off by a crash (the writer starts a new
      // line after one); the events around it still count.
      if (in.eof()) {
        std::cerr << "glimora analytics: " << path.string() << " line " << number
                  << ": incomplete last event skipped\n";
      } else {
        ++torn;
      }
      continue;
    }
    if (!event.is_object() || !event.contains("name") || !event["name"].is_string()) {
      std::cerr << "glimora analytics: " << path.string() << " line " << number
                << ": not an analytics event\n";
      ++bad;
      continue;
    }
    ++counts[event["name"].get<std::string>()];
  }
  if (in.bad()) {
    throw UsageError("cannot read " + path.string() + " past line " + std::to_string(number));
  }
  if (torn > 0) {
    std::cerr << "glimora analytics: " << path.string() << ": " << torn
              << (torn == 1 ? " event" : " events") << " cut off by a crash skipped\n";
  }
  std::size_t width = 0;
  for (auto& [name, count] : counts)
    width = std::max(width, name.size());
  for (auto& [name, count] : counts)
    std::cout << name << std::string(width - name.size() + 2, ' ') << count << "\n";
  // Lines that are no events make the file a bad input, though the good ones were counted.
  return bad == 0 ? EXIT_OK : EXIT_BAD_USAGE;
}

}  // namespace glimora::app
