/*
 * Keeps the sounds behind SoundHandle and connects them to the audio mixer. prepareSound either
 * finds a live sound with the same clip or builds a new one and records it weakly, so that the
 * handles alone own it. SoundHandle::play starts a mixer voice and adds the sound to a second,
 * owning list, which lets it outlive its handles. Entries leave both lists only when a
 * SoundManager call prunes or clears them, not at the moment a sound ends.
 */
#include "platform/fx/SoundManager.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/engine/Statics.h"
#include "platform/fx/AudioSettings.h"
#include "platform/fx/AudioSystem.h"
#include "platform/fx/FxWorld.h"

namespace glimora::fx {

struct PreparedSound {
  std::shared_ptr<AudioClip> clip;
  std::shared_ptr<AudioEmitter> emitter = std::make_shared<AudioEmitter>();
  AudioMixer::VoiceId voice = 0;
  // The audio session the voice was started in. A voice id means something only within its
  // session, so playing() compares this first and an id from an earlier session is not taken for a
  // current voice.
  std::uint64_t session = 0;

  bool playing() const {
    return session == AudioSystem::session() && AudioSystem::mixer().isActive(voice);
  }
};

namespace {

constexpr float FAR = std::numeric_limits<float>::max();

struct SoundRegistry {
  bool ignoreDuplicates = true;
  std::vector<std::weak_ptr<PreparedSound>> prepared;   // held by handles
  std::vector<std::shared_ptr<PreparedSound>> playing;  // kept until they end

