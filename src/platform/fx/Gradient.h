// Colour gradients over a normalised time in [0, 1]: colour keys and alpha keys, blended
// linearly (or held, in fixed mode). With no key of a kind the gradient is white / opaque.
// A value type. Not thread-safe for concurrent writes.
#pragma once

#include <vector>

#include "platform/fx/Color.h"

namespace glimora::fx {

struct GradientColorKey {
  Color color{1.0f};  // the alpha of a colour key is ignored
  float time = 0.0f;
};

struct GradientAlphaKey {
  float alpha = 1.0f;
  float time = 0.0f;
};

enum class GradientMode { Blend, Fixed };

class Gradient {
 public:
  Gradient() = default;
  // REQUIRES: key times within [0, 1] and finite values; throws std::invalid_argument
  // otherwise. Keys may come in any order.
  Gradient(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
  // A two-key gradient from `from` to `to` (alphas included).
  static Gradient between(const Color& from, const Color& to);

  void setKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
  const std::vector<GradientColorKey>& colorKeys() const { return colorKeys_; }
  const std::vector<GradientAlphaKey>& alphaKeys() const { return alphaKeys_; }

  GradientMode mode = GradientMode::Blend;

  // The colour at `t` (clamped to [0, 1]).
  Color evaluate(float t) const;

 private:
  std::vector<GradientColorKey> colorKeys_;
  std::vector<GradientAlphaKey> alphaKeys_;
};

}  // namespace glimora::fx
