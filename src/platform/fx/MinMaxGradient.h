// A particle colour that is one colour, a random blend between two colours, or a gradient
// over normalised time. Converts implicitly from a colour. A value type.
#pragma once

#include "platform/fx/Color.h"
#include "platform/fx/Gradient.h"

namespace glimora::fx {

enum class GradientValueMode { Color, TwoColors, Gradient };

struct MinMaxGradient {
  GradientValueMode mode = GradientValueMode::Color;
  Color color{1.0f};
  Color colorMin{1.0f};
  Color colorMax{1.0f};
  Gradient gradient;

  MinMaxGradient() = default;
  MinMaxGradient(const Color& c) : color(c), colorMin(c), colorMax(c) {}
  MinMaxGradient(const Color& min, const Color& max)
      : mode(GradientValueMode::TwoColors), color(max), colorMin(min), colorMax(max) {}
  MinMaxGradient(Gradient g) : mode(GradientValueMode::Gradient), gradient(std::move(g)) {}

  Color evaluate(float time, float random01) const {
    switch (mode) {
      case GradientValueMode::Color:
        return color;
      case GradientValueMode::TwoColors:
        return lerpColor(colorMin, colorMax, random01);
      case GradientValueMode::Gradient:
        return gradient.evaluate(time);
    }
    return color;
  }
};

}  // namespace glimora::fx