  // Called from prepareSound, liveSounds and stopAll. Until one of them runs, a finished sound
  // stays owned by `playing`.
  void prune() {
    std::erase_if(prepared, [](auto& w) { return w.expired(); });
    std::erase_if(playing, [](auto& s) { return !s->playing(); });
  }
};

SoundRegistry& registry() {
  static SoundRegistry r;
  return r;
}

engine::StaticsReset resetSounds{"fx::SoundManager", [] { SoundManager::reset(); }};

}  // namespace

// ---------------------------------------------------------------------------------------------

SoundHandle SoundManager::prepareSound(std::shared_ptr<AudioClip> clip, float volume, bool loop,
                                       engine::SceneObject* sourcePosition) {
  if (!clip) throw std::invalid_argument("prepareSound: no clip given");
  SoundRegistry& r = registry();
  // Pruning first means a sound that has ended, and that no handle holds, cannot be returned as a
  // duplicate.
  r.prune();
  if (r.ignoreDuplicates) {
    // Clips are matched by pointer, so two clips with equal samples count as different. Playing
    // sounds are searched first and win over a prepared one with the same clip.
    for (auto& s : r.playing) {
      if (s->clip == clip) return SoundHandle(s);
    }
    for (auto& w : r.prepared) {
      if (auto s = w.lock(); s && s->clip == clip) return SoundHandle(s);
    }
  }
  // The audio clock must run in this scene for the sound to be heard.
  if (auto* scene = engine::Scene::current()) FxWorld::of(*scene);
  auto sound = std::make_shared<PreparedSound>();
  sound->clip = std::move(clip);
  AudioEmitter& e = *sound->emitter;
  // A non-finite volume throws here, before the sound is recorded, so nothing is left behind.
  e.volume = checkedSetting("volume", volume, 0.0f, 1.0f);
  e.loop = loop;
  e.spatialBlend = 1.0f;
  if (sourcePosition) {
    e.follow = sourcePosition->handle();
    // Stored even though the object is followed, so the sound has a position if the object goes
    // before play().
    e.position = sourcePosition->transform().position();
    e.traceSource = sourcePosition->path();
  } else {
    e.traceSource = "SoundManager";
  }
  r.prepared.push_back(sound);
  return SoundHandle(sound);
}

bool SoundManager::ignoreDuplicateSounds() {
  return registry().ignoreDuplicates;
}

void SoundManager::setIgnoreDuplicateSounds(bool ignore) {
  registry().ignoreDuplicates = ignore;
}

// A sound being played through a live handle is in both lists, so the second loop counts only
// those that are silent. With one sound playing and two merely prepared the result is 3.
std::size_t SoundManager::liveSounds() {
  SoundRegistry& r = registry();
  r.prune();
  std::size_t n = r.playing.size();
  for (auto& w : r.prepared) {
    auto s = w.lock();
    if (s && !s->playing()) ++n;
  }
  return n;
}

void SoundManager::stopAll() {
  SoundRegistry& r = registry();
  for (auto& s : r.playing)
    AudioSystem::mixer().stop(s->voice);
  r.prune();
}

// Voices are stopped before the lists are cleared, since `playing` is what leads to them. Handles
// that still exist keep their sounds and can play them again, which puts them back in `playing`.
void SoundManager::reset() {
  SoundRegistry& r = registry();
  stopAll();
  r.prepared.clear();
  r.playing.clear();
  r.ignoreDuplicates = true;
}

// ---------------------------------------------------------------------------------------------

PreparedSound& SoundHandle::sound() const {
  if (!sound_) throw std::logic_error("SoundHandle: no prepared sound (an empty handle)");
  return *sound_;
}

void SoundHandle::play() {
  PreparedSound& s = sound();
  AudioMixer& mixer = AudioSystem::mixer();
  // Only one voice id is kept, so the old voice must stop before the id is overwritten; otherwise
  // it would sound on with no handle able to stop it.
  if (s.playing()) mixer.stop(s.voice);
  // The object may have moved since the sound was prepared. If it is gone, the last stored
  // position stays.
  if (engine::SceneObject* obj = s.emitter->follow.get()) {
    s.emitter->position = obj->transform().position();
  }
  s.voice = mixer.start(s.clip, s.emitter, mixer.clock());
  s.session = AudioSystem::session();
  auto& playing = registry().playing;
  // A restarted sound may still be listed, and must not be listed twice or liveSounds would count
  // it double.
  if (std::find(playing.begin(), playing.end(), sound_) == playing.end()) playing.push_back(sound_);
  AudioSystem::trace("play", s.emitter->traceSource, s.clip->name(), AudioSystem::dspTime());
}

// Stopping a silent sound does nothing and leaves no trace entry. The sound stays in `playing`
// until the next prune.
void SoundHandle::stop() {
  PreparedSound& s = sound();
  if (!s.playing()) return;
  AudioSystem::mixer().stop(s.voice);
  AudioSystem::trace("stop", s.emitter->traceSource, s.clip->name(), AudioSystem::dspTime());
}

bool SoundHandle::isPlaying() const {
  return sound().playing();
}

const std::shared_ptr<AudioClip>& SoundHandle::clip() const {
  return sound().clip;
}

const AudioEmitter& SoundHandle::settings() const {
  return *sound().emitter;
}

SoundHandle& SoundHandle::setVolume(float volume) {
  sound().emitter->volume = checkedSetting("volume", volume, 0.0f, 1.0f);
  return *this;
}

SoundHandle& SoundHandle::setPitch(float pitch) {
  sound().emitter->pitch = checkedSetting("pitch", pitch, 0.0f, 3.0f);
  return *this;
}

SoundHandle& SoundHandle::setLoop(bool loop) {
  sound().emitter->loop = loop;
  return *this;
}

SoundHandle& SoundHandle::setSpatialBlend(float blend) {
  sound().emitter->spatialBlend = checkedSetting("spatial blend", blend, 0.0f, 1.0f);
  return *this;
}

// Raises the maximum along with the minimum to keep minimum <= maximum: with a maximum of 500,
// setting the minimum to 600 makes both 600.
SoundHandle& SoundHandle::setMinDistance(float distance) {
  AudioEmitter& e = *sound().emitter;
  e.minDistance = checkedSetting("minimum distance", distance, 0.0f, FAR);
  e.maxDistance = std::max(e.maxDistance, e.minDistance);
  return *this;
}

// Clamped from below by the current minimum, so the order of calls matters: to lower both
// distances, set the minimum first.
SoundHandle& SoundHandle::setMaxDistance(float distance) {
  AudioEmitter& e = *sound().emitter;
  e.maxDistance = checkedSetting("maximum distance", distance, e.minDistance, FAR);
  return *this;
}

SoundHandle& SoundHandle::setSpread(float degrees) {
  sound().emitter->spread = checkedSetting("spread", degrees, 0.0f, 360.0f);
  return *this;
}

SoundHandle& SoundHandle::setDopplerLevel(float level) {
  sound().emitter->dopplerLevel = checkedSetting("Doppler level", level, 0.0f, 5.0f);
  return *this;
}

SoundHandle& SoundHandle::setRolloffMode(RolloffMode mode) {
  sound().emitter->rolloffMode = mode;
  return *this;
}

// Also switches the mode to Custom. A later setRolloffMode leaves the curve stored, so going back
// to Custom uses it again.
SoundHandle& SoundHandle::setCustomRolloff(AnimationCurve curve) {
  AudioEmitter& e = *sound().emitter;
  e.customRolloff = std::make_shared<const AnimationCurve>(std::move(curve));
  e.rolloffMode = RolloffMode::Custom;
  return *this;
}

}  // namespace glimora::fx
