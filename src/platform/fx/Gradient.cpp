/*
 * Stores colour and alpha keys as two independent lists and samples them at a time. setKeys checks
 * and sorts the keys, and evaluate relies on that order when it searches for the pair around `t`.
 */
#include "platform/fx/Gradient.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace glimora::fx {
namespace {

void checkTime(float t, const char* what) {
  // The negated test also catches NaN, which would break the sort.
  if (!(t >= 0.0f && t <= 1.0f)) {
    throw std::invalid_argument(std::string("gradient ") + what +
                                " key time must be within 0..1, not " + std::to_string(t));
  }
}

// Linear (or held) interpolation through keys sorted by time.
template <class Key, class Value, class Get>
Value sampleKeys(const std::vector<Key>& keys, float t, bool fixed, Get get) {
  // `keys` must not be empty; evaluate checks this before calling. Times outside the keys' span
  // take the nearest end key.
  if (t <= keys.front().time) return get(keys.front());
  if (t >= keys.back().time) return get(keys.back());
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].time) {
      // Fixed mode takes the key at or after `t`, not the one before: with keys at 0, 0.5 and 1, t
      // = 0.2 gives the key at 0.5.
      if (fixed) return get(keys[i]);
      const Key& a = keys[i - 1];
      const Key& b = keys[i];
      float span = b.time - a.time;
      // For keys at 0.2 and 0.6, t = 0.3 gives f = 0.25.
      float f = span > 0.0f ? (t - a.time) / span : 1.0f;
      return get(a) + (get(b) - get(a)) * f;
    }
  }
  return get(keys.back());
}

}  // namespace

Gradient::Gradient(std::vector<GradientColorKey> colorKeys,
                   std::vector<GradientAlphaKey> alphaKeys) {
  setKeys(std::move(colorKeys), std::move(alphaKeys));
}

Gradient Gradient::between(const Color& from, const Color& to) {
  return Gradient({{from, 0.0f}, {to, 1.0f}}, {{from.a, 0.0f}, {to.a, 1.0f}});
}

void Gradient::setKeys(std::vector<GradientColorKey> colorKeys,
                       std::vector<GradientAlphaKey> alphaKeys) {
  // All keys are checked before any is stored, so a throw leaves the gradient's old keys in place.
  for (auto& k : colorKeys) {
    checkTime(k.time, "colour");
    if (!std::isfinite(k.color.r) || !std::isfinite(k.color.g) || !std::isfinite(k.color.b)) {
      throw std::invalid_argument("gradient colour key must be finite");
    }
  }
  for (auto& k : alphaKeys) {
    checkTime(k.time, "alpha");
    if (!std::isfinite(k.alpha)) throw std::invalid_argument("gradient alpha key must be finite");
  }
  auto byTime = [](auto& a, auto& b) { return a.time < b.time; };
  // Stable, so keys with equal times keep the order given. In blend mode two inner keys at one
  // time make a hard step: the first ends the span before it, the second starts the span after.
  std::stable_sort(colorKeys.begin(), colorKeys.end(), byTime);
  std::stable_sort(alphaKeys.begin(), alphaKeys.end(), byTime);
  colorKeys_ = std::move(colorKeys);
  alphaKeys_ = std::move(alphaKeys);
}

Color Gradient::evaluate(float t) const {
  // clamp would pass NaN through, so it is turned into 0 first.
  t = std::clamp(std::isnan(t) ? 0.0f : t, 0.0f, 1.0f);
  const bool fixed = mode == GradientMode::Fixed;
  engine::Vec3 rgb(1.0f);
  if (!colorKeys_.empty()) {
    rgb = sampleKeys<GradientColorKey, engine::Vec3>(
        colorKeys_, t, fixed, [](const GradientColorKey& k) { return engine::Vec3(k.color); });
  }
  float alpha = 1.0f;
  if (!alphaKeys_.empty()) {
    alpha = sampleKeys<GradientAlphaKey, float>(alphaKeys_, t, fixed,
                                                [](const GradientAlphaKey& k) { return k.alpha; });
  }
  return Color(rgb, alpha);
}

}  // namespace glimora::fx
