// Animation controllers: a set of named states (each a clip) of which one plays, chosen by
// play(state). Enabling the controller (on an active object) starts its default state (the
// first added unless set) from the beginning; disabling it stops playback and leaves the last
// pose. A state whose clip does not loop holds its last pose at the end. Unknown state names
// are logged and refused. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/fx/AnimationClip.h"
#include "platform/fx/AnimationState.h"

namespace glimora::fx {

class FxWorld;

class Animator : public engine::Component {
 public:
  void addState(std::string name, std::shared_ptr<AnimationClip> clip);
  bool setDefaultState(std::string_view name);
  const std::string& defaultState() const { return default_; }

  // Starts `state` at `normalizedTime` (0..1 of its clip).
  bool play(std::string_view state, float normalizedTime = 0.0f);
  bool isPlaying() const { return current_ != nullptr && playing_; }
  // The state playing (empty when none).
  std::string currentState() const { return current_ ? current_->name : std::string(); }
  // Seconds into the current state's clip, unwrapped.
  float stateTime() const { return current_ ? current_->time : 0.0f; }

  float speed() const { return speed_; }
  void setSpeed(float speed);

  engine::Event<const std::string&> animationEvent;

  // One frame of playback (the effects systems call it).
  void advance(float dt);

 protected:
  void onCreated() override;
  void onEnabled() override;
  void onDisabled() override;
  void onDestroyed() override;

 private:
  AnimationState* find(std::string_view name);

  std::vector<std::unique_ptr<AnimationState>> states_;
  std::string default_;
  AnimationState* current_ = nullptr;
  bool playing_ = false;
  bool fresh_ = false;
  float speed_ = 1.0f;
  std::weak_ptr<FxWorld> world_;
};

}  // namespace glimora::fx
