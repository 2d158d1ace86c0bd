/*
 * Mixes sounding clips into one interleaved stereo block per call and works out how loud each is
 * with distance. start() queues a voice that shares its emitter with the caller,
 * refreshPositions() updates emitter positions and velocities, and mix() then adds up the voices,
 * drops finished ones and limits the sum. The clock counts mixed frames and is the time base for
 * start frames and position reads, so refreshPositions() belongs before the mix() of the same
 * block.
 */
#include "platform/fx/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace glimora::fx {

float AudioEmitter::distanceGain(float distance) const {
  const float lo = std::max(minDistance, 0.0f);
  const float hi = std::max(maxDistance, lo);
  switch (rolloffMode) {
    case RolloffMode::Logarithmic: {
      // Returning early here and in the Linear case also keeps the divisions sound: when hi equals
      // lo, no distance reaches the Linear formula. With lo 2 and hi 10, a distance of 4 gives 1 -
      // 2/8 = 0.75.
      if (distance <= lo) return 1.0f;
      const float d = std::min(distance, hi);
      return d > 0.0f ? std::clamp(lo / d, 0.0f, 1.0f) : 1.0f;
    }
    case RolloffMode::Linear:
      if (distance <= lo) return 1.0f;
      if (distance >= hi) return 0.0f;
      return 1.0f - (distance - lo) / (hi - lo);
    case RolloffMode::Custom:
      if (!customRolloff || customRolloff->length() == 0) return 1.0f;
      return std::clamp(customRolloff->evaluate(distance), 0.0f, 1.0f);
  }
  return 1.0f;
}

AudioMixer::AudioMixer(int sampleRate) : sampleRate_(sampleRate) {
  if (sampleRate < 8000 || sampleRate > 192000) {
    throw std::invalid_argument("mixer sample rate must be 8000 to 192000 Hz, not " +
                                std::to_string(sampleRate));
  }
}

// Returns 0, an id isActive() treats as no voice, when the clip or emitter is null. A start frame
// already in the past is raised to the clock, so the clip still plays from its beginning.
AudioMixer::VoiceId AudioMixer::start(std::shared_ptr<const AudioClip> clip,
                                      std::shared_ptr<AudioEmitter> emitter,
                                      std::int64_t startFrame, float volumeScale, bool oneShot) {
  if (!clip || !emitter) return 0;
  Voice v{nextId_++, std::move(clip), std::move(emitter), std::max(startFrame, clock_)};
  v.volumeScale = std::max(volumeScale, 0.0f);
  v.oneShot = oneShot;
  voices_.push_back(std::move(v));
  return voices_.back().id;
}

void AudioMixer::stop(VoiceId id) {
  std::erase_if(voices_, [id](const Voice& v) { return v.id == id; });
}

void AudioMixer::stopEmitter(const AudioEmitter* emitter) {
  std::erase_if(voices_, [emitter](const Voice& v) { return v.emitter.get() == emitter; });
}

// Lets voices that have begun and do not loop play out, and removes the emitter's other voices
// except one-shots, returning how many were removed. Marking a voice one-shot makes mixVoice()
// ignore the emitter's loop flag from then on; clearing follow leaves the sound at its last read
// position.
std::size_t AudioMixer::releaseEmitter(const AudioEmitter* emitter) {
  for (Voice& v : voices_) {
    if (v.emitter.get() == emitter && v.startFrame < clock_ && (v.oneShot || !emitter->loop)) {
      v.oneShot = true;
      v.emitter->follow = {};
    }
  }
  return std::erase_if(
      voices_, [emitter](const Voice& v) { return v.emitter.get() == emitter && !v.oneShot; });
}

void AudioMixer::stopAll() {
  voices_.clear();
}

// The id counter is left alone, so an id from before the reset cannot match a later voice.
void AudioMixer::reset() {
  voices_.clear();
  clock_ = 0;
  limitGain_ = 1.0;
  limitHold_ = 0;
}

bool AudioMixer::isActive(VoiceId id) const {
  return id != 0 &&
         std::any_of(voices_.begin(), voices_.end(), [id](const Voice& v) { return v.id == id; });
}

