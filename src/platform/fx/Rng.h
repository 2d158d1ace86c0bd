// Small, fast, deterministic random numbers for the effects layer.
//
// Particle systems and clip generators draw many numbers per frame; they use their own
// generators so that their draws never disturb the game's seeded `engine::Random` sequence,
// and so that a given seed always yields the same particles and the same sample data.
#pragma once

#include <cstdint>

namespace glimora::fx {

// A permutation of the 32-bit integers with good avalanche: distinct inputs give distinct
// outputs, which is what makes per-particle seeds unique within one system.
constexpr std::uint32_t mix32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// A uniform value in [0, 1) derived from a seed and a salt (per-particle randomness that needs
// no storage: the same particle always draws the same value for the same purpose).
constexpr float unitFromSeed(std::uint32_t seed, std::uint32_t salt) {
  return static_cast<float>(mix32(seed ^ (salt * 0x9e3779b9U)) >> 8) * (1.0f / 16777216.0f);
}

// Permuted congruential generator (32-bit output, 64-bit state).
class Rng {
 public:
  explicit Rng(std::uint64_t seed = 0x853c49e6748fea9bULL) { reseed(seed); }

  void reseed(std::uint64_t seed) {
    state_ = 0;
    next();
    state_ += seed;
    next();
  }

  std::uint32_t next() {
    std::uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + INCREMENT;
    auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    auto rot = static_cast<std::uint32_t>(old >> 59u);
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
  }

  // Uniform in [0, 1).
  float value() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
  // Uniform in [min, max).
  float range(float min, float max) { return min + (max - min) * value(); }
  // Uniform in [-1, 1).
  float signedValue() { return value() * 2.0f - 1.0f; }

 private:
  static constexpr std::uint64_t INCREMENT = 1442695040888963407ULL;
  std::uint64_t state_ = 0;
};

}  // namespace glimora::fx
