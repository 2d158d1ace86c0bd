#include "platform/host/headless/HeadlessHost.h"

#include "platform/location/LocationProvider.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "platform/cloud/Database.h"
#include "platform/cloud/LocalNotifications.h"
#include "platform/engine/App.h"
#include "platform/engine/Device.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/EventBus.h"
#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Random.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Time.h"
#include "platform/engine/Trace.h"
#include "platform/location/LocationProvider.h"
#include "platform/media/CameraFrameSource.h"
#include "platform/media/Gallery.h"
#include "platform/media/Mp4Writer.h"
#include "platform/render/Offscreen.h"

namespace glimora::host {

HeadlessHost::HeadlessHost(Options options) : fps_(options.fps) {
  if (fps_ <= 0 || fps_ > 1000) {
    throw std::invalid_argument("fps must be between 1 and 1000, not " + std::to_string(fps_));
  }
  if (options.dataDir) {
    engine::setDataDir(*options.dataDir);
  }
  engine::Prefs::close();  // reopen in the chosen data folder
  engine::Settings::reload();
  engine::Random::setSeed(options.seed);
  engine::Input::reset();
  engine::MainThread::clear();
  engine::EventBus::clear();
  engine::Statics::resetAll();  // class-wide state of the game starts clean in every run
  engine::Log::setEchoToStderr(options.echoLog);
  // A fresh simulated device; the scenario's "device" changes what it names.
  engine::Screen::setSize(1080, 1920);
  engine::Device::clearPermissions();
  engine::DeviceClock::simulate(*engine::LocalDateTime::parse("2020-10-20T10:00:00"), 330);
  if (options.tracePath) {
    tracePath_ = *options.tracePath;
    trace_.open(*options.tracePath, std::ios::out | std::ios::trunc);
    if (!trace_)
      throw std::runtime_error("cannot write the trace to " + options.tracePath->string());
  }
  sinkId_ = engine::Trace::addSink([this](const nlohmann::json& e) { record(e); });
  scene_ = std::make_unique<engine::Scene>();
  // Recordings keep in step with the simulated time and land in the data folder's gallery.
  media::RealtimeClock::setSource([] { return engine::Time::time(); });
  media::Gallery::setRoot(engine::dataDir() / "gallery");
  // The recorder's pictures of a camera come from the offscreen renderer (made on first use,
  // so runs that record nothing never open a context).
  media::FrameCapture::setProvider(render::renderCameraRgb);
}

HeadlessHost::~HeadlessHost() {
  scene_.reset();
  engine::Trace::removeSink(sinkId_);
  engine::Log::setEchoToStderr(true);
}

void HeadlessHost::setFps(int fps) {
  if (fps <= 0 || fps > 1000) {
    throw std::invalid_argument("fps must be between 1 and 1000, not " + std::to_string(fps));
  }
  fps_ = fps;
}

void HeadlessHost::record(const nlohmann::json& event) {
  if (!retain_ || retain_(event)) events_.push_back(event);
  if (trace_.is_open() && !traceFailed_) {
    trace_ << event.dump() << '\n' << std::flush;
    // Noted here and reported by the next frame: the event may come from deep inside a
    // component that has no business handling a disk error.
    if (!trace_) traceFailed_ = true;
  }
  if (watcher_) watcher_(event);
  if (listener_) listener_(event);
}

void HeadlessHost::finishTrace() {
  if (trace_.is_open() && !traceFailed_) {
    trace_.flush();
    if (!trace_) traceFailed_ = true;
  }
  if (traceFailed_) {
    throw std::runtime_error("cannot write the trace to " + tracePath_.string() +
                             " (is the disk full?)");
  }
}

void HeadlessHost::frame() {
  frame(step());
}

void HeadlessHost::frame(double dt) {
  if (engine::App::quitRequested()) return;  // the app has ended; nothing runs any more
  if (engine::Time::time() + dt > timeLimit_ + engine::Time::EPSILON) {
    std::ostringstream msg;
    msg << "the run would pass its limit of " << timeLimit_ << " s of scene time";
    throw std::runtime_error(msg.str());
  }
  // Database acknowledgements arrive in real time from the writer threads; waiting for them
  // here makes their frame depend only on the script, never on the disk.
  cloud::Database::flushAll();
  // Likewise a recording's end and its copy into the gallery.
  media::Mp4Writer::waitForFinishing();
  media::Gallery::waitForCopies();
  engine::DeviceClock::advance(dt);
  cloud::LocalNotifications::fireDue();

  engine::InputSnapshot snapshot = std::move(pending_);
  pending_ = {};
  if (touchBeganPending_) {
    snapshot.touches.push_back({0, touchPos_, {0.0f, 0.0f}, engine::TouchPhase::Began});
    touchBeganPending_ = false;
    lastTouchPos_ = touchPos_;
  } else if (touchDown_) {
    engine::Vec2 delta = touchPos_ - lastTouchPos_;
    auto phase = (delta.x != 0.0f || delta.y != 0.0f) ? engine::TouchPhase::Moved
                                                      : engine::TouchPhase::Stationary;
    snapshot.touches.push_back({0, touchPos_, delta, phase});
    lastTouchPos_ = touchPos_;
  }
  engine::Input::queue(std::move(snapshot));
  location::LocationProvider::poll(engine::Time::time());
  scene_->tick(dt);
  if (traceFailed_) finishTrace();
}

int HeadlessHost::advance(double seconds) {
  if (!(seconds >= 0.0) || !std::isfinite(seconds)) {
    throw std::invalid_argument("cannot advance by " + std::to_string(seconds) + " seconds");
  }
  const double target = engine::Time::time() + seconds;
  int frames = 0;
  while (engine::Time::time() + engine::Time::EPSILON < target && !engine::App::quitRequested()) {
    frame();
    ++frames;
  }
  return frames;
}

void HeadlessHost::touchDown(engine::Vec2 position) {
  touchPos_ = position;
  touchDown_ = true;
  touchBeganPending_ = true;
}

void HeadlessHost::touchMove(engine::Vec2 position) {
  touchPos_ = position;
}

void HeadlessHost::touchUp() {
  if (!touchDown_) return;
  if (touchBeganPending_) {
    // Released before any frame saw it: the next frame still sees it begin.
    frame();
  }
  engine::Vec2 delta = touchPos_ - lastTouchPos_;
  pending_.touches.push_back({0, touchPos_, delta, engine::TouchPhase::Ended});
  touchDown_ = false;
}

void HeadlessHost::keyDown(engine::Key key) {
  pending_.keysDown.insert(key);
}

void HeadlessHost::textInput(const std::string& text) {
  pending_.text += text;
}

void HeadlessHost::buttonDown(const std::string& name) {
  pending_.buttonsDown.insert(name);
}

}  // namespace glimora::host
