/*
 * Stores keys sorted by time with no two at the same time, and evaluates the cubic between
 * neighbouring keys. The constructors and factories all insert through addKey, and moveKey ends in
 * it, so ordering and the duplicate test live in one place. evaluate and smoothTangents depend on
 * that: they search by time and divide by the gap between keys, which must not be zero.
 */
#include "platform/fx/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace glimora::fx {
namespace {

// A NaN time would break the ordering that the binary searches need. Tangents are not checked,
// because an infinite one is a valid way to ask for a step.
void checkFinite(const Keyframe& k) {
  if (!std::isfinite(k.time) || !std::isfinite(k.value)) {
    throw std::invalid_argument("curve key must have a finite time and value, not (" +
                                std::to_string(k.time) + ", " + std::to_string(k.value) + ")");
  }
}

}  // namespace

AnimationCurve::AnimationCurve(std::initializer_list<Keyframe> keys)
    : AnimationCurve(std::vector<Keyframe>(keys)) {}

AnimationCurve::AnimationCurve(const std::vector<Keyframe>& keys) {
  for (const Keyframe& k : keys) {
    if (addKey(k) < 0) {
      throw std::invalid_argument("curve has two keys at time " + std::to_string(k.time));
    }
  }
}

AnimationCurve AnimationCurve::linear(float t0, float v0, float t1, float v1) {
  // From (0, 1) to (2, 5) the slope is 2, and using it at both ends makes the cubic a straight
  // line. Equal times skip the division, but the constructor then throws for the duplicate key.
  float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
  return AnimationCurve{{t0, v0, slope, slope}, {t1, v1, slope, slope}};
}

AnimationCurve AnimationCurve::constant(float t0, float t1, float value) {
  return AnimationCurve{{t0, value, 0.0f, 0.0f}, {t1, value, 0.0f, 0.0f}};
}

AnimationCurve AnimationCurve::easeInOut(float t0, float v0, float t1, float v1) {
  return AnimationCurve{{t0, v0, 0.0f, 0.0f}, {t1, v1, 0.0f, 0.0f}};
}

int AnimationCurve::addKey(const Keyframe& key) {
  checkFinite(key);
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key.time,
                             [](const Keyframe& k, float t) { return k.time < t; });
  if (it != keys_.end() && it->time == key.time) return -1;
  it = keys_.insert(it, key);
  return static_cast<int>(it - keys_.begin());
}

int AnimationCurve::checkedIndex(int index) const {
  if (index < 0 || index >= length()) {
    throw std::out_of_range("curve key index " + std::to_string(index) + " is outside 0.." +
                            std::to_string(length() - 1));
  }
  return index;
}

// All checks run before the erase, so a refused move leaves the curve untouched. With keys at 0, 1
// and 2, moving index 0 to time 1.5 returns 1: indices held by a caller may no longer fit.
int AnimationCurve::moveKey(int index, const Keyframe& key) {
  checkedIndex(index);
  checkFinite(key);
  for (int i = 0; i < length(); ++i) {
    if (i != index && keys_[i].time == key.time) return -1;
  }
  keys_.erase(keys_.begin() + index);
  return addKey(key);
}

void AnimationCurve::removeKey(int index) {
  keys_.erase(keys_.begin() + checkedIndex(index));
}

const Keyframe& AnimationCurve::operator[](int index) const {
  return keys_[checkedIndex(index)];
}

void AnimationCurve::setFlatTangents(int index) {
  Keyframe& k = keys_[checkedIndex(index)];
  k.inTangent = k.outTangent = 0.0f;
}

void AnimationCurve::smoothTangents(int index, float weight) {
  checkedIndex(index);
  weight = std::clamp(weight, -1.0f, 1.0f);
  auto secant = [this](int a, int b) {
    return (keys_[b].value - keys_[a].value) / (keys_[b].time - keys_[a].time);
  };
  const bool hasPrev = index > 0, hasNext = index + 1 < length();
  float slope = 0.0f;
  if (hasPrev && hasNext) {
    float in = secant(index - 1, index), out = secant(index, index + 1);
    // With secants 2 and 4, weight 0 gives 3, weight 1 gives the incoming 2 and weight -1 the
    // outgoing 4.
    slope = ((1.0f + weight) * in + (1.0f - weight) * out) * 0.5f;
  } else if (hasPrev) {
    slope = secant(index - 1, index);
  } else if (hasNext) {
    slope = secant(index, index + 1);
  }
  keys_[index].inTangent = keys_[index].outTangent = slope;
}

float AnimationCurve::evaluate(float time) const {
  if (keys_.empty()) return 0.0f;
  // Must precede the search: NaN compares false with every key, so upper_bound would return end().
  if (std::isnan(time)) return keys_.front().value;
  if (time <= keys_.front().time) return keys_.front().value;
  if (time >= keys_.back().time) return keys_.back().value;
  // The time now lies strictly between the first and last keys, so `hi` and the key before it both
  // exist. A time exactly on an inner key starts the segment to its right.
  auto hi = std::upper_bound(keys_.begin(), keys_.end(), time,
                             [](float t, const Keyframe& k) { return t < k.time; });
  const Keyframe& k1 = *hi;
  const Keyframe& k0 = *(hi - 1);
  const float dt = k1.time - k0.time;
  // Tangents are slopes per unit of time while `s` runs from 0 to 1, so they are scaled by the
  // segment's duration.
  const float m0 = k0.outTangent * dt, m1 = k1.inTangent * dt;
  if (!std::isfinite(m0) || !std::isfinite(m1)) return k0.value;
  const float s = (time - k0.time) / dt;
  const float s2 = s * s, s3 = s2 * s;
  const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
  const float h10 = s3 - 2.0f * s2 + s;
  const float h01 = -2.0f * s3 + 3.0f * s2;
  const float h11 = s3 - s2;
  // With flat keys (0, 0) and (2, 10), time 1 gives s = 0.5 and the value 5, while time 0.5 gives
  // s = 0.25 and only 1.5625: the curve eases in.
  return h00 * k0.value + h10 * m0 + h01 * k1.value + h11 * m1;
}

}  // namespace glimora::fx