std::optional<double> AudioMixer::clipTime(VoiceId id) const {
  for (const Voice& v : voices_) {
    // Position counts clip frames, not mixer frames, so 22050 in a 44100 Hz clip is 0.5 s.
    if (v.id == id) return v.position / v.clip->frequency();
  }
  return std::nullopt;
}

void AudioMixer::refreshPositions(double seconds) {
  for (Voice& v : voices_) {
    AudioEmitter& e = *v.emitter;
    // Voices can share an emitter; a second read at the same clock would see no movement and
    // overwrite the velocity with zero.
    if (e.positionReadAt == clock_) continue;
    engine::SceneObject* obj = e.follow.get();
    if (!obj) continue;
    engine::Vec3 now = obj->transform().position();
    if (e.positionReadAt >= 0 && seconds > 0.0) {
      e.velocity = (now - e.position) / static_cast<float>(seconds);
    } else {
      e.velocity = engine::Vec3(0.0f);
    }
    e.position = now;
    e.positionReadAt = clock_;
  }
}

void AudioMixer::mix(std::int64_t frames, std::vector<float>& out) {
  out.assign(static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)) * CHANNELS, 0.0f);
  if (frames <= 0) return;
  for (Voice& v : voices_)
    mixVoice(v, frames, out.data());
  std::erase_if(voices_, [](const Voice& v) { return v.done; });
  limit(out.data(), frames);
  // Advanced last because mixVoice() takes the clock as the first frame of this block.
  clock_ += frames;
}

void AudioMixer::limit(float* out, std::int64_t frames) {
  const double rate = sampleRate_;
  // Per-frame smoothing factors with time constants of 0.2 ms and 150 ms. At 48000 Hz the attack
  // closes about 10% of the gap each frame.
  const double attack = 1.0 - std::exp(-1.0 / (0.0002 * rate));
  const double release = 1.0 - std::exp(-1.0 / (0.15 * rate));
  const auto hold = static_cast<std::int64_t>(0.03 * rate);
  // The soft knee: above KNEE the output bends towards TOP and never reaches it.
  constexpr float KNEE = 0.8f;
  // The margin keeps output under the ceiling even where tanh rounds to 1.
  constexpr float TOP = LIMIT_CEILING * 0.995f;
  for (std::int64_t k = 0; k < frames; ++k) {
    float& l = out[2 * k];
    float& r = out[2 * k + 1];
    // One gain for both channels keeps the stereo image where it is.
    const float peak = std::max(std::abs(l), std::abs(r));
    const double want = peak > LIMIT_THRESHOLD ? LIMIT_THRESHOLD / peak : 1.0;
    if (want < limitGain_) {
      limitGain_ += (want - limitGain_) * attack;
      // Each reduction restarts the 30 ms hold, during which the gain does not recover, so it does
      // not flutter between close peaks.
      limitHold_ = hold;
    } else if (limitHold_ > 0) {
      --limitHold_;
    } else {
      limitGain_ += (want - limitGain_) * release;
      // Back at rest exactly, so quiet passages pass bit for bit again.
      if (want == 1.0 && limitGain_ > 0.999999) limitGain_ = 1.0;
    }
    for (float* x : {&l, &r}) {
      const auto y = static_cast<float>(*x * limitGain_);
      const float a = std::abs(y);
      if (a > KNEE) {
        // The attack takes several frames, so early peaks can get through it; this curve catches
        // them. Its slope is 1 at KNEE, so it joins the straight part without a corner.
        const float bent = KNEE + (TOP - KNEE) * std::tanh((a - KNEE) / (TOP - KNEE));
        *x = std::copysign(bent, y);
      } else {
        *x = y;
      }
    }
  }
}

