/*
 * Holds input in two snapshots: queue stores what the host reports in next, and beginFrame moves
 * it to current, which the queries read, so their answers stay the same through a frame. All
 * methods share one static State, and the references they return hold only until the next
 * beginFrame or reset.
 */
#include "platform/engine/Input.h"

#include <stdexcept>

namespace glimora::engine {
namespace {
struct State {
  InputSnapshot current;
  InputSnapshot next;
  Vec2 lastPosition{0.0f};
  bool textInputActive = false;
};
State& state() {
  static State s;
  return s;
}
}  // namespace

int Input::touchCount() {
  return static_cast<int>(state().current.touches.size());
}

const Touch& Input::getTouch(int index) {
  auto& t = state().current.touches;
  if (index < 0 || index >= static_cast<int>(t.size())) {
    throw std::out_of_range("no touch " + std::to_string(index) + " this frame");
  }
  return t[static_cast<std::size_t>(index)];
}

const std::vector<Touch>& Input::touches() {
  return state().current.touches;
}

bool Input::getKeyDown(Key key) {
  return state().current.keysDown.count(key) > 0;
}
bool Input::getButtonDown(const std::string& name) {
  return state().current.buttonsDown.count(name) > 0;
}
// Counts a name in buttonsDown as held too, so a button pressed and released between two frames
// still reads as held for one.
bool Input::getButton(const std::string& name) {
  return state().current.buttonsHeld.count(name) > 0 || getButtonDown(name);
}

bool Input::getMouseButtonDown(int button) {
  auto& t = state().current.touches;
  return button == 0 && !t.empty() && t.front().phase == TouchPhase::Began;
}
bool Input::getMouseButton(int button) {
  auto& t = state().current.touches;
  return button == 0 && !t.empty() && t.front().phase != TouchPhase::Ended &&
         t.front().phase != TouchPhase::Canceled;
}
bool Input::getMouseButtonUp(int button) {
  auto& t = state().current.touches;
  return button == 0 && !t.empty() && t.front().phase == TouchPhase::Ended;
}
Vec2 Input::mousePosition() {
  auto& s = state();
  return s.current.touches.empty() ? s.lastPosition : s.current.touches.front().position;
}

const std::string& Input::textTyped() {
  return state().current.text;
}

bool Input::textInputActive() {
  return state().textInputActive;
}

void Input::setTextInputActive(bool on) {
  state().textInputActive = on;
}

// Replaces the waiting snapshot whole; nothing is merged.
void Input::queue(InputSnapshot snapshot) {
  state().next = std::move(snapshot);
}

void Input::beginFrame() {
  auto& s = state();
  s.current = std::move(s.next);
  // Emptied so that a frame with nothing queued sees no input instead of repeating the last
  // presses.
  s.next = {};
  s.textInputActive = false;
  // Kept for mousePosition once the touches are gone.
  if (!s.current.touches.empty()) s.lastPosition = s.current.touches.front().position;
}

void Input::reset() {
  state() = {};
}

}  // namespace glimora::engine
