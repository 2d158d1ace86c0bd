// Input of the current frame: touches with their phases, the back key, fire buttons, and the
// text typed on a keyboard.
//
// The host queues what happened since the last frame (`queue`); the frame takes it as the
// snapshot that every component reads during that frame. The first touch also drives the
// "mouse button 0" queries, as on a phone.
//
// Typed text arrives as UTF-8, already composed by the host (a keyboard layout, an input
// method). Backspace is its own key: the host reports the physical key as Backspace only while
// something takes text (`textInputActive`), and as the back key otherwise, the way a phone's
// back button and its on-screen keyboard's delete key differ.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace glimora::engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vec2 position{0.0f};       // screen pixels, origin bottom left
  Vec2 deltaPosition{0.0f};  // since the previous frame
  TouchPhase phase = TouchPhase::Began;
};

enum class Key { Back, Escape = Back, Space, Enter, Backspace };

struct InputSnapshot {
  std::vector<Touch> touches;
  std::set<Key> keysDown;             // went down this frame
  std::set<std::string> buttonsDown;  // "Fire1", ... went down this frame
  std::set<std::string> buttonsHeld;
  std::string text;  // typed this frame, UTF-8
};

class Input {
 public:
  static int touchCount();
  static const Touch& getTouch(int index);
  static const std::vector<Touch>& touches();
  static bool getKeyDown(Key key);
  static bool getButtonDown(const std::string& name);
  static bool getButton(const std::string& name);
  static bool getMouseButtonDown(int button);  // the first touch began this frame
  static bool getMouseButton(int button);      // a first touch is down
  static bool getMouseButtonUp(int button);    // the first touch ended this frame
  static Vec2 mousePosition();                 // of the first touch, or where it last was
  // The text typed since the previous frame (UTF-8; empty when none).
  static const std::string& textTyped();

  // Whether an element takes typed text this frame (a focused text field says so during the
  // frame; each frame starts without). The host reads it between frames to tell Backspace
  // from the back key.
  static bool textInputActive();
  static void setTextInputActive(bool on);

  // Host side: what the next frame sees.
  static void queue(InputSnapshot snapshot);
  // Called by the frame (step 2).
  static void beginFrame();
  static void reset();
};

}  // namespace glimora::engine
