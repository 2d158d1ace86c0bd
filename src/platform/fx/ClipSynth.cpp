/*
 * Generates mono clips sample by sample from seeded noise, sines and decay envelopes. Each
 * generator gets its length from frameCount, which also rejects bad arguments, fills a buffer and
 * turns it into a clip; the noise-based ones do this through finish, which sets the loudness.
 * Since finish rescales the whole buffer, the mixing weights inside those generators set only the
 * balance between layers, not the final level. The order of random draws is part of each sound:
 * adding, removing or moving one changes the samples a seed gives.
 */
#include "platform/fx/ClipSynth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "platform/engine/Resources.h"
#include "platform/fx/Rng.h"

namespace glimora::fx {
namespace {

constexpr double TAU = 2.0 * std::numbers::pi;

std::size_t frameCount(const std::string& name, double seconds, int rate) {
  // Written as a negated comparison so that a NaN length is rejected too.
  if (!(seconds > 0.0) || seconds > 60.0) {
    throw std::invalid_argument("clip '" + name + "': length must be above 0 and at most 60 s");
  }
  if (rate < 8000 || rate > 192000) {
    throw std::invalid_argument("clip '" + name + "': rate must be 8000 to 192000 Hz");
  }
  // At least one frame, since a very short length can round to zero: 0.00001 s at 8000 Hz is 0.08
  // frames.
  return std::max<std::size_t>(1, static_cast<std::size_t>(std::llround(seconds * rate)));
}

std::shared_ptr<AudioClip> finish(std::string name, std::vector<float> data, float gain, int rate) {
  float peak = 0.0f;
  for (float v : data)
    peak = std::max(peak, std::abs(v));
  if (peak > 0.0f) {
    const float k = gain / peak;
    for (float& v : data)
      v *= k;
  }
  return std::make_shared<AudioClip>(std::move(name), 1, rate, std::move(data));
}

// A one-pole low-pass filter.
struct LowPass {
  double a = 0.0, y = 0.0;
  // `a` is the share of the gap to the input closed on each sample: 2500 Hz at a rate of 44100
  // gives about 0.30. The state `y` is untouched, so the cutoff can change in mid-stream.
  void setCutoff(double hz, int rate) { a = 1.0 - std::exp(-TAU * hz / rate); }
  double operator()(double x) { return y += a * (x - y); }
};

}  // namespace

std::shared_ptr<AudioClip> noiseBurst(std::string name, double seconds, std::uint32_t seed,
                                      double decayPerSecond, float gain, int rate) {
  const std::size_t n = frameCount(name, seconds, rate);
  Rng rng(seed);
  std::vector<float> d(n);
  // The 2 ms attack in samples, 88.2 at 44100 Hz; the ramp starts from 0, so the clip opens
  // without a click.
  const double attack = 0.002 * rate;
  LowPass body;
  body.setCutoff(2500.0, rate);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double env = std::min(1.0, i / attack) * std::exp(-decayPerSecond * t);
    const double x = rng.signedValue();
    // The same noise value feeds both the raw and the filtered part, so the low end is
    // strengthened without a second random draw.
    d[i] = static_cast<float>((0.6 * x + 0.4 * body(x) * 3.0) * env);
  }
  return finish(std::move(name), std::move(d), gain, rate);
}

std::shared_ptr<AudioClip> crackle(std::string name, double seconds, std::uint32_t seed,
                                   double popsPerSecond, float gain, int rate) {
  const std::size_t n = frameCount(name, seconds, rate);
  Rng rng(seed);
  std::vector<float> d(n, 0.0f);
  // The chance that a pop starts on a given sample: 45 pops per second at 44100 Hz is about 0.001.
  // A negative rate counts as 0.
  const double p = std::max(popsPerSecond, 0.0) / rate;
  for (std::size_t i = 0; i < n; ++i) {
    if (rng.value() >= p) continue;
    // One pop: a few milliseconds of decaying noise at a random loudness.
    const double loud = 0.3 + 0.7 * rng.value();
    const auto len = static_cast<std::size_t>((0.002 + 0.01 * rng.value()) * rate);
    // Pops are added to the buffer, so they may overlap, and one that starts near the end is cut
    // off there.
    for (std::size_t k = 0; k < len && i + k < n; ++k) {
      const double env = std::exp(-6.0 * static_cast<double>(k) / len);
      d[i + k] += static_cast<float>(loud * env * rng.signedValue());
    }
  }
  // A faint bed of hiss under the pops.
  LowPass hiss;
  hiss.setCutoff(6000.0, rate);
  for (std::size_t i = 0; i < n; ++i)
    d[i] += static_cast<float>(0.05 * hiss(rng.signedValue()));
  return finish(std::move(name), std::move(d), gain, rate);
}

std::shared_ptr<AudioClip> whoosh(std::string name, double seconds, std::uint32_t seed, float gain,
                                  int rate) {
  const std::size_t n = frameCount(name, seconds, rate);
  Rng rng(seed);
  std::vector<float> d(n);
  LowPass lp;
  double phase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double u = static_cast<double>(i) / n;  // 0..1 over the clip
    // The power moves the crest forward: the sine peaks where u^0.6 is 0.5, about 31% into the
    // clip, so the swell is quicker than the fade.
    const double env = std::sin(std::numbers::pi * std::pow(u, 0.6));
    lp.setCutoff(400.0 + 5000.0 * u, rate);
    // The phase is summed step by step because the pitch moves from 300 towards 1200 Hz;
    // multiplying the current frequency by the elapsed time would sweep too far.
    phase += TAU * (300.0 + 900.0 * u) / rate;
    const double x = lp(rng.signedValue()) * 2.5 + 0.15 * std::sin(phase);
    d[i] = static_cast<float>(x * env);
  }
  return finish(std::move(name), std::move(d), gain, rate);
}

