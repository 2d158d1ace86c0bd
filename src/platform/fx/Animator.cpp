/*
 * Keeps named states and drives the current one through the shared advanceClip. play selects a
 * state and marks it fresh; advance then moves it each frame and raises the events it passed.
 * States are held by pointer, so current_ stays valid while addState grows the list. The
 * controller registers with the scene's FxWorld on creation and leaves it on destruction.
 */
#include "platform/fx/Animator.h"

#include <cmath>
#include <stdexcept>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/Animation.h"
#include "platform/fx/FxWorld.h"

namespace glimora::fx {

void Animator::onCreated() {
  auto world = FxWorld::of(scene());
  world_ = world;
  world->animators.add(this);
}

void Animator::onEnabled() {
  if (!default_.empty()) play(default_);
}

// current_ is kept, so currentState still names the interrupted state; enabling again starts the
// default state instead.
void Animator::onDisabled() {
  playing_ = false;
}

void Animator::onDestroyed() {
  if (auto world = world_.lock()) world->animators.remove(this);
}

AnimationState* Animator::find(std::string_view name) {
  for (auto& s : states_) {
    if (s->name == name) return s.get();
  }
  return nullptr;
}

void Animator::addState(std::string name, std::shared_ptr<AnimationClip> clip) {
  if (!clip) throw std::invalid_argument("Animator::addState: no clip given");
  if (name.empty()) throw std::invalid_argument("Animator::addState: a state needs a name");
  // Reusing a name swaps the clip inside the existing state, so its time and speed carry over and
  // current_ stays valid.
  if (AnimationState* s = find(name)) {
    s->clip = std::move(clip);
    s->wrapMode = s->clip->wrapMode;
    return;
  }
  auto s = std::make_unique<AnimationState>();
  s->name = name;
  s->wrapMode = clip->wrapMode;
  s->clip = std::move(clip);
  states_.push_back(std::move(s));
  if (default_.empty()) default_ = std::move(name);
}

bool Animator::setDefaultState(std::string_view name) {
  if (!find(name)) {
    engine::Log::line("Animator on '" + object().path() + "' has no state named '" +
                      std::string(name) + "'");
    return false;
  }
  default_ = std::string(name);
  return true;
}

bool Animator::play(std::string_view state, float normalizedTime) {
  AnimationState* s = find(state);
  if (!s) {
    engine::Log::line("Animator on '" + object().path() + "' has no state named '" +
                      std::string(state) + "'");
    return false;
  }
  if (!std::isfinite(normalizedTime)) normalizedTime = 0.0f;
  current_ = s;
  // On a 4 second clip, 0.25 starts at 1 second. Playing the current state again also resets its
  // time.
  s->time = normalizedTime * s->length();
  s->playing = true;
  playing_ = true;
  fresh_ = true;
  return true;
}

void Animator::setSpeed(float speed) {
  if (!std::isfinite(speed)) throw std::invalid_argument("animator speed must be finite");
  speed_ = speed;
}

void Animator::advance(float dt) {
  if (!playing_ || !current_) return;
  const bool fresh = fresh_;
  // Cleared before anything else runs, so a play() made by an event handler below can set it again
  // for the next frame.
  fresh_ = false;
  std::vector<std::string> fired;
  const float saved = current_->speed;
  // State speed 2 and controller speed 0.5 advance at 1. The state's own speed is put back
  // afterwards, or the factor would compound every frame.
  current_->speed = saved * speed_;
  advanceClip(
      *current_, dt, fresh, object(),
      [&fired](const AnimationEvent& e) { fired.push_back(e.name); }, true);
  current_->speed = saved;
  // Handlers run once the state is settled, so one may call play() and change current_ without
  // disturbing this frame.
  for (const std::string& name : fired)
    animationEvent.raise(name);
}

}  // namespace glimora::fx
