// A particle value that is a constant, a random value between two constants, or a curve over
// the particle's (or the system's) normalised time, scaled by a multiplier.
//
// Converts implicitly from a float, so `main.startLifetime = 2.0f` sets a constant. The
// constant fields stay readable in every mode (a launcher reads `velocityOverLifetime.y.constant`
// to predict a flight). A value type.
#pragma once

#include "platform/fx/AnimationCurve.h"

namespace glimora::fx {

enum class CurveMode { Constant, TwoConstants, Curve };

struct MinMaxCurve {
  CurveMode mode = CurveMode::Constant;
  float constant = 0.0f;
  float constantMin = 0.0f;
  float constantMax = 0.0f;
  AnimationCurve curve;
  float curveMultiplier = 1.0f;

  MinMaxCurve() = default;
  MinMaxCurve(float value) : constant(value), constantMin(value), constantMax(value) {}
  MinMaxCurve(float min, float max)
      : mode(CurveMode::TwoConstants), constant(max), constantMin(min), constantMax(max) {}
  MinMaxCurve(float multiplier, AnimationCurve c)
      : mode(CurveMode::Curve), curve(std::move(c)), curveMultiplier(multiplier) {}

  // `time` is normalised (0..1); `random01` picks between the two constants.
  float evaluate(float time, float random01) const {
    switch (mode) {
      case CurveMode::Constant:
        return constant;
      case CurveMode::TwoConstants:
        return constantMin + (constantMax - constantMin) * random01;
      case CurveMode::Curve:
        return curve.evaluate(time) * curveMultiplier;
    }
    return constant;
  }
  bool isConstant() const { return mode == CurveMode::Constant; }
};

}  // namespace glimora::fx
