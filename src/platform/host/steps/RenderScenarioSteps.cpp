/*
 * Draws the running scene offscreen to make PNG pictures, check the layout and record a video. The
 * two steps act on the frame as it stands when they run, while FrameCapture and ScreenVideo hook
 * the Render stage and work as frames are played. A video is attached once and then finished: the
 * hook feeds pictures and the simulated microphone feeds sound to one writer, and finish stops
 * both before closing the file. Steps throw ScenarioError at once, whereas a bad video frame is
 * kept in State until finish returns it.
 */
#include "platform/host/steps/RenderScenarioSteps.h"

#include <cstdio>
#include <optional>
#include <span>
#include <stdexcept>

#include "platform/engine/Device.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/engine/Trace.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/media/Microphone.h"
#include "platform/media/Mp4Writer.h"
#include "platform/render/LayoutCheck.h"
#include "platform/render/Offscreen.h"

namespace glimora::render {
namespace {

// The name is checked before anything is made, so a refused one leaves no folder behind. The
// extension test is case-sensitive: "shot.PNG" is refused.
void screenshotStep(host::StepContext& ctx) {
  std::string path = ctx.text(ctx.value(), "the screenshot file");
  if (path.empty()) throw host::ScenarioError("the screenshot file must not be empty");
  std::filesystem::path file(path);
  if (file.extension() != ".png") {
    throw host::ScenarioError("the screenshot file must end in .png, not '" + path + "'");
  }
  if (file.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
      throw host::ScenarioError("cannot make the folder " + file.parent_path().string() + ": " +
                                ec.message());
    }
  }
  std::string why = writeScreenshot(ctx.host.scene(), file);
  if (!why.empty()) throw host::ScenarioError("cannot take the screenshot " + path + ": " + why);
  // Reached only once the file is written, so a traced screenshot is one that succeeded.
  engine::Trace::emit("screenshot", {{"file", path}});
}

// The faults of the frame as drawn now, as one message, or empty.
std::string layoutMessage(host::StepContext& ctx, const LayoutCheckOptions& options) {
  const int w = engine::Screen::width(), h = engine::Screen::height();
  std::string why;
  auto drawn = drawnElements(ctx.host.scene(), w, h, &why);
  // No drawing at all is an error of its own; an empty fault list must mean that the frame was
  // really checked.
  if (!drawn) throw host::ScenarioError("cannot draw the frame to check its layout: " + why);
  auto faults = layoutFaults(*drawn, w, h, options);
  if (faults.empty()) return {};
  char at[96];
  std::snprintf(at, sizeof at, " layout fault(s) at %dx%d, %.2f s:", w, h, engine::Time::time());
  // Two faults at 3.5 s on a 1080 by 1920 screen begin "2 layout fault(s) at 1080x1920, 3.50 s:",
  // and each fault follows on an indented line.
  std::string message = std::to_string(faults.size()) + at;
  for (const auto& f : faults)
    message += "\n  " + f;
  return message;
}

// An empty object means the same as true: nothing ignored and a single check. False is refused,
// since it would ask for no check.
void expectLayoutStep(host::StepContext& ctx) {
  const nlohmann::json& v = ctx.value();
  LayoutCheckOptions options;
  double span = 0.0, every = 1.0;
  if (v.is_object()) {
    for (const auto& [key, value] : v.items()) {
      if (key == "ignore") {
        if (!value.is_array()) {
          throw host::ScenarioError("expect_layout: 'ignore' must be a list of object paths");
        }
        for (const auto& p : value)
          options.ignore.push_back(ctx.text(p, "an ignored path"));
      } else if (key == "for") {
        span = ctx.seconds(value, "expect_layout's 'for'", false);
      } else if (key == "every") {
        every = ctx.seconds(value, "expect_layout's 'every'", false);
      } else {
        // A misspelt option stops the run instead of quietly leaving a weaker check.
        throw host::ScenarioError("expect_layout: unknown option '" + key +
                                  "' (it takes 'ignore', 'for' and 'every')");
      }
    }
  } else if (!v.is_boolean() || !v.get<bool>()) {
    throw host::ScenarioError("expect_layout takes true or an object of options");
  }
  // Checked now, then every `every` seconds of scene time until `for` have passed.
  for (double done = 0.0;; done += every) {
    std::string message = layoutMessage(ctx, options);
    if (!message.empty()) throw host::ScenarioError(message);
    // The small margin absorbs rounding in the repeated sum. With "for" 0.3 and "every" 0.1 the
    // third sum is 0.30000000000000004, which would otherwise end the loop early; with it the
    // checks fall at 0, 0.1, 0.2 and 0.3. With "for" 0 the loop ends after the first check and no
    // time passes.
    if (done + every > span + 1e-9) break;
    ctx.host.advance(every);
  }
}

}  // namespace

void registerRenderScenarioSteps() {
  host::ScenarioSteps::add("screenshot", screenshotStep);
  host::ScenarioSteps::add("expect_layout", expectLayoutStep);
}

FrameCapture::FrameCapture(std::filesystem::path dir, int every)
    : dir_(std::move(dir)), every_(every) {
  // Checked before the folder is made; the hook divides by this number, so zero must never reach
  // it.
  if (every_ < 1) throw std::invalid_argument("a frame interval must be at least 1");
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) throw std::runtime_error("cannot make the folder " + dir_.string() + ": " + ec.message());
}