std::shared_ptr<AudioClip> fizzLoop(std::string name, double seconds, std::uint32_t seed,
                                    float gain, int rate) {
  const std::size_t n = frameCount(name, seconds, rate);
  Rng rng(seed);
  std::vector<float> d(n);
  LowPass low;
  low.setCutoff(1500.0, rate);
  // Flutter: a few slow sines whose whole cycles fit the clip, so the loop joins smoothly.
  const double cycles[] = {7.0, 13.0, 29.0};
  for (std::size_t i = 0; i < n; ++i) {
    const double u = static_cast<double>(i) / n;
    double flutter = 0.7;
    for (double c : cycles)
      flutter += 0.1 * std::sin(TAU * c * u);
    const double x = rng.signedValue();
    d[i] = static_cast<float>((x - low(x)) * flutter);  // high-passed noise
  }
  // Cross-fade the last 20 ms into the first, so the end meets the start.
  const std::size_t fade = std::min<std::size_t>(n / 4, static_cast<std::size_t>(0.02 * rate));
  for (std::size_t k = 0; k < fade; ++k) {
    const float w = static_cast<float>(k) / fade;
    const std::size_t tail = n - fade + k;
    // At k = 0 this is purely the first tail sample, which originally followed the sample that
    // becomes the clip's last, so the wrap continues the waveform; the weight then moves to the
    // head's own samples.
    d[k] = d[k] * w + d[tail] * (1.0f - w);
  }
  // The tail now lives in the head and must go, or it would be heard twice. The loop is therefore
  // shorter than asked: 2 s at 44100 Hz leaves 87318 of 88200 samples.
  if (fade > 0) d.resize(n - fade);
  return finish(std::move(name), std::move(d), gain, rate);
}

std::shared_ptr<AudioClip> explosionThump(std::string name, double seconds, std::uint32_t seed,
                                          float gain, int rate) {
  const std::size_t n = frameCount(name, seconds, rate);
  Rng rng(seed);
  std::vector<float> d(n);
  LowPass rumble;
  rumble.setCutoff(300.0, rate);
  double phase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    // The pitch drops from 90 Hz towards 30 Hz and is at about 33 Hz after half a second.
    const double freq = 30.0 + 60.0 * std::exp(-6.0 * t);
    phase += TAU * freq / rate;
    const double body = std::sin(phase) * std::exp(-3.5 * t);
    const double crack = rng.signedValue() * std::exp(-40.0 * t);
    const double roll = rumble(rng.signedValue()) * 4.0 * std::exp(-2.5 * t);
    const double attack = std::min(1.0, t / 0.001);
    // Three layers with their own decays: the sine body, a crack that is mostly gone within 0.1 s,
    // and a filtered roll that fades slowest.
    d[i] = static_cast<float>(attack * (0.8 * body + 0.6 * crack + 0.5 * roll));
  }
  return finish(std::move(name), std::move(d), gain, rate);
}

// Applies `gain` to the sine directly instead of calling finish, so the peak comes up to `gain`
// only when a sample falls on a crest.
std::shared_ptr<AudioClip> tone(std::string name, double hz, double seconds, float gain, int rate) {
  const std::size_t n = frameCount(name, seconds, rate);
  std::vector<float> d(n);
  for (std::size_t i = 0; i < n; ++i)
    d[i] = static_cast<float>(gain * std::sin(TAU * hz * static_cast<double>(i) / rate));
  return std::make_shared<AudioClip>(std::move(name), 1, rate, std::move(d));
}

std::vector<std::string> registerDefaultClips() {
  // Every clip is synthesised here, on each call, before any is registered. The fixed seeds keep
  // the sounds the same from run to run, and distinct seeds keep clips from the same generator
  // different.
  std::vector<std::shared_ptr<AudioClip>> clips = {
      explosionThump("bomb_explosion", 1.8, 101),
      explosionThump("ground_slam", 1.2, 102, 0.9f),
      fizzLoop("fuse_fizz", 2.0, 103, 0.4f),
      whoosh("chakri_start", 0.6, 104),
      fizzLoop("chakri_middle", 3.0, 105),
      noiseBurst("chakri_end", 0.9, 106, 4.0, 0.6f),
      whoosh("chakri_fire_tornado", 4.0, 107),
      whoosh("anar_start", 0.5, 108),
      fizzLoop("anar_middle", 3.0, 109, 0.6f),
      noiseBurst("anar_end", 1.0, 110, 3.0, 0.5f),
      fizzLoop("sparkler_fizz", 2.0, 111, 0.35f),
      whoosh("rocket_launch_01", 1.4, 112),
      whoosh("rocket_launch_02", 1.1, 113),
      explosionThump("firework_explode_01", 2.0, 114),
      explosionThump("firework_explode_02", 1.6, 115, 0.9f),
      explosionThump("firework_explode_03", 2.4, 116),
      noiseBurst("firework_explode_04", 1.2, 117, 5.0),
      explosionThump("firework_explode_05", 1.8, 118, 0.85f),
      crackle("firework_crackle", 2.0, 119, 45.0),
      crackle("fire_roar", 4.0, 120, 80.0, 0.7f),
      noiseBurst("effigy_ash", 2.5, 121, 1.5, 0.6f),
  };
  std::vector<std::string> paths;
  for (auto& clip : clips) {
    std::string path = "Audio/" + clip->name();
    engine::Resources::add<AudioClip>(path, clip);
    // Moved only now, after the registration above has used the path.
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace glimora::fx
