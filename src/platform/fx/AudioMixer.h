// The mixer: voices (clips playing from a given sample of the output) mixed into a stereo
// float stream at a fixed rate, with an audio clock counting the frames mixed.
//
// A voice starts at an exact output frame (a play at a time of the audio clock is
// sample-accurate, however the mixing is split into calls), plays its clip resampled by its
// pitch (and Doppler shift), loops or ends, and is heard through the listener: the emitter's
// volume, the listener's volume, and for positional sounds the distance roll-off and a left /
// right pan from the listener's orientation. Settings are read once per `mix` call.
//
// The master bus ends in a peak limiter, so that however many bangs pile up the mix never
// clips: below LIMIT_THRESHOLD (-2.5 dBFS) the mix passes untouched; a louder peak pulls the
// gain down within a fraction of a millisecond, holds it for 30 ms and lets it back up over
// about 150 ms, and the little that overshoots while the gain falls is rounded off softly
// below LIMIT_CEILING (-1 dBFS). Loud stays loud: a burst that peaks at full scale comes out
// at -2.5 dBFS or a hair above. The speakers, the recording and every tap get the same
// limited mix. There is no look-ahead, so a voice's start frame stays exact.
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
  static constexpr float LIMIT_THRESHOLD = 0.75f;  // -2.5 dBFS
  static constexpr float LIMIT_CEILING = 0.891f;   // -1 dBFS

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
  // The emitter's source is going away: what it has already started and does not loop plays
  // on to its end where it was last heard; the rest stops. Returns how many voices stopped.
  std::size_t releaseEmitter(const AudioEmitter* emitter);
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

  // Back to frame 0 with no voices (and the limiter at rest).
  void reset();

  // The limiter's present gain (1: not limiting).
  float limiterGain() const { return static_cast<float>(limitGain_); }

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
  void limit(float* out, std::int64_t frames);

  int sampleRate_;
  std::int64_t clock_ = 0;
  VoiceId nextId_ = 1;
  std::vector<Voice> voices_;
  ListenerState listener_;
  double limitGain_ = 1.0;      // double: the last steps of a release are below a float's step
  std::int64_t limitHold_ = 0;  // frames before the gain may rise again
};

}  // namespace glimora::fx
