// The device the game runs on: screen, identifier and granted permissions. The host sets
// them (the headless host from the scenario's "device").
#pragma once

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

 private:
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
