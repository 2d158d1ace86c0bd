// The headless host: runs the scene at a fixed time step with no screen, on a simulated
// device, feeding scripted input and recording the trace.
//
// One host at a time (it owns the current Scene). Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "platform/engine/Input.h"
#include "platform/engine/Math.h"
#include "platform/engine/Scene.h"

namespace glimora::host {

class HeadlessHost {
 public:
  struct Options {
    int fps = 60;
    std::uint32_t seed = 1;
    std::optional<std::filesystem::path> dataDir;    // default: the engine's data folder
    std::optional<std::filesystem::path> tracePath;  // JSON Lines written as events happen
    bool echoLog = false;                            // log lines to stderr as well
  };

  explicit HeadlessHost(Options options);
  ~HeadlessHost();
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  engine::Scene& scene() { return *scene_; }
  int fps() const { return fps_; }
  double step() const { return 1.0 / fps_; }
  void setFps(int fps);

  // One frame: the simulated clock advances by one step, queued input is delivered, due local
  // notifications fire. Once the app has asked to quit, frames do nothing.
  void frame();
  // One frame of `dt` seconds (the desktop host's real frame time).
  void frame(double dt);
  // Frames until scene time has advanced by `seconds` (at least one frame for any positive
  // value), or until the app quits; returns the number of frames run.
  int advance(double seconds);

  // Input for the next frame. A touch that began stays down (stationary) until released.
  void touchDown(engine::Vec2 position);
  void touchMove(engine::Vec2 position);
  void touchUp();
  bool touchIsDown() const { return touchDown_; }
  void keyDown(engine::Key key);
  // Text typed on a keyboard (UTF-8), appended to what the next frame sees.
  void textInput(const std::string& text);
  void buttonDown(const std::string& name);

  // The trace events kept so far, in order: every event, unless `setRetain` narrowed that.
  const std::vector<nlohmann::json>& events() const { return events_; }
  // Keeps in `events()` only the events `keep` accepts (the runner keeps what its checks can
  // match, so a long run does not hold its whole trace in memory).
  void setRetain(std::function<bool(const nlohmann::json&)> keep) { retain_ = std::move(keep); }
  // Sees every event as it is emitted, kept or not; one watcher at a time, null to remove.
  void setWatcher(std::function<void(const nlohmann::json&)> watcher) {
    watcher_ = std::move(watcher);
  }
  // Scene time past which `frame` refuses to go on (std::runtime_error): a bound on the run.
  void setTimeLimit(double seconds) { timeLimit_ = seconds; }
  double timeLimit() const { return timeLimit_; }
  // Writes out the trace and throws std::runtime_error when any part of it could not be
  // written. `frame` throws too as soon as a trace write fails.
  void finishTrace();
  // Called with each event as it is emitted (the runner's readable log).
  void setEventListener(std::function<void(const nlohmann::json&)> listener) {
    listener_ = std::move(listener);
  }

 private:
  void record(const nlohmann::json& event);

  int fps_;
  std::unique_ptr<engine::Scene> scene_;
  std::vector<nlohmann::json> events_;
  std::function<void(const nlohmann::json&)> listener_;
  std::function<bool(const nlohmann::json&)> retain_;
  std::function<void(const nlohmann::json&)> watcher_;
  double timeLimit_ = 1e18;
  std::ofstream trace_;
  std::filesystem::path tracePath_;
  bool traceFailed_ = false;
  int sinkId_ = 0;
  engine::InputSnapshot pending_;
  bool touchDown_ = false;
  bool touchBeganPending_ = false;
  engine::Vec2 touchPos_{0.0f};
  engine::Vec2 lastTouchPos_{0.0f};
};

}  // namespace glimora::host
