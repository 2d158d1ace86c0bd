// WAV files: read (PCM 8/16/24/32-bit and 32-bit float), write whole (16-bit PCM) and write as
// a stream (16-bit PCM, the sizes in the header patched when the stream is closed).
//
// A file that cannot be read or written, or a malformed one, is an Error whose message names
// the file and what is wrong; a bad channel count or rate asked of a writer is a programming
// error (std::invalid_argument). Not thread-safe; one writer per file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "base/Status.h"

namespace glimora::fx {

struct WavData {
  int channels = 0;
  int sampleRate = 0;
  std::vector<float> samples;  // interleaved, in [-1, 1]
  std::int64_t frames() const { return channels ? std::int64_t(samples.size()) / channels : 0; }
};

Result<WavData> readWav(const std::filesystem::path& file);
// The same from bytes in memory; `name` is what the error messages call them.
Result<WavData> decodeWav(std::span<const unsigned char> bytes, const std::string& name);

// Writes `interleaved` (clamped to [-1, 1]) as 16-bit PCM; an error when the file cannot be
// written. Throws std::invalid_argument for a bad channel count or rate.
Status writeWav(const std::filesystem::path& file, std::span<const float> interleaved, int channels,
                int sampleRate);

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Starts a file (replacing one that exists); an error when it cannot be written. A writer
  // that is open is closed first (what that close reports is lost: close it first to know).
  Status open(const std::filesystem::path& file, int channels, int sampleRate);
  // Appends interleaved samples (clamped to [-1, 1]).
  void append(std::span<const float> interleaved);
  // Patches the header; the file is complete. Safe to call twice. An error when any write
  // since `open` failed (a full disk): the file is then incomplete. The destructor closes too
  // but cannot report, so a writer that matters is closed explicitly.
  Status close();

  bool isOpen() const { return out_.is_open(); }
  std::int64_t frames() const { return frames_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::ofstream out_;
  std::filesystem::path path_;
  int channels_ = 0;
  int sampleRate_ = 0;
  std::int64_t frames_ = 0;
  std::vector<std::int16_t> scratch_;
};

}  // namespace glimora::fx
