// Colours of the effects layer: linear RGBA in [0, 1], as a glm vector (so .r .g .b .a read the
// channels and the usual arithmetic applies).
#pragma once

#include "platform/engine/Math.h"

namespace glimora::fx {

using Color = engine::Vec4;

inline constexpr Color COLOR_WHITE{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color COLOR_BLACK{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color COLOR_CLEAR{0.0f, 0.0f, 0.0f, 0.0f};

inline Color lerpColor(const Color& a, const Color& b, float t) {
  return a + (b - a) * t;
}

}  // namespace glimora::fx
