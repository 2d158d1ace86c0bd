// What the fuzz targets share: a private scratch folder and byte-to-text helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace glimora::fuzz {

// A folder of this process's own, made once and emptied at exit; also the data folder.
const std::filesystem::path& scratchDir();

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at every `separator`.
std::vector<std::string> split(std::string_view input, char separator);

// Writes `bytes` to `file`, replacing it.
void writeFile(const std::filesystem::path& file, std::string_view bytes);

// Stops the run with a message: a property the target checks did not hold.
[[noreturn]] void fail(const std::string& what);

}  // namespace glimora::fuzz
