// The device the game runs on: screen, identifier and granted permissions. The host sets
// them (the headless host from the scenario's "device").
#pragma once

#include <functional>
#include <map>
#include <string>

namespace glimora::engine {

enum class ScreenOrientation { AutoRotation, Portrait, Landscape };

class Screen {
 public:
  // The orientation the app locks the screen to (the desktop window keeps its shape).
  static ScreenOrientation orientation() { return orientation_; }
  static void setOrientation(ScreenOrientation o) { orientation_ = o; }
  static int width() { return width_; }
  static int height() { return height_; }
  static void setSize(int width, int height) { width_ = width, height_ = height; }

  // How long the idle device waits before the screen sleeps: NEVER_SLEEP keeps it awake (a
  // game scene, while it runs), SYSTEM_SETTING leaves it to the system. Each scene load goes
  // back to the system's setting. The host carries it out (the desktop holds off the screen
  // saver; headless there is no screen to keep awake).
  static constexpr int NEVER_SLEEP = -1;
  static constexpr int SYSTEM_SETTING = -2;
  static int sleepTimeout() { return sleepTimeout_; }
  static void setSleepTimeout(int value) {
    sleepTimeout_ = value;
    if (sleepHandler_) sleepHandler_(value);
  }
  // The host's part; none by default.
  static void setSleepTimeoutHandler(std::function<void(int)> handler) {
    sleepHandler_ = std::move(handler);
  }

 private:
  static inline int sleepTimeout_ = SYSTEM_SETTING;
  static inline std::function<void(int)> sleepHandler_;
  static inline int width_ = 1080;
  static inline int height_ = 1920;
  static inline ScreenOrientation orientation_ = ScreenOrientation::AutoRotation;
};

class Device {
 public:
  static const std::string& identifier() { return identifier_; }
  static void setIdentifier(std::string id) { identifier_ = std::move(id); }
  // Runtime permissions ("camera", "microphone"); absent means not granted yet.
  static bool hasPermission(const std::string& name) {
    auto it = permissions_.find(name);
    return it != permissions_.end() && it->second;
  }
  static void setPermission(const std::string& name, bool granted) { permissions_[name] = granted; }
  static void clearPermissions() { permissions_.clear(); }

 private:
  static inline std::string identifier_ = "glimora-device";
  static inline std::map<std::string, bool> permissions_;
};

}  // namespace glimora::engine
