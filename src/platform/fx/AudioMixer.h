// The mixer: voices (clips playing from a given sample of the output) mixed into a stereo
// float stream at a fixed rate, with an audio clock counting the frames mixed.
//
// A voice starts at an exact output frame (a play at a time of the audio clock is
// sample-accurate, however the mixing is split into calls), plays its clip resampled by its
// pitch (and Doppler shift), loops or ends, and is heard through the listener: the emitter's
// volume, the listener's volume, and for positional sounds the distance roll-off and a left /
// right pan from the listener's orientation. Settings are read once per `mix` call.
//
// Pure: no scene, no device. The process-wide instance lives in AudioSystem (which feeds it the
// scene time); tests and the desktop host's audio device drive it directly. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/fx/AudioClip.h"
#include "platform/fx/AudioEmitter.h"

namespace glimora::fx {

struct ListenerState {
  engine::Vec3 position{0.0f};
  engine::Quat rotation = engine::identityQuat();
  engine::Vec3 velocity{0.0f};
  float volume = 1.0f;
};

class AudioMixer {
 public:
  using VoiceId = std::uint64_t;
  static constexpr int CHANNELS = 2;
  static constexpr float SPEED_OF_SOUND = 343.0f;  // metres per second, for Doppler shifts

  // REQUIRES: 8000 <= sampleRate <= 192000 (std::invalid_argument otherwise).
  explicit AudioMixer(int sampleRate = 48000);

  int sampleRate() const { return sampleRate_; }
  // Output frames mixed so far: the audio clock.
  std::int64_t clock() const { return clock_; }
  double dspTime() const { return static_cast<double>(clock_) / sampleRate_; }

  // Starts `clip` at output frame `startFrame` (a frame already mixed means the next one).
  // A one-shot never loops; other voices loop while their emitter says so.
  VoiceId start(std::shared_ptr<const AudioClip> clip, std::shared_ptr<AudioEmitter> emitter,
                std::int64_t startFrame, float volumeScale = 1.0f, bool oneShot = false);
  void stop(VoiceId id);
  void stopEmitter(const AudioEmitter* emitter);
  void stopAll();
  // Playing or waiting for its start frame.
  bool isActive(VoiceId id) const;
  // Seconds into its clip (0 before it starts); nullopt once it has ended.
  std::optional<double> clipTime(VoiceId id) const;
  std::size_t voiceCount() const { return voices_.size(); }

  void setListener(const ListenerState& listener) { listener_ = listener; }
  const ListenerState& listener() const { return listener_; }

  // Reads the position of every sounding emitter that follows an object (once per emitter),
  // deriving its velocity from the last read `seconds` ago.
  void refreshPositions(double seconds);

  // Mixes the next `frames` output frames into `out` (resized to frames * 2, interleaved
  // left/right) and advances the clock by `frames`.
  void mix(std::int64_t frames, std::vector<float>& out);

  // Back to frame 0 with no voices.
  void reset();

 private:
  struct Voice {
    VoiceId id;
    std::shared_ptr<const AudioClip> clip;
    std::shared_ptr<AudioEmitter> emitter;
    std::int64_t startFrame;
    double position = 0.0;  // clip frames
    float volumeScale = 1.0f;
    bool oneShot = false;
    bool done = false;
  };

  void mixVoice(Voice& v, std::int64_t frames, float* out);

  int sampleRate_;
  std::int64_t clock_ = 0;
  VoiceId nextId_ = 1;
  std::vector<Voice> voices_;
  ListenerState listener_;
};

}  // namespace glimora::fx
