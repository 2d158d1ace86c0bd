// A handle to a sound prepared by the sound manager: its settings, play and stop.
//
// Copies share one sound. A sound keeps playing to its end when every handle is gone; a sound
// that was prepared and never played goes when its last handle does. Setters return the handle
// so they chain, clamp like AudioSource's and throw std::invalid_argument for a value that is
// not a finite number. Every call on an empty handle throws std::logic_error. Main thread only.
#pragma once

#include <memory>

#include "platform/fx/AnimationCurve.h"
#include "platform/fx/AudioClip.h"
#include "platform/fx/AudioEmitter.h"

namespace glimora::fx {

struct PreparedSound;

class SoundHandle {
 public:
  SoundHandle() = default;

  bool valid() const { return static_cast<bool>(sound_); }
  explicit operator bool() const { return valid(); }

  // Starts the sound from its beginning at the current audio clock (again, if it sounds).
  void play();
  void stop();
  bool isPlaying() const;
  const std::shared_ptr<AudioClip>& clip() const;

  SoundHandle& setVolume(float volume);
  SoundHandle& setPitch(float pitch);
  SoundHandle& setLoop(bool loop);
  SoundHandle& setSpatialBlend(float blend);
  SoundHandle& setMinDistance(float distance);
  SoundHandle& setMaxDistance(float distance);
  SoundHandle& setSpread(float degrees);
  SoundHandle& setDopplerLevel(float level);
  SoundHandle& setRolloffMode(RolloffMode mode);
  // Custom roll-off with this curve (volume factor by distance in metres).
  SoundHandle& setCustomRolloff(AnimationCurve curve);

  // The settings the sound plays with.
  const AudioEmitter& settings() const;

  friend bool operator==(const SoundHandle& a, const SoundHandle& b) {
    return a.sound_ == b.sound_;
  }

 private:
  friend class SoundManager;
  explicit SoundHandle(std::shared_ptr<PreparedSound> sound) : sound_(std::move(sound)) {}
  PreparedSound& sound() const;

  std::shared_ptr<PreparedSound> sound_;
};

}  // namespace glimora::fx