void AudioMixer::mixVoice(Voice& v, std::int64_t frames, float* out) {
  // Negative once the voice is under way. With the clock at 1000 and a start frame of 1200, the
  // first 200 frames of the block stay untouched.
  const std::int64_t offset = v.startFrame - clock_;
  if (offset >= frames) return;  // starts in a later call
  const AudioEmitter& e = *v.emitter;
  const AudioClip& clip = *v.clip;
  const std::int64_t clipFrames = clip.samples();
  const bool loop = !v.oneShot && e.loop;
  // Leaving here also keeps the fmod below from dividing by zero; a looping empty clip stays as a
  // silent voice until stopped.
  if (clipFrames == 0) {
    v.done = !loop;
    return;
  }

  // Gains and playback step, held for this call.
  const float base =
      std::clamp(e.volume, 0.0f, 1.0f) * v.volumeScale * std::max(listener_.volume, 0.0f);
  const float blend = std::clamp(e.spatialBlend, 0.0f, 1.0f);
  float gainL = base, gainR = base, doppler = 1.0f;
  if (blend > 0.0f) {
    const engine::Vec3 d = e.position - listener_.position;
    const float dist = glm::length(d);
    const float atten = e.distanceGain(dist);
    float pan = 0.0f;
    // A sound at the listener's own position has no direction, so it stays centred and unshifted.
    if (dist > 1e-6f) {
      const engine::Vec3 local = glm::inverse(listener_.rotation) * d;
      const float spread = glm::radians(std::clamp(e.spread, 0.0f, 360.0f));
      pan = std::clamp(local.x / dist, -1.0f, 1.0f) * std::cos(spread * 0.5f);
      if (e.dopplerLevel > 0.0f) {
        const engine::Vec3 u = d / dist;  // from the listener to the sound
        const float level = std::min(e.dopplerLevel, 5.0f);
        const float vl = glm::dot(listener_.velocity, u) * level;
        const float vs = glm::dot(e.velocity, u) * level;
        // Positive speeds point from listener to sound: a listener moving that way raises the
        // pitch, a sound moving that way lowers it. The floor of 1 keeps the divisor positive for
        // very fast approaches.
        float f = (SPEED_OF_SOUND + vl) / std::max(SPEED_OF_SOUND + vs, 1.0f);
        f = std::clamp(f, 0.25f, 4.0f);
        doppler = 1.0f + blend * (f - 1.0f);
      }
    }
    // Panning only lowers the far side: pan 0.5 halves the left and leaves the right at full.
    const float l3 = atten * std::min(1.0f, 1.0f - pan);
    const float r3 = atten * std::min(1.0f, 1.0f + pan);
    gainL = base * ((1.0f - blend) + blend * l3);
    gainR = base * ((1.0f - blend) + blend * r3);
  }
  if (e.mute) gainL = gainR = 0.0f;
  // Clip frames per output frame: a 44100 Hz clip at pitch 1 in a 48000 Hz mixer steps 0.91875.
  // Muting leaves this alone, so a muted voice keeps its place.
  const double step = static_cast<double>(std::clamp(e.pitch, 0.0f, 3.0f)) * doppler *
                      clip.frequency() / sampleRate_;

  const float* data = clip.data().data();
  const int ch = clip.channels();
  for (std::int64_t k = std::max<std::int64_t>(offset, 0); k < frames; ++k) {
    if (v.position >= static_cast<double>(clipFrames)) {
      if (!loop) {
        v.done = true;
        return;
      }
      // Keeps the overshoot so the loop stays in time: 100.4 in a 100-frame clip becomes 0.4.
      v.position = std::fmod(v.position, static_cast<double>(clipFrames));
    }
    const auto i0 = static_cast<std::int64_t>(v.position);
    const auto frac = static_cast<float>(v.position - static_cast<double>(i0));
    std::int64_t i1 = i0 + 1;
    // The last frame blends into the first when looping, otherwise with itself, which avoids
    // reading past the data.
    if (i1 >= clipFrames) i1 = loop ? 0 : i0;
    // With one channel, ch - 1 is 0 and both sides read the same sample.
    float left = data[i0 * ch], right = data[i0 * ch + ch - 1];
    if (frac != 0.0f) {
      left += (data[i1 * ch] - left) * frac;
      right += (data[i1 * ch + ch - 1] - right) * frac;
    }
    out[2 * k] += left * gainL;
    out[2 * k + 1] += right * gainR;
    v.position += step;
  }
  // Catches a clip ending exactly with the block, so mix() drops it now instead of one call later.
  if (!loop && v.position >= static_cast<double>(clipFrames)) v.done = true;
}

}  // namespace glimora::fx
