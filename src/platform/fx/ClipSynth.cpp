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

// A one-pole high-pass filter (what the low-pass takes away).
struct HighPass {
  LowPass low;
  void setCutoff(double hz, int rate) { low.setCutoff(hz, rate); }
  double operator()(double x) { return x - low(x); }
};

// A band-pass biquad (constant 0 dB peak gain), retunable while it runs.
struct BandPass {
  double b0 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  void tune(double hz, double q, int rate) {
    const double w = TAU * std::clamp(hz, 20.0, 0.45 * rate) / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    b0 = alpha / a0;
    b2 = -alpha / a0;
    a1 = -2.0 * std::cos(w) / a0;
    a2 = (1.0 - alpha) / a0;
  }
  double operator()(double x) {
    const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// Pink-ish noise (Paul Kellet's economy filter): more body than white noise, like moving air.
struct PinkNoise {
  double b0 = 0, b1 = 0, b2 = 0;
  double operator()(double white) {
    b0 = 0.99765 * b0 + white * 0.0990460;
    b1 = 0.96300 * b1 + white * 0.2965164;
    b2 = 0.57000 * b2 + white * 1.0526913;
    return (b0 + b1 + b2 + white * 0.1848) * 0.25;
  }
};

// A level that jumps to a new random target every so often and slides there: the uneven
// burning of powder.
struct Sputter {
  double level = 1.0, target = 1.0;
  std::size_t left = 0;
  LowPass slide;
  double operator()(Rng& rng, int rate, double dropout, double minHold, double maxHold) {
    if (left == 0) {
      target = rng.value() < dropout ? 0.08 + 0.12 * rng.value() : 0.45 + 0.55 * rng.value();
      left = static_cast<std::size_t>((minHold + (maxHold - minHold) * rng.value()) * rate) + 1;
      slide.setCutoff(40.0, rate);
    }
    --left;
    return level = slide(target);
  }
};

// Adds one pop at `at`: `len` frames of noise, `loud` at its start and dying away, brightened
// by taking differences (`bright` 0..1) so small pops crack rather than thud.
void pop(std::vector<float>& d, std::size_t at, std::size_t len, double loud, double bright,
         Rng& rng) {
  double last = 0.0;
  for (std::size_t k = 0; k < len && at + k < d.size(); ++k) {
    const double env = std::exp(-5.0 * static_cast<double>(k) / static_cast<double>(len));
    const double x = rng.signedValue();
    const double y = (1.0 - bright) * x + bright * (x - last);
    last = x;
    d[at + k] += static_cast<float>(loud * env * y);
  }
}

// Frames of a looping clip plus the run-on that `joinLoop` folds back into its start.
std::size_t loopRunOn(std::size_t n, int rate) {
  return std::min<std::size_t>(n / 4, static_cast<std::size_t>(0.02 * rate));
}

// `d` holds n + run-on frames of a sound whose slow modulations repeat every n frames: the
// run-on is faded into the start and dropped, so frame n - 1 runs on into frame 0 as it ran
// on into frame n, and the loop has no seam.
void joinLoop(std::vector<float>& d, std::size_t n) {
  const std::size_t fade = d.size() - n;
  for (std::size_t k = 0; k < fade; ++k) {
    const float w = static_cast<float>(k) / static_cast<float>(fade);
    d[k] = d[k] * w + d[n + k] * (1.0f - w);
  }
  d.resize(n);
}

// A short fade at the end of a one-shot, so it never stops on a sample far from zero.
void fadeEnd(std::vector<float>& d, int rate, double seconds) {
  const std::size_t len = std::min(d.size(), static_cast<std::size_t>(seconds * rate) + 1);
  for (std::size_t k = 0; k < len; ++k)
    d[d.size() - 1 - k] *= static_cast<float>(k) / static_cast<float>(len);
}

// Whole cycles of a modulation over a loop of `seconds`, near `hz` (at least one).
double loopHz(double hz, double seconds) {
  return std::max(1.0, std::round(hz * seconds)) / seconds;
}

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

std::shared_ptr<AudioClip> fuseHiss(std::string name, double seconds, std::uint32_t seed,
                                    float gain, int rate) {
  const std::size_t n = frameCount(name, seconds, rate);
  std::vector<float> d(n + loopRunOn(n, rate), 0.0f);
  Rng rng(seed);
  BandPass band;
  band.tune(4200.0, 0.8, rate);
  HighPass edge;
  edge.setCutoff(2000.0, rate);
  Sputter sputter;
  for (std::size_t i = 0; i < d.size(); ++i) {
    const double x = rng.signedValue();
    const double hiss = 1.6 * band(x) + 0.35 * edge(x);
    d[i] = static_cast<float>(hiss * sputter(rng, rate, 0.12, 0.008, 0.035));
  }
  // Grains of powder popping as the fire reaches them.
  const double p = 28.0 / rate;
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (rng.value() >= p) continue;
    const auto len = static_cast<std::size_t>((0.0005 + 0.0025 * rng.value()) * rate) + 2;
    pop(d, i, len, 1.0 + 1.8 * rng.value(), 0.7, rng);
  }
  joinLoop(d, n);
  return finish(std::move(name), std::move(d), gain, rate);
}

std::shared_ptr<AudioClip> chakriWhirl(std::string name, double seconds, std::uint32_t seed,
                                       double spinHz, float gain, int rate) {
  const std::size_t n = frameCount(name, seconds, rate);
  std::vector<float> d(n + loopRunOn(n, rate), 0.0f);
  Rng rng(seed);
  const double spin = loopHz(spinHz, static_cast<double>(n) / rate);
  const double wobble = loopHz(0.7, static_cast<double>(n) / rate);
  BandPass jet, jet2;
  double buzz = 0.0;
  for (std::size_t i = 0; i < d.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double turn = TAU * spin * t;
    // The nozzle swings towards and away from the listener once a turn: its hiss rises and
    // falls in pitch and swells as it faces this way.
    if (i % 16 == 0) {
      jet.tune(2700.0 + 1400.0 * std::sin(turn), 3.0, rate);
      jet2.tune(5200.0 + 2000.0 * std::sin(turn), 4.0, rate);
    }
    const double face = 0.5 + 0.5 * std::cos(turn);
    const double pulse = 0.3 + 0.7 * face * face;
    const double x = rng.signedValue();
    const double hiss = (2.4 * jet(x) + 1.2 * jet2(x)) * pulse;
    // The whirr of the spinning case, a little unsteady.
    buzz +=
        TAU * (165.0 * (1.0 + 0.06 * std::sin(turn) + 0.03 * std::sin(TAU * wobble * t))) / rate;
    const double whirr =
        (std::sin(buzz) + 0.5 * std::sin(2.0 * buzz) + 0.3 * std::sin(3.0 * buzz)) *
        (0.6 + 0.4 * pulse);
    d[i] = static_cast<float>(hiss + 0.12 * whirr);
  }
  const double p = 20.0 / rate;
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (rng.value() >= p) continue;
    const auto len = static_cast<std::size_t>((0.001 + 0.003 * rng.value()) * rate) + 2;
    pop(d, i, len, 0.6 + 0.8 * rng.value(), 0.8, rng);
  }
  joinLoop(d, n);
  return finish(std::move(name), std::move(d), gain, rate);
}

