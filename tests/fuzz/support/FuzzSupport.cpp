/*
 * Gives the fuzz targets a scratch folder for each process, text splitting, file writing, and a
 * failure exit that aborts, so a broken property ends the run like a crash.
 */
#include "support/FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/engine/Log.h"
#include "platform/engine/Paths.h"

namespace glimora::fuzz {

const std::filesystem::path& scratchDir() {
  // Set up on the first call only, so a target must call this before running code that uses the
  // data folder.
  static const std::filesystem::path dir = [] {
    auto d =
        std::filesystem::temp_directory_path() / ("glimora-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    engine::setDataDir(d);
    engine::Log::setEchoToStderr(false);  // a fuzzer's own output is what matters
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratchDir(), ec);
    });
    return d;
  }();
  return dir;
}

std::vector<std::string> split(std::string_view input, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = input.find(separator, start);
    // The last part runs to the end of the input, so "a," cut at commas gives "a" and "", and
    // empty input gives one empty part.
    parts.emplace_back(input.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

void writeFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("cannot write " + file.string());
}

void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz property failed: %s\n", what.c_str());
  std::abort();
}

}  // namespace glimora::fuzz
