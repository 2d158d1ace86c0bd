/*
 * Plays named clips on a scene object. The component joins its scene's FxWorld when created and
 * leaves it when destroyed. Playing and stopping only change the flags and times of its entries;
 * advance then moves the playing ones on through advanceClip, which reports the events passed,
 * maps the running time into the clip and samples it onto the object.
 */
#include "platform/fx/Animation.h"

#include <cmath>
#include <stdexcept>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/fx/FxWorld.h"

namespace glimora::fx {

// Returns false when there is no clip or a Once clip has run out, which tells the caller to stop
// it. A fresh step leaves the time alone, so the first pose shown is the starting one and not one
// already dt further on.
bool advanceClip(AnimationState& s, float dt, bool fresh, engine::SceneObject& root,
                 const std::function<void(const AnimationEvent&)>& onEvent, bool holdAtEnd) {
  if (!s.clip) return false;
  const float len = s.clip->length();
  const float before = s.time;
  if (!fresh) s.time += dt * s.speed;
  const float now = s.time;
  // Events: passed in the unwrapped timeline, mapped into the clip's cycles.
  if (!fresh && now != before && len > 0.0f && !s.clip->events().empty()) {
    const float lo = std::min(before, now), hi = std::max(before, now);
    if (s.wrapMode == WrapMode::Loop || s.wrapMode == WrapMode::PingPong) {
      const auto first = static_cast<long>(std::floor(lo / len));
      const auto last = static_cast<long>(std::floor(hi / len));
      // With a length of 2, a step from 1.5 to 2.5 touches cycles 0 and 1 and asks for 1.5 to 2.5,
      // then -0.5 to 0.5. The cap bounds the work when a step spans a huge number of cycles.
      for (long c = first; c <= last && c - first < 1000; ++c) {
        const float base = static_cast<float>(c) * len;
        s.clip->eventsBetween(lo - base, hi - base, onEvent);
      }
    } else {
      s.clip->eventsBetween(lo, std::min(hi, len), onEvent);
    }
  } else if (fresh && onEvent) {
    // A fresh step covers no time span, so events placed at exactly 0 are raised here.
    for (const AnimationEvent& e : s.clip->events()) {
      if (e.time == 0.0f) onEvent(e);
    }
  }
  float at = now;
  bool ended = false;
  switch (s.wrapMode) {
    case WrapMode::Loop:
      // Using floor keeps negative times in range when playing backwards: -0.5 with a length of 2
      // gives 1.5.
      at = len > 0.0f ? now - std::floor(now / len) * len : 0.0f;
      break;
    case WrapMode::PingPong: {
      if (len <= 0.0f) {
        at = 0.0f;
        break;
      }
      // One cycle is there and back. With a length of 2, time 3 lies on the way back and samples
      // at 4 - 3 = 1.
      const float cycle = now - std::floor(now / (2.0f * len)) * 2.0f * len;
      at = cycle <= len ? cycle : 2.0f * len - cycle;
      break;
    }
    case WrapMode::ClampForever:
      at = std::clamp(now, 0.0f, len);
      break;
    case WrapMode::Once:
      at = std::clamp(now, 0.0f, len);
      // Backward play ends at 0 instead of at the length. A fresh step does not end the clip, so
      // its pose is shown at least once, and holdAtEnd keeps it going on the last pose.
      ended = (s.speed >= 0.0f ? now >= len : now <= 0.0f) && !fresh && !holdAtEnd;
      break;
  }
  s.clip->sample(root, at);
  return !ended;
}

void Animation::onCreated() {
  auto world = FxWorld::of(scene());
  world_ = world;
  world->animations.add(this);
}

void Animation::onEnabled() {
  if (playAutomatically && !defaultName_.empty()) play();
}

void Animation::onDisabled() {
  stop();
}

void Animation::onDestroyed() {
  // The lock fails once the world is gone, and then there is no list to leave.
  if (auto world = world_.lock()) world->animations.remove(this);
}

// The result points into states_, so do not keep it across a change to the clips.
Animation::Entry* Animation::entry(std::string_view name) {
  for (Entry& e : states_) {
    if (e.state.name == name) return &e;
  }
  return nullptr;
}

void Animation::addClip(std::shared_ptr<AnimationClip> clip, std::string name) {
  if (!clip) throw std::invalid_argument("Animation::addClip: no clip given");
  if (name.empty()) name = clip->name();
  // Replacing a clip keeps the entry's time and playing flag but takes the new clip's wrap mode.
  if (Entry* e = entry(name)) {
    e->state.clip = std::move(clip);
    e->state.wrapMode = e->state.clip->wrapMode;
    return;
  }
  Entry e;
  e.state.name = name;
  e.state.wrapMode = clip->wrapMode;
  e.state.clip = std::move(clip);
  states_.push_back(std::move(e));
}

void Animation::removeClip(std::string_view name) {
  std::erase_if(states_, [name](const Entry& e) { return e.state.name == name; });
  // Without this the default would name a clip that no longer exists.
  if (defaultName_ == name) defaultName_.clear();
}

void Animation::setClip(std::shared_ptr<AnimationClip> clip) {
  // Clears only the default; the clips already added stay.
  if (!clip) {
    defaultName_.clear();
    return;
  }
  std::string name = clip->name();
  if (!entry(name)) addClip(clip, name);
  defaultName_ = name;
}

std::shared_ptr<AnimationClip> Animation::clip() const {
  for (const Entry& e : states_) {
    if (e.state.name == defaultName_) return e.state.clip;
  }
  return nullptr;
}

bool Animation::play() {
  if (defaultName_.empty()) {
    engine::Log::line("Animation on '" + object().path() + "' has no default clip to play");
    return false;
  }
  return play(defaultName_);
}

bool Animation::play(std::string_view name) {
  Entry* target = entry(name);
  if (!target) {
    engine::Log::line("Animation on '" + object().path() + "' has no clip named '" +
                      std::string(name) + "'");
    return false;
  }
  // Checked before anything changes, so a refused call leaves the other clips as they were.
  if (!isActiveAndEnabled()) return false;
  for (Entry& e : states_) {
    if (&e != target && e.state.playing) {
      e.state.playing = false;
      e.state.time = 0.0f;
    }
  }
  // A clip already playing carries on without a restart. The time is not reset here, so one set
  // through state() beforehand is where play begins.
  if (!target->state.playing) {
    target->state.playing = true;
    target->fresh = true;
  }
  return true;
}

// Rewinds without sampling, so the object keeps the last pose it was given.
void Animation::stop() {
  for (Entry& e : states_) {
    e.state.playing = false;
    e.state.time = 0.0f;
  }
}

void Animation::stop(std::string_view name) {
  if (Entry* e = entry(name)) {
    e->state.playing = false;
    e->state.time = 0.0f;
  }
}

bool Animation::isPlaying() const {
  for (const Entry& e : states_) {
    if (e.state.playing) return true;
  }
  return false;
}

bool Animation::isPlaying(std::string_view name) const {
  for (const Entry& e : states_) {
    if (e.state.name == name) return e.state.playing;
  }
  return false;
}

AnimationState* Animation::state(std::string_view name) {
  Entry* e = entry(name);
  return e ? &e->state : nullptr;
}

AnimationState& Animation::operator[](std::string_view name) {
  if (AnimationState* s = state(name)) return *s;
  throw std::out_of_range("Animation on '" + object().path() + "' has no clip named '" +
                          std::string(name) + "'");
}

// Event names are copied, so they stay valid if a listener removes the clip they came from. A clip
// that ends is rewound before the events go out, so a listener can play it again from the start.
void Animation::advance(float dt) {
  // Events are raised after the walk: a listener may change the clips.
  std::vector<std::string> fired;
  for (Entry& e : states_) {
    if (!e.state.playing) continue;
    const bool fresh = e.fresh;
    e.fresh = false;
    const bool goesOn = advanceClip(
        e.state, dt, fresh, object(),
        [&fired](const AnimationEvent& ev) { fired.push_back(ev.name); }, false);
    if (!goesOn) {
      e.state.playing = false;
      e.state.time = 0.0f;
    }
  }
  for (const std::string& name : fired)
    animationEvent.raise(name);
}

}  // namespace glimora::fx