std::shared_ptr<AudioClip> fountainRoar(std::string name, double seconds, std::uint32_t seed,
                                        float gain, int rate) {
  const std::size_t n = frameCount(name, seconds, rate);
  std::vector<float> d(n + loopRunOn(n, rate), 0.0f);
  Rng rng(seed);
  const double loopSeconds = static_cast<double>(n) / rate;
  const double swellA = loopHz(0.9, loopSeconds), swellB = loopHz(2.3, loopSeconds);
  PinkNoise pink;
  LowPass body1, body2, rumble1, rumble2;
  body1.setCutoff(3500.0, rate);
  body2.setCutoff(3500.0, rate);
  rumble1.setCutoff(180.0, rate);
  rumble2.setCutoff(180.0, rate);
  BandPass throat;
  throat.tune(1100.0, 0.8, rate);
  HighPass air, floor;
  air.setCutoff(4000.0, rate);
  floor.setCutoff(250.0, rate);
  Sputter gusts;
  for (std::size_t i = 0; i < d.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double swell =
        0.8 + 0.12 * std::sin(TAU * swellA * t) + 0.08 * std::sin(TAU * swellB * t + 1.0);
    const double x = rng.signedValue();
    // The rush of the jet, its low roar, gusts as the flow surges and a thin edge of air.
    const double rush = body2(body1(floor(pink(x)))) * 3.0;
    const double roar = rumble2(rumble1(x)) * 1.6;
    const double gust = throat(x) * 1.4 * gusts(rng, rate, 0.0, 0.02, 0.08);
    d[i] = static_cast<float>((rush + roar + gust + 0.12 * air(x)) * swell);
  }
  // A soft sizzle of sparks under the rush.
  const double p = 55.0 / rate;
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (rng.value() >= p) continue;
    const auto len = static_cast<std::size_t>((0.002 + 0.004 * rng.value()) * rate) + 2;
    pop(d, i, len, 0.15 + 0.25 * rng.value(), 0.2, rng);
  }
  joinLoop(d, n);
  return finish(std::move(name), std::move(d), gain, rate);
}

