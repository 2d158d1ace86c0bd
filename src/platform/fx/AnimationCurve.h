// Keyframed curves: a value over time through keys with tangents (cubic Hermite segments).
//
// Used for distance roll-off of sounds, particle values over a lifetime and animation clips.
// Keys are kept sorted by time, at most one key per time. Before the first key and after the
// last one the curve holds the end values. A key's tangents are slopes (value per unit of
// time); an infinite tangent makes the segment a step that holds the left key's value.
// Values, not shared state: copy freely. Not thread-safe for concurrent writes.
#pragma once

#include <initializer_list>
#include <vector>

namespace glimora::fx {

struct Keyframe {
  float time = 0.0f;
  float value = 0.0f;
  float inTangent = 0.0f;
  float outTangent = 0.0f;
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  // REQUIRES: finite times and values; throws std::invalid_argument otherwise. Keys may come
  // in any order; a later key at the time of an earlier one is refused (invalid_argument).
  AnimationCurve(std::initializer_list<Keyframe> keys);
  explicit AnimationCurve(const std::vector<Keyframe>& keys);

  // A straight line from (t0, v0) to (t1, v1).
  static AnimationCurve linear(float t0, float v0, float t1, float v1);
  // A constant value between t0 and t1.
  static AnimationCurve constant(float t0, float t1, float value);
  // An S-curve from (t0, v0) to (t1, v1) with flat ends.
  static AnimationCurve easeInOut(float t0, float v0, float t1, float v1);

  // Inserts a key in time order and returns its index, or -1 when a key already sits at that
  // time (nothing changes). Throws std::invalid_argument for a non-finite time or value.
  int addKey(const Keyframe& key);
  int addKey(float time, float value) { return addKey(Keyframe{time, value, 0.0f, 0.0f}); }
  // Replaces the key at `index` (re-sorting); returns its new index, or -1 when another key
  // already sits at the new time. Throws std::out_of_range for a bad index.
  int moveKey(int index, const Keyframe& key);
  void removeKey(int index);

  int length() const { return static_cast<int>(keys_.size()); }
  const Keyframe& operator[](int index) const;
  const std::vector<Keyframe>& keys() const { return keys_; }

  // Both tangents of the key at `index` become 0 (the curve is level through the key).
  void setFlatTangents(int index);
  // Both tangents of the key at `index` become one slope that blends the secants to its
  // neighbours: ((1 + weight) * incoming + (1 - weight) * outgoing) / 2, `weight` clamped to
  // [-1, 1]. An end key takes the secant to its only neighbour. A curve of one key is level.
  void smoothTangents(int index, float weight);

  // The curve's value at `time` (the end values beyond the ends; 0 for a curve with no key).
  float evaluate(float time) const;

 private:
  int checkedIndex(int index) const;
  std::vector<Keyframe> keys_;
};

}  // namespace glimora::fx
