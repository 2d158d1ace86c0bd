/*
 * Owns the single mixer and moves it forward to match scene time. `advanceTo` mixes the missing
 * frames in blocks and hands each block to the level history, the open recording and the taps.
 * `beginSession` clears the clock, voices and levels when the world changes, while the recording
 * and taps remain. All of it works on one shared state object.
 */
#include "platform/fx/AudioSystem.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "platform/engine/Scene.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Trace.h"
#include "platform/fx/FxWorld.h"
#include "platform/fx/WavFile.h"

namespace glimora::fx {
namespace {

struct State {
  AudioMixer mixer{AudioSystem::OUTPUT_RATE};
  std::uint64_t session = 0;
  WavWriter recording;
  std::vector<float> levels;  // peak per level window
  std::map<int, AudioSystem::Tap> taps;
  int nextTap = 1;
  std::vector<float> block;
};

// Built on first use, so it is ready for any caller, including code running during static
// initialisation.
State& state() {
  static State s;
  return s;
}

engine::StaticsReset resetAudio{"fx::AudioSystem", [] { AudioSystem::reset(); }};

// Mixing in bounded blocks keeps the scratch buffer small however long a frame is.
constexpr std::int64_t MAX_BLOCK_FRAMES = 4096;

}  // namespace

AudioMixer& AudioSystem::mixer() {
  return state().mixer;
}

double AudioSystem::dspTime() {
  return state().mixer.dspTime();
}

std::int64_t AudioSystem::clockFrames() {
  return state().mixer.clock();
}

std::int64_t AudioSystem::frameAt(double dspTime) {
  if (!std::isfinite(dspTime)) return state().mixer.clock();
  // Rounds to the nearest frame, so a time whose product falls a hair below a whole number does
  // not land one frame early; 0.5 s is frame 24000.
  return std::llround(dspTime * OUTPUT_RATE);
}

void AudioSystem::advanceTo(double sceneTime, const ListenerState& listener) {
  State& s = state();
  // The target comes from the total scene time, not from added-up frame lengths, so rounding
  // errors do not accumulate. A time that stands still or goes back mixes nothing.
  const std::int64_t target = frameAt(sceneTime);
  const std::int64_t frames = target - s.mixer.clock();
  if (frames <= 0) return;
  s.mixer.setListener(listener);
  // Done once for the whole advance, so velocity is distance over the full span and every block
  // uses the same one.
  s.mixer.refreshPositions(static_cast<double>(frames) / OUTPUT_RATE);
  std::int64_t left = frames;
  while (left > 0) {
    const std::int64_t n = std::min(left, MAX_BLOCK_FRAMES);
    // Read before `mix`, which moves the clock past this block.
    const std::int64_t first = s.mixer.clock();
    s.mixer.mix(n, s.block);
    // Level history.
    for (std::int64_t k = 0; k < n; ++k) {
      // Windows count from frame 0 of the session: frame 1000 falls in window 2, which covers
      // frames 960 to 1439.
      const auto window = static_cast<std::size_t>((first + k) / LEVEL_WINDOW_FRAMES);
      if (s.levels.size() <= window) s.levels.resize(window + 1, 0.0f);
      const float peak = std::max(std::abs(s.block[2 * k]), std::abs(s.block[2 * k + 1]));
      if (peak > s.levels[window]) s.levels[window] = peak;
    }
    if (s.recording.isOpen()) s.recording.append(s.block);
    for (auto& [id, tap] : s.taps)
      tap(first, s.block);
    left -= n;
  }
}

Status AudioSystem::startRecording(const std::filesystem::path& file) {
  if (Status s = state().recording.open(file, OUTPUT_CHANNELS, OUTPUT_RATE); !s) return s;
  if (auto* scene = engine::Scene::current()) FxWorld::of(*scene);
  return Status::ok();
}

Status AudioSystem::stopRecording() {
  return state().recording.close();
}

bool AudioSystem::isRecording() {
  return state().recording.isOpen();
}

float AudioSystem::peakLevel(double from, double to) {
  const State& s = state();
  // Written as a negation so that a NaN bound also returns 0.
  if (!(to > from) || s.levels.empty()) return 0.0f;
  // The span is widened to whole windows: 0.005 s to 0.012 s reads windows 0 and 1, covering 0 to
  // 0.02 s.
  auto first = static_cast<std::int64_t>(
      std::floor(std::max(from, 0.0) * OUTPUT_RATE / LEVEL_WINDOW_FRAMES));
  auto last = static_cast<std::int64_t>(std::ceil(to * OUTPUT_RATE / LEVEL_WINDOW_FRAMES));
  last = std::min<std::int64_t>(last, static_cast<std::int64_t>(s.levels.size()));
  float peak = 0.0f;
  for (std::int64_t w = first; w < last; ++w)
    peak = std::max(peak, s.levels[w]);
  return peak;
}

int AudioSystem::addTap(Tap tap) {
  State& s = state();
  s.taps[s.nextTap] = std::move(tap);
  // Ids are not reused, so removing an old id cannot take out a newer tap.
  return s.nextTap++;
}

void AudioSystem::removeTap(int id) {
  state().taps.erase(id);
}

void AudioSystem::beginSession(std::uint64_t world) {
  State& s = state();
  if (s.session == world) return;
  reset();
  // Must follow `reset`, which sets the session to 0.
  s.session = world;
}

std::uint64_t AudioSystem::session() {
  return state().session;
}

void AudioSystem::reset() {
  State& s = state();
  s.mixer.reset();
  s.levels.clear();
  s.session = 0;
}

void AudioSystem::trace(std::string_view op, std::string_view source, std::string_view clip,
                        double at, bool oneShot) {
  if (!engine::Trace::active()) return;
  nlohmann::json fields = {
      {"op", op}, {"source", source}, {"clip", clip}, {"at", std::round(at * 1e6) / 1e6}};
  if (oneShot) fields["oneshot"] = true;
  engine::Trace::emit("sound", std::move(fields));
}

}  // namespace glimora::fx