std::shared_ptr<AudioClip> sparklerCrackle(std::string name, double seconds, std::uint32_t seed,
                                           float gain, int rate) {
  const std::size_t n = frameCount(name, seconds, rate);
  std::vector<float> d(n + loopRunOn(n, rate), 0.0f);
  Rng rng(seed);
  HighPass air;
  air.setCutoff(6000.0, rate);
  Sputter flutter;
  for (std::size_t i = 0; i < d.size(); ++i)
    d[i] = static_cast<float>(0.12 * air(rng.signedValue()) * flutter(rng, rate, 0.0, 0.01, 0.04));
  // Hundreds of tiny pops a second, mostly faint with the odd louder snap.
  const double p = 600.0 / rate;
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (rng.value() >= p) continue;
    const double r = rng.value();
    const auto len = static_cast<std::size_t>((0.0001 + 0.0005 * rng.value()) * rate) + 2;
    pop(d, i, len, 0.12 + 0.88 * r * r * r, 0.9, rng);
  }
  joinLoop(d, n);
  return finish(std::move(name), std::move(d), gain, rate);
}

namespace {

// The lift charge: a short, dull puff at the start of a launch.
void liftPuff(std::vector<float>& d, Rng& rng, int rate, double loud) {
  LowPass lp;
  lp.setCutoff(900.0, rate);
  const auto len = std::min(d.size(), static_cast<std::size_t>(0.12 * rate));
  for (std::size_t i = 0; i < len; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double env = std::min(1.0, t / 0.002) * std::exp(-35.0 * t);
    d[i] += static_cast<float>(loud * env * lp(rng.signedValue()) * 3.0);
  }
}

// How loud a climbing rocket is over its climb (u from 0 to 1): it comes up quickly after the
// puff and fades as it goes away.
double climbLevel(double u, double t, double seconds) {
  const double in = std::clamp((t - 0.04) / 0.08, 0.0, 1.0);
  const double out = std::clamp((seconds - t) / 0.15, 0.0, 1.0);
  return in * out * (1.0 - 0.55 * u);
}

}  // namespace

std::shared_ptr<AudioClip> rocketWhistle(std::string name, double seconds, std::uint32_t seed,
                                         double fromHz, double toHz, float gain, int rate) {
  const std::size_t n = frameCount(name, seconds, rate);
  std::vector<float> d(n, 0.0f);
  Rng rng(seed);
  BandPass breath;
  double phase = 0.0;
  const double ratio = std::max(toHz, 1.0) / std::max(fromHz, 1.0);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double u = static_cast<double>(i) / n;
    const double hz =
        fromHz * std::pow(ratio, std::pow(u, 0.7)) * (1.0 + 0.004 * std::sin(TAU * 9.0 * t));
    phase += TAU * hz / rate;
    if (i % 16 == 0) breath.tune(hz, 6.0, rate);
    const double tone =
        std::sin(phase) + 0.22 * std::sin(2.0 * phase) + 0.08 * std::sin(3.0 * phase);
    const double air = 2.0 * breath(rng.signedValue());
    d[i] = static_cast<float>((0.7 * tone + 0.5 * air) * climbLevel(u, t, seconds));
  }
  liftPuff(d, rng, rate, 0.8);
  return finish(std::move(name), std::move(d), gain, rate);
}

