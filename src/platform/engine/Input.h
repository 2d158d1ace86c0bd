// Input of the current frame: touches with their phases, the back key, fire buttons.
//
// The host queues what happened since the last frame (`queue`); the frame takes it as the
// snapshot that every component reads during that frame. The first touch also drives the
// "mouse button 0" queries, as on a phone.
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

enum class Key { Back, Escape = Back, Space, Enter };

struct InputSnapshot {
  std::vector<Touch> touches;
  std::set<Key> keysDown;             // went down this frame
  std::set<std::string> buttonsDown;  // "Fire1", ... went down this frame
  std::set<std::string> buttonsHeld;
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

  // Host side: what the next frame sees.
  static void queue(InputSnapshot snapshot);
  // Called by the frame (step 2).
  static void beginFrame();
  static void reset();
};

}  // namespace glimora::engine
