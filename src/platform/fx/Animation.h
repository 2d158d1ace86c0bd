// Animation players: named clips played on this object and its descendants.
//
//  - play() plays the default clip, play(name) the clip of that name; the other clips stop.
//    A clip that is already playing goes on from where it is (stop it first to rewind).
//  - stop() stops every clip, stop(name) one; a stopped clip rewinds to 0 and its last pose
//    stays.
//  - Each frame (the effects systems) every playing clip advances by the frame's duration
//    times its speed and is sampled; in the frame a clip starts it is sampled at its start.
//    A clip with WrapMode::Once stops when it passes its end (sampled at the end first).
//    Events passed during a frame are raised in time order.
//  - With playAutomatically the default clip plays whenever the player becomes enabled on an
//    active object; disabling it stops every clip.
// Unknown clip names are logged and refused (play returns false); state(name) is null for
// one, operator[] throws std::out_of_range naming it. Main thread only.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/fx/AnimationClip.h"
#include "platform/fx/AnimationState.h"

namespace glimora::fx {

class FxWorld;

class Animation : public engine::Component {
 public:
  // Adds (or replaces) the clip under `name` (the clip's own name when empty).
  void addClip(std::shared_ptr<AnimationClip> clip, std::string name = "");
  void removeClip(std::string_view name);
  // The default clip (added under its name if it is new).
  void setClip(std::shared_ptr<AnimationClip> clip);
  std::shared_ptr<AnimationClip> clip() const;
  int clipCount() const { return static_cast<int>(states_.size()); }

  bool playAutomatically = true;

  bool play();
  bool play(std::string_view name);
  void stop();
  void stop(std::string_view name);
  bool isPlaying() const;
  bool isPlaying(std::string_view name) const;

  AnimationState* state(std::string_view name);
  AnimationState& operator[](std::string_view name);

  // Raised with an event's name when playback passes it.
  engine::Event<const std::string&> animationEvent;

  // One frame of playback (the effects systems call it).
  void advance(float dt);

 protected:
  void onCreated() override;
  void onEnabled() override;
  void onDisabled() override;
  void onDestroyed() override;

 private:
  struct Entry {
    AnimationState state;
    bool fresh = false;  // started this frame: sample at its start
  };
  Entry* entry(std::string_view name);

  std::deque<Entry> states_;  // stable addresses for state()
  std::string defaultName_;
  std::weak_ptr<FxWorld> world_;
};

// Advances one clip's time and samples it onto `root`: the wrap logic shared by animation
// players and controllers. Returns false when a Once clip has ended (its state stops).
bool advanceClip(AnimationState& state, float dt, bool fresh, engine::SceneObject& root,
                 const std::function<void(const AnimationEvent&)>& onEvent, bool holdAtEnd);

}  // namespace glimora::fx
