// Animation clips: curves over time bound to properties of an object and its descendants, plus
// named events at given times.
//
// A binding names the animated object by its path below the animated root ("" is the root,
// "Spiral/Tip" a grandchild) and a property:
//   "localPosition.x|y|z", "localEulerAngles.x|y|z", "localScale.x|y|z",
//   "active" (shown while the value is 0.5 or more),
//   "light.intensity", "light.range", "light.color.r|g|b|a"   (the object's Light),
//   "material.<name>"                  a number of the renderer's own material,
//   "material.<name>.r|g|b|a"          a colour channel ("material._TexTintColor.a"),
//   "material.<name>.offset.x|y"       a texture offset ("material._MainTex.offset.x"),
//   "material.<name>.scale.x|y"        a texture scale.
// An unknown property is refused with std::invalid_argument naming it. A binding whose object
// or component is missing when sampled is skipped.
//
// The clip's length is the time of its last key (or event) unless set. Immutable while
// played is the intended use: share clips between players (std::shared_ptr). Main thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fx/AnimationCurve.h"

namespace glimora::engine {
class SceneObject;
}

namespace glimora::fx {

// What happens when playback passes the end of a clip.
//   Once: the player stops at the end (the last pose stays);
//   Loop: it starts over;
//   PingPong: it plays back and forth;
//   ClampForever: it holds the last pose and keeps playing.
enum class WrapMode { Once, Loop, PingPong, ClampForever };

struct AnimationEvent {
  float time = 0.0f;
  std::string name;
};

class AnimationClip {
 public:
  explicit AnimationClip(std::string name);

  const std::string& name() const { return name_; }
  WrapMode wrapMode = WrapMode::Once;

  void setCurve(std::string path, std::string_view property, AnimationCurve curve);
  // REQUIRES: a finite time >= 0 and a name (std::invalid_argument otherwise).
  void addEvent(float time, std::string name);
  const std::vector<AnimationEvent>& events() const { return events_; }

  float length() const;
  // REQUIRES: finite and >= 0 (std::invalid_argument). 0 goes back to the last key's time.
  void setLength(float seconds);

  // Applies every binding at `time` (seconds, already wrapped) to `root` and its descendants.
  void sample(engine::SceneObject& root, float time) const;
  // Calls `fn` with each event whose time lies in (from, to] (from < to), in time order.
  void eventsBetween(float from, float to,
                     const std::function<void(const AnimationEvent&)>& fn) const;

  std::size_t curveCount() const { return bindings_.size(); }

 private:
  enum class Target {
    Position,
    Euler,
    Scale,
    Active,
    LightIntensity,
    LightRange,
    LightColor,
    MaterialFloat,
    MaterialColor,
    MaterialOffset,
    MaterialScale
  };
  struct Binding {
    std::string path;
    Target target;
    int axis;
    std::string materialProperty;
    AnimationCurve curve;
  };
  static Binding parse(std::string path, std::string_view property);

  std::string name_;
  std::vector<Binding> bindings_;
  std::vector<AnimationEvent> events_;
  float length_ = 0.0f;
};

}  // namespace glimora::fx