std::shared_ptr<AudioClip> rocketWhoosh(std::string name, double seconds, std::uint32_t seed,
                                        float gain, int rate) {
  const std::size_t n = frameCount(name, seconds, rate);
  std::vector<float> d(n, 0.0f);
  Rng rng(seed);
  BandPass rush;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double u = static_cast<double>(i) / n;
    if (i % 16 == 0) rush.tune(450.0 * std::pow(6.0, std::pow(u, 0.6)), 1.3, rate);
    d[i] = static_cast<float>(3.0 * rush(rng.signedValue()) * climbLevel(u, t, seconds));
  }
  // The trail of burning composition sizzles behind it.
  const double p = 45.0 / rate;
  for (std::size_t i = static_cast<std::size_t>(0.1 * rate); i < n; ++i) {
    if (rng.value() >= p) continue;
    const double u = static_cast<double>(i) / n;
    const auto len = static_cast<std::size_t>((0.001 + 0.002 * rng.value()) * rate) + 2;
    pop(d, i, len, (0.3 + 0.4 * rng.value()) * (1.0 - 0.6 * u), 0.8, rng);
  }
  liftPuff(d, rng, rate, 0.9);
  fadeEnd(d, rate, 0.02);
  return finish(std::move(name), std::move(d), gain, rate);
}

std::shared_ptr<AudioClip> boom(std::string name, double seconds, std::uint32_t seed, double bodyHz,
                                double tail, float gain, int rate) {
  const std::size_t n = frameCount(name, seconds, rate);
  std::vector<float> d(n, 0.0f);
  Rng rng(seed);
  LowPass r1, r2, crackTone;
  r1.setCutoff(220.0, rate);
  r2.setCutoff(220.0, rate);
  crackTone.setCutoff(5000.0, rate);
  double phase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double attack = std::min(1.0, t / 0.0015);
    // The report: a few milliseconds of sharp noise.
    const double crack = crackTone(rng.signedValue()) * 1.6 * std::exp(-70.0 * t);
    // The thump: a low sine that drops to the body's pitch and dies in a second or so.
    phase += TAU * bodyHz * (1.0 + 1.6 * std::exp(-14.0 * t)) / rate;
    const double thump = std::sin(phase) * std::exp(-4.0 * t);
    // The rumble rolling away.
    const double roll =
        r2(r1(rng.signedValue())) * 9.0 * std::exp(-2.2 * t) * std::min(1.0, t / 0.01);
    d[i] = static_cast<float>(attack * (0.55 * crack + 1.0 * thump + 0.55 * roll));
  }
  if (tail > 0.0) {
    // The stars crackle as they burn out: a tail of pops that swells and thins away.
    const double from = 0.18;
    for (std::size_t i = static_cast<std::size_t>(from * rate); i < n; ++i) {
      const double s = static_cast<double>(i) / rate - from;
      const double density = std::min(1.0, s / 0.25) * std::exp(-1.4 * s);
      if (rng.value() >= 90.0 * tail * density / rate) continue;
      const auto len = static_cast<std::size_t>((0.001 + 0.004 * rng.value()) * rate) + 2;
      pop(d, i, len, (0.12 + 0.3 * rng.value()) * (0.4 + 0.6 * std::exp(-0.8 * s)), 0.6, rng);
    }
  }
  fadeEnd(d, rate, 0.06);
  return finish(std::move(name), std::move(d), gain, rate);
}

