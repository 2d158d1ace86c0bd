// Reading MP4 files back with ffprobe and ffmpeg, as any player would.
#pragma once

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace glimora::testing {

inline std::string runCommand(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
      out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

inline std::string quoted(const std::filesystem::path& path) {
  std::string q = "'";
  for (char c : path.string())
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// ffprobe's description of the streams and container ("streams", "format"); null when it
// cannot read the file.
inline nlohmann::json probe(const std::filesystem::path& file) {
  std::string out = runCommand(
      "ffprobe -v error -count_frames -show_streams -show_format "
      "-of json " +
      quoted(file) + " 2>/dev/null");
  auto j = nlohmann::json::parse(out, nullptr, false);
  if (j.is_discarded() || !j.contains("streams")) return nullptr;
  return j;
}

inline nlohmann::json streamOf(const nlohmann::json& probed, const std::string& type) {
  for (auto& s : probed["streams"])
    if (s.value("codec_type", "") == type) return s;
  return nullptr;
}

// One decoded video frame at `seconds`, as RGB rows top to bottom.
inline std::vector<std::uint8_t> decodeFrame(const std::filesystem::path& file, double seconds) {
  std::string out =
      runCommand("ffmpeg -v error -ss " + std::to_string(seconds) + " -i " + quoted(file) +
                 " -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
  return {out.begin(), out.end()};
}

// The decoded sound as interleaved 32-bit floats.
inline std::vector<float> decodeSound(const std::filesystem::path& file) {
  std::string out = runCommand("ffmpeg -v error -i " + quoted(file) +
                               " -vn -f f32le -acodec pcm_f32le - 2>/dev/null");
  std::vector<float> samples(out.size() / sizeof(float));
  std::memcpy(samples.data(), out.data(), samples.size() * sizeof(float));
  return samples;
}

}  // namespace glimora::testing
