/*
 * Validates sample data once, on construction, so that readers can index it by frame and channel
 * without further checks on its shape. fromWav loads a file, reduces it to at most two channels
 * and passes the result through the same constructor.
 */
#include "platform/fx/AudioClip.h"

#include <cmath>
#include <stdexcept>

#include "platform/fx/WavFile.h"

namespace glimora::fx {

AudioClip::AudioClip(std::string name, int channels, int frequency, std::vector<float> interleaved)
    : name_(std::move(name)),
      channels_(channels),
      frequency_(frequency),
      data_(std::move(interleaved)) {
  auto fail = [this](const std::string& why) {
    throw std::invalid_argument("audio clip '" + name_ + "': " + why);
  };
  // This test must come before the remainder below, which would divide by zero for 0 channels.
  // Messages use name_ because the parameter has been moved from.
  if (channels_ != 1 && channels_ != 2) fail("1 or 2 channels, not " + std::to_string(channels_));
  if (frequency_ < 1 || frequency_ > 384000) {
    fail("the sample rate must be 1 to 384000 Hz, not " + std::to_string(frequency_));
  }
  if (data_.size() % channels_ != 0) fail("the sample count is not a multiple of the channels");
  for (std::size_t i = 0; i < data_.size(); ++i) {
    if (!std::isfinite(data_[i])) fail("sample " + std::to_string(i) + " is not finite");
  }
  // Counts frames, not single values: 88200 stereo values are 44100 frames, one second at 44100
  // Hz.
  frames_ = static_cast<std::int64_t>(data_.size()) / channels_;
}

Result<std::shared_ptr<AudioClip>> AudioClip::fromWav(const std::filesystem::path& file,
                                                      std::string name) {
  auto read = readWav(file);
  if (!read) return read.error();
  WavData& wav = *read;
  if (wav.channels > 2) {
    // Keep the front pair; the mixer is stereo.
    std::vector<float> stereo;
    stereo.reserve(static_cast<std::size_t>(wav.frames()) * 2);
    for (std::int64_t f = 0; f < wav.frames(); ++f) {
      // For 6 channels, frame 1 takes values 6 and 7 and skips 8 to 11.
      stereo.push_back(wav.samples[f * wav.channels]);
      stereo.push_back(wav.samples[f * wav.channels + 1]);
    }
    return {std::make_shared<AudioClip>(std::move(name), 2, wav.sampleRate, std::move(stereo))};
  }
  return {std::make_shared<AudioClip>(std::move(name), wav.channels, wav.sampleRate,
                                      std::move(wav.samples))};
}

}  // namespace glimora::fx
