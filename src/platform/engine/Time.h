// Scene time, read by every component. Written only by the frame (Scene::tick).
#pragma once

#include <cstdint>

namespace glimora::engine {

class Time {
 public:
  // Seconds since the previous frame (the host's fixed step when headless).
  static double deltaTime() { return delta_; }
  // Scene seconds at the start of the current frame; 0 before the first frame.
  static double time() { return time_; }
  // Frames run so far; the first frame is frame 1.
  static std::int64_t frameCount() { return frames_; }

  // Comparisons of scene times tolerate this much floating-point noise, so a wait of 0.3 s
  // started at t ends in the frame whose time is t + 0.3 even when the sum rounds below it.
  static constexpr double EPSILON = 1e-7;

 private:
  friend class Scene;
  static void reset() { delta_ = 0.0, time_ = 0.0, frames_ = 0; }
  static inline double delta_ = 0.0;
  static inline double time_ = 0.0;
  static inline std::int64_t frames_ = 0;
};

}  // namespace glimora::engine
