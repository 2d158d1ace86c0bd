/*
 * Turns play, stop and setting calls on a component into voices of the shared mixer. Each source
 * owns one emitter that its voices share, so a setter only writes a clamped value there and
 * sounding voices pick it up. The play calls, one-shots aside, meet in start(), which replaces the
 * main voice and keeps its id in voice_. One-shots go straight to the mixer and their ids are
 * dropped, so only the emitter pointer can reach them later.
 */
#include "platform/fx/AudioSource.h"

#include <limits>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/AudioSettings.h"
#include "platform/fx/AudioSystem.h"
#include "platform/fx/FxWorld.h"

namespace glimora::fx {
namespace {
constexpr float FAR = std::numeric_limits<float>::max();
}

// Made here rather than in onCreated() because the setters and getters dereference the emitter
// without a check.
AudioSource::AudioSource() : emitter_(std::make_shared<AudioEmitter>()) {}

void AudioSource::onCreated() {
  // The effects systems advance the audio clock; make sure this scene has them.
  FxWorld::of(scene());
  emitter_->follow = object().handle();
  emitter_->position = transform().position();
  emitter_->traceSource = object().path();
}

void AudioSource::onEnabled() {
  // Testing the clip first keeps a source without one from logging a line at each enabling, as
  // start() would.
  if (playOnAwake_ && clip_) play();
}

void AudioSource::onDisabled() {
  if (goingAway()) {
    // A bang's tail outlives the cracker that made it: what already sounds plays out.
    if (AudioSystem::mixer().releaseEmitter(emitter_.get()) > 0) {
      AudioSystem::trace("stop", object().path(), clip_ ? clip_->name() : "",
                         AudioSystem::dspTime());
    }
    // Forgetting the id makes isPlaying() false at once, even while a released tail is still
    // heard.
    voice_ = 0;
    return;
  }
  stop();
}

void AudioSource::onDestroyed() {
  AudioSystem::mixer().releaseEmitter(emitter_.get());
}

// Separates destruction from plain disabling, which onDisabled() must treat differently. The
// request may sit on an ancestor only, so the walk climbs from the source's own object to the
// root.
bool AudioSource::goingAway() const {
  if (destroyRequested()) return true;
  for (const engine::Transform* t = &transform(); t; t = t->parent()) {
    if (t->object().destroyRequested()) return true;
  }
  return false;
}

bool AudioSource::sounding() const {
  return AudioSystem::mixer().isActive(voice_);
}

void AudioSource::start(std::int64_t frame, bool scheduled) {
  if (!clip_) {
    engine::Log::line("AudioSource on '" + object().path() + "' has no clip to play");
    return;
  }
  if (!isActiveAndEnabled()) {
    engine::Log::line("AudioSource on '" + object().path() +
                      "' cannot play: it is not enabled on an active object");
    return;
  }
  AudioMixer& mixer = AudioSystem::mixer();
  // Cuts only the main voice; overlapping one-shots play on. Before a first play voice_ is 0,
  // which matches nothing because ids begin at 1.
  mixer.stop(voice_);
  emitter_->traceSource = object().path();
  if (!emitter_->follow) emitter_->follow = object().handle();
  emitter_->position = transform().position();
  // A late start moves up to the clock, and the trace then reports the real start: frame 48000
  // asked for at clock 48480 is traced at 1.01 s.
  frame = std::max(frame, mixer.clock());
  voice_ = mixer.start(clip_, emitter_, frame);
  AudioSystem::trace(scheduled ? "schedule" : "play", emitter_->traceSource, clip_->name(),
                     static_cast<double>(frame) / AudioSystem::OUTPUT_RATE);
}

void AudioSource::play() {
  start(AudioSystem::clockFrames(), false);
}

void AudioSource::playScheduled(double dspTime) {
  if (!std::isfinite(dspTime)) {
    throw std::invalid_argument("playScheduled: the time must be a finite number");
  }
  start(AudioSystem::frameAt(dspTime), true);
}

void AudioSource::playDelayed(double seconds) {
  if (!std::isfinite(seconds)) {
    throw std::invalid_argument("playDelayed: the delay must be a finite number");
  }
  // A negative delay counts as zero, and even a zero delay is traced as "schedule".
  playScheduled(AudioSystem::dspTime() + std::max(seconds, 0.0));
}

void AudioSource::playOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
  if (!clip) {
    engine::Log::line("AudioSource on '" + object().path() + "': playOneShot without a clip");
    return;
  }
  if (!isActiveAndEnabled()) return;
  AudioMixer& mixer = AudioSystem::mixer();
  emitter_->position = transform().position();
  mixer.start(clip, emitter_, mixer.clock(),
              checkedSetting("one-shot volume", volumeScale, 0.0f, FAR), true);
  AudioSystem::trace("play", object().path(), clip->name(), AudioSystem::dspTime(), true);
}

void AudioSource::stop() {
  AudioMixer& mixer = AudioSystem::mixer();
  // Both readings must precede stopEmitter(): the id covers the main voice, the count reveals
  // one-shots.
  const bool any = mixer.isActive(voice_);
  const std::size_t before = mixer.voiceCount();
  mixer.stopEmitter(emitter_.get());
  voice_ = 0;
  if (any || mixer.voiceCount() != before) {
    AudioSystem::trace("stop", object().path(), clip_ ? clip_->name() : "", AudioSystem::dspTime());
  }
}

bool AudioSource::isPlaying() const {
  return sounding();
}

double AudioSource::time() const {
  return AudioSystem::mixer().clipTime(voice_).value_or(0.0);
}

void AudioSource::setVolume(float volume) {
  emitter_->volume = checkedSetting("volume", volume, 0.0f, 1.0f);
}

void AudioSource::setPitch(float pitch) {
  emitter_->pitch = checkedSetting("pitch", pitch, 0.0f, 3.0f);
}

void AudioSource::setSpatialBlend(float blend) {
  emitter_->spatialBlend = checkedSetting("spatial blend", blend, 0.0f, 1.0f);
}

void AudioSource::setMinDistance(float distance) {
  emitter_->minDistance = checkedSetting("minimum distance", distance, 0.0f, FAR);
  // Raising the minimum pushes the maximum up: with 1 to 5, a minimum of 10 gives 10 to 10.
  emitter_->maxDistance = std::max(emitter_->maxDistance, emitter_->minDistance);
}

void AudioSource::setMaxDistance(float distance) {
  // The maximum stops at the current minimum, so to go from 10 to 50 down to 1 to 5, set the
  // minimum first.
  emitter_->maxDistance = checkedSetting("maximum distance", distance, emitter_->minDistance, FAR);
}

void AudioSource::setCustomRolloffCurve(AnimationCurve curve) {
  // Replaces the curve object, so a pointer obtained earlier from customRolloffCurve() must be
  // fetched again.
  emitter_->customRolloff = std::make_shared<const AnimationCurve>(std::move(curve));
}

void AudioSource::setDopplerLevel(float level) {
  emitter_->dopplerLevel = checkedSetting("Doppler level", level, 0.0f, 5.0f);
}

void AudioSource::setSpread(float degrees) {
  emitter_->spread = checkedSetting("spread", degrees, 0.0f, 360.0f);
}

}  // namespace glimora::fx
