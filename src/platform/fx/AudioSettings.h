// Validation shared by the setters of sound sources and prepared sounds.
#pragma once

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace glimora::fx {

// The value clamped to [lo, hi]; throws std::invalid_argument naming `what` when it is not a
// finite number.
inline float checkedSetting(const char* what, float value, float lo, float hi) {
  if (!std::isfinite(value)) {
    throw std::invalid_argument(std::string(what) + " must be a finite number, not " +
                                std::to_string(value));
  }
  return std::clamp(value, lo, hi);
}

}  // namespace glimora::fx
