// Process-wide seedable random numbers. A scenario fixes the seed, so runs repeat exactly.
#pragma once

#include <cstdint>
#include <random>

namespace glimora::engine {

class Random {
 public:
  static void setSeed(std::uint32_t seed);
  // Uniform in [min, max], both ends included.
  static float range(float min, float max);
  // Uniform in [min, max): the upper end is excluded. Returns min when max <= min.
  static int range(int min, int max);
  // Uniform in [0, 1], both ends included.
  static float value();

 private:
  static std::mt19937& engine();
};

}  // namespace glimora::engine
