// Sound sources: play a clip at the object's position, at once, at a time of the audio clock
// (sample-accurate) or as overlapping one-shots.
//
//  - play(): starts the clip from its beginning at the current audio clock (a source already
//    sounding starts again).
//  - playScheduled(t): starts it at audio-clock time t (AudioSystem::dspTime() based), at
//    exactly that output frame; a time already past starts at once. isPlaying() is true from
//    the call on.
//  - playOneShot(clip, scale): an extra overlapping voice that neither loops nor counts for
//    isPlaying(); stop() ends it too.
//  - stop(): ends every voice of the source.
// Settings (volume, pitch, loop, spatial blend, distances, roll-off, Doppler, spread, mute)
// take effect on sounding voices from the next mixed frame. Setters clamp to the valid range
// (volume 0..1, pitch 0..3, spatial blend 0..1, Doppler 0..5, spread 0..360, distances >= 0
// with max >= min) and throw std::invalid_argument for a value that is not a finite number.
//
// Lifecycle: with play-on-awake (the default) the clip plays whenever the source becomes
// enabled on an active object; disabling it (or deactivating the object) stops it. Destroying
// it (or its object) lets the clips it has already started and that do not loop play out to
// their end, where it last was, and ends the rest (loops, scheduled starts still to come), so
// a bang is not cut short when the cracker that made it is removed. Main thread only.
#pragma once

#include <memory>

#include "platform/engine/Component.h"
#include "platform/fx/AudioClip.h"
#include "platform/fx/AudioEmitter.h"
#include "platform/fx/AudioMixer.h"

namespace glimora::fx {

class AudioSource : public engine::Component {
 public:
  AudioSource();

  const std::shared_ptr<AudioClip>& clip() const { return clip_; }
  // Changing the clip does not change what is sounding until the next play.
  void setClip(std::shared_ptr<AudioClip> clip) { clip_ = std::move(clip); }

  void play();
  void playScheduled(double dspTime);
  void playDelayed(double seconds);
  void playOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1.0f);
  void stop();
  bool isPlaying() const;
  // Seconds into the clip of the main voice (0 when not playing).
  double time() const;

  float volume() const { return emitter_->volume; }
  void setVolume(float volume);
  float pitch() const { return emitter_->pitch; }
  void setPitch(float pitch);
  bool loop() const { return emitter_->loop; }
  void setLoop(bool loop) { emitter_->loop = loop; }
  bool mute() const { return emitter_->mute; }
  void setMute(bool mute) { emitter_->mute = mute; }
  bool playOnAwake() const { return playOnAwake_; }
  void setPlayOnAwake(bool on) { playOnAwake_ = on; }
  float spatialBlend() const { return emitter_->spatialBlend; }
  void setSpatialBlend(float blend);
  float minDistance() const { return emitter_->minDistance; }
  void setMinDistance(float distance);
  float maxDistance() const { return emitter_->maxDistance; }
  void setMaxDistance(float distance);
  RolloffMode rolloffMode() const { return emitter_->rolloffMode; }
  void setRolloffMode(RolloffMode mode) { emitter_->rolloffMode = mode; }
  // The curve of RolloffMode::Custom: volume factor by distance in metres.
  const AnimationCurve* customRolloffCurve() const { return emitter_->customRolloff.get(); }
  void setCustomRolloffCurve(AnimationCurve curve);
  float dopplerLevel() const { return emitter_->dopplerLevel; }
  void setDopplerLevel(float level);
  float spread() const { return emitter_->spread; }
  void setSpread(float degrees);

  // The settings voices read (shared with them).
  const AudioEmitter& emitter() const { return *emitter_; }

 protected:
  void onCreated() override;
  void onEnabled() override;
  void onDisabled() override;
  void onDestroyed() override;

 private:
  void start(std::int64_t frame, bool scheduled);
  bool sounding() const;
  bool goingAway() const;

  std::shared_ptr<AudioEmitter> emitter_;
  std::shared_ptr<AudioClip> clip_;
  AudioMixer::VoiceId voice_ = 0;
  bool playOnAwake_ = true;
};

}  // namespace glimora::fx