void FrameCapture::attach(host::HeadlessHost& host) {
  engine::Scene& scene = host.scene();
  // The hook holds this object and the scene by address, so both must outlive the frames that the
  // host plays.
  scene.addFrameHook(engine::FrameStage::Render, [this, &scene](double) {
    const auto frame = engine::Time::frameCount();
    // With an interval of 3, frame 6 is written as frame_000006.png and frames 7 and 8 are passed
    // over. The zero padding keeps the names in playing order when sorted.
    if (frame % every_ != 0) return;
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame));
    std::string why = writeScreenshot(scene, dir_ / name);
    if (!why.empty())
      throw std::runtime_error("cannot write frame " + std::to_string(frame) + ": " + why);
    ++written_;
  });
}

}  // namespace glimora::render

namespace glimora::render {

// What one recording needs from attach to finish. It stays in place after finish, so frames() can
// still be asked then.
struct ScreenVideo::State {
  // Finish moves this out, and a null writer then marks the recording as ended.
  std::shared_ptr<media::Mp4Writer> writer;
  media::SimulatedMicrophone microphone;  // hears the mixer, as the headless recorder does
  engine::Scene* scene = nullptr;
  // Zero means that no hook is left to remove.
  int hook = 0;
  std::optional<double> origin;  // the scene time of the first frame
  std::int64_t frames = 0;
  std::string error;  // the first frame that failed
};

ScreenVideo::ScreenVideo(std::filesystem::path file, int width, int height)
    : file_(std::move(file)), width_(width), height_(height) {}

// Ends a recording that was never finished, without waiting for its file. The hook must go because
// it points at this object and its state; the scene is compared with the current one before it is
// used.
ScreenVideo::~ScreenVideo() {
  if (state_) {
    state_->microphone.stop();
    if (state_->hook && state_->scene == engine::Scene::current())
      state_->scene->removeFrameHook(state_->hook);
  }
}

std::int64_t ScreenVideo::frames() const {
  return state_ ? state_->frames : 0;
}

void ScreenVideo::attach(host::HeadlessHost& host) {
  if (state_) throw std::logic_error("a screen video is attached once");
  engine::Scene& scene = host.scene();
  std::string why;
  // The offscreen renderer is made now, so a machine without one says so before the run.
  if (!renderSceneRgb(scene, 16, 16, {}, &why))
    throw std::runtime_error("no video of the screen: " + why);
  auto state = std::make_shared<State>();
  media::Mp4Settings settings;
  settings.width = width_;
  settings.height = height_;
  settings.frameRate = host.fps();
  settings.sampleRate = state->microphone.sampleRate();
  settings.channelCount = state->microphone.channelCount();
  settings.bitRate = 4'000'000;
  settings.keyframeInterval = 2;
  settings.waitWhenFull = true;  // simulated time: no frame is dropped
  std::error_code ec;
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
  state->writer = media::Mp4Writer::create(file_, settings, &why);
  if (!state->writer) throw std::runtime_error("no video of the screen: " + why);
  // The sound callback holds the writer weakly, so it does not keep the writer alive, and samples
  // that arrive after the writer is gone are dropped.
  std::weak_ptr<media::Mp4Writer> weak = state->writer;
  why = state->microphone.start([weak](std::span<const float> samples) {
    // The sound is laid end to end; its timestamps only order it.
    if (auto w = weak.lock()) w->commitSamples(samples, engine::Time::time());
  });
  if (!why.empty()) throw std::runtime_error("no sound for the video of the screen: " + why);
  state->scene = &scene;
  State* s = state.get();
  state->hook = scene.addFrameHook(engine::FrameStage::Render, [s, this](double) {
    // After the first failure no more frames are drawn, and the run itself goes on.
    if (!s->writer || !s->error.empty()) return;
    const double now = engine::Time::time();
    // Video time starts at the first recorded frame: if that is at scene time 12.50, a frame at
    // 12.54 is stamped 0.04.
    if (!s->origin) s->origin = now;
    std::string why;
    auto image = renderSceneRgb(*s->scene, width_, height_, {}, &why);
    if (image) why = s->writer->commitFrame(std::move(image->rgb), now - *s->origin);
    // An empty reason here means both drawing and committing worked, so only committed frames are
    // counted.
    if (why.empty()) {
      ++s->frames;
    } else {
      s->error = "frame " + std::to_string(engine::Time::frameCount()) + ": " + why;
    }
  });
  // Set last, so an attach that throws leaves no state and finish reports that nothing was
  // recording.
  state_ = std::move(state);
}

std::string ScreenVideo::finish() {
  if (!state_ || !state_->writer) return "the screen video was not recording";
  State& s = *state_;
  // Both sources are stopped before the writer is closed, so neither adds to a file that is
  // ending.
  s.microphone.stop();
  if (s.hook && s.scene == engine::Scene::current()) s.scene->removeFrameHook(s.hook);
  // Cleared so that the destructor does not remove the hook again.
  s.hook = 0;
  std::shared_ptr<media::Mp4Writer> writer = std::move(s.writer);
  std::optional<media::Mp4Result> result;
  writer->FinishWriting([&result](media::Mp4Result r) { result = std::move(r); });
  // The answer comes through the main thread's queue; there are no more frames to run it.
  for (int i = 0; i < 1000 && !result; ++i) {
    media::Mp4Writer::waitForFinishing();
    engine::MainThread::runPending();
  }
  if (!result) return "the video encoder did not finish";
  // A failed frame is reported ahead of the writer's own error, and either one removes the file.
  std::string error = s.error;
  if (error.empty() && !result->ok) error = result->error;
  if (!error.empty()) {
    std::error_code ec;
    std::filesystem::remove(file_, ec);
  }
  return error;
}

}  // namespace glimora::render
