/*
 * Draws every number from one process-wide generator, seeded with 12345 until setSeed is called,
 * so results depend on the order of calls.
 */
#include "platform/engine/Random.h"

namespace glimora::engine {

std::mt19937& Random::engine() {
  static std::mt19937 gen(12345u);
  return gen;
}

void Random::setSeed(std::uint32_t seed) {
  engine().seed(seed);
}

float Random::value() {
  return static_cast<float>(static_cast<double>(engine()()) /
                            static_cast<double>(std::mt19937::max()));
}

float Random::range(float min, float max) {
  if (max < min) std::swap(min, max);
  return min + (max - min) * value();
}

int Random::range(int min, int max) {
  if (max <= min) return min;
  // This distribution includes both ends, hence max - 1: range(0, 3) gives 0, 1 or 2.
  std::uniform_int_distribution<int> dist(min, max - 1);
  return dist(engine());
}

}  // namespace glimora::engine
