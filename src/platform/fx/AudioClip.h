// Sound clips: sample data in memory (32-bit float, interleaved by channel), with a sample rate.
//
// `samples()` is the number of sample frames (per channel), so the clip lasts
// samples() / frequency() seconds. Clips are immutable once made and shared by the sources that
// play them (std::shared_ptr<AudioClip>); they are registered in engine::Resources by path.
// Thread-safe to read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/Status.h"

namespace glimora::fx {

class AudioClip {
 public:
  // REQUIRES: 1 or 2 channels, a rate from 1 to 384000 Hz, interleaved.size() a multiple of the
  // channel count, every sample finite. Throws std::invalid_argument naming the clip and the
  // fault otherwise.
  AudioClip(std::string name, int channels, int frequency, std::vector<float> interleaved);

  // Reads a WAV file (see WavFile.h); an error naming the file and the fault.
  static Result<std::shared_ptr<AudioClip>> fromWav(const std::filesystem::path& file,
                                                    std::string name);

  const std::string& name() const { return name_; }
  int channels() const { return channels_; }
  int frequency() const { return frequency_; }
  std::int64_t samples() const { return frames_; }
  double length() const { return static_cast<double>(frames_) / frequency_; }
  std::span<const float> data() const { return data_; }
  // Sample `frame` of `channel` (0 beyond the end).
  float sample(std::int64_t frame, int channel) const {
    return frame >= 0 && frame < frames_ ? data_[frame * channels_ + channel] : 0.0f;
  }

 private:
  std::string name_;
  int channels_;
  int frequency_;
  std::int64_t frames_;
  std::vector<float> data_;
};

}  // namespace glimora::fx