std::shared_ptr<AudioClip> ignition(std::string name, double seconds, double fuse,
                                    std::uint32_t seed, const AudioClip& then, float gain,
                                    int rate) {
  const std::size_t n = frameCount(name, seconds, rate);
  if (then.frequency() != rate || then.channels() != 1 ||
      then.samples() < static_cast<std::int64_t>(n)) {
    throw std::invalid_argument("clip '" + name + "': what follows the fuse must be mono at " +
                                std::to_string(rate) + " Hz and at least as long");
  }
  // The clip ends with the end of `then`, so `then` played next runs on without a seam.
  const std::int64_t from = then.samples() - static_cast<std::int64_t>(n);
  const auto hiss = fuseHiss(name + "_fuse", seconds, seed, 0.8f * gain, rate);
  const auto catchAt = static_cast<std::size_t>(std::clamp(fuse / seconds, 0.0, 1.0) * n);
  const std::size_t blend = std::max<std::size_t>(1, static_cast<std::size_t>(0.08 * rate));
  std::vector<float> d(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The flame catches at `fuse`: the burning sound swells in over 80 ms and takes over.
    const double w =
        std::clamp((static_cast<double>(i) - static_cast<double>(catchAt)) / blend + 0.5, 0.0, 1.0);
    const double fuseLevel = std::min(1.0, static_cast<double>(i) / (0.03 * rate));
    d[i] =
        static_cast<float>((1.0 - w) * fuseLevel * hiss->sample(static_cast<std::int64_t>(i), 0) +
                           w * then.sample(from + static_cast<std::int64_t>(i), 0));
  }
  // Not normalised: the end must meet the burning sound at that sound's own level.
  return std::make_shared<AudioClip>(std::move(name), 1, rate, std::move(d));
}

namespace {

// A burning sound dying away: `clip` fading exponentially to silence over its length.
std::shared_ptr<AudioClip> dyingAway(std::string name, const AudioClip& clip, double decayPerSecond,
                                     float gain) {
  std::vector<float> d(clip.data().begin(), clip.data().end());
  for (std::size_t i = 0; i < d.size(); ++i)
    d[i] *=
        static_cast<float>(std::exp(-decayPerSecond * static_cast<double>(i) / clip.frequency()));
  fadeEnd(d, clip.frequency(), 0.1);
  return finish(std::move(name), std::move(d), gain, clip.frequency());
}

}  // namespace

std::vector<std::string> registerDefaultClips() {
  const auto chakriMiddle = chakriWhirl("chakri_middle", 3.0, 105, 6.5, 0.55f);
  const auto anarMiddle = fountainRoar("anar_middle", 3.0, 109, 0.6f);
  std::vector<std::shared_ptr<AudioClip>> clips = {
      boom("bomb_explosion", 1.8, 101, 46.0, 0.3),
      boom("ground_slam", 1.2, 102, 36.0, 0.0, 0.9f),
      fizzLoop("fuse_fizz", 2.0, 103, 0.4f),
      fuseHiss("fuse_hiss", 2.0, 122, 0.4f),
      ignition("chakri_start", 0.5, 0.3, 104, *chakriMiddle, 0.45f),
      chakriMiddle,
      dyingAway("chakri_end", *chakriWhirl("chakri_end", 1.2, 106, 4.5), 3.0, 0.5f),
      dyingAway("chakri_fire_tornado", *chakriWhirl("chakri_fire_tornado", 4.0, 107, 9.0), 0.4,
                0.6f),
      ignition("anar_start", 0.35, 0.2, 108, *anarMiddle, 0.45f),
      anarMiddle,
      dyingAway("anar_end", *fountainRoar("anar_end", 1.2, 110), 3.0, 0.5f),
      sparklerCrackle("sparkler_fizz", 2.0, 111, 0.5f),
      rocketWhistle("rocket_launch_01", 2.9, 112, 900.0, 2800.0, 0.5f),
      rocketWhoosh("rocket_launch_02", 2.7, 113, 0.5f),
      boom("firework_explode_01", 2.4, 114, 48.0, 0.8),
      boom("firework_explode_02", 2.0, 115, 56.0, 0.6, 0.9f),
      boom("firework_explode_03", 2.8, 116, 42.0, 1.0),
      boom("firework_explode_04", 1.8, 117, 62.0, 0.5),
      boom("firework_explode_05", 2.4, 118, 50.0, 0.9, 0.9f),
      crackle("firework_crackle", 2.0, 119, 45.0),
      crackle("fire_roar", 4.0, 120, 80.0, 0.7f),
      noiseBurst("effigy_ash", 2.5, 121, 1.5, 0.6f),
      whoosh("wand_whoosh", 1.4, 112),
  };
  std::vector<std::string> paths;
  for (auto& clip : clips) {
    std::string path = "Audio/" + clip->name();
    engine::Resources::add<AudioClip>(path, clip);
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace glimora::fx
