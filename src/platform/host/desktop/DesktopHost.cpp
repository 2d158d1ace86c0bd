#include "platform/host/desktop/DesktopHost.h"

#include "platform/host/desktop/DesktopServices.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

#include "platform/engine/App.h"
#include "platform/engine/Device.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/engine/Math.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/fx/AudioSystem.h"
#include "platform/fx/Camera.h"
#include "platform/media/CameraFrameSource.h"
#include "platform/media/Gallery.h"
#include "platform/media/ImageCodec.h"
#include "platform/render/CameraReadback.h"
#include "platform/render/Gl.h"
#include "platform/render/SceneRenderer.h"
#include "platform/ui/VisibleElements.h"

namespace glimora::host {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double MAX_FRAME_TIME = 0.1;  // a stall (a dragged window) is not a jump in time
constexpr int IDLE_FRAME_RATE = 10;     // frames a second while the window cannot be seen

// The mixed sound on its way to the device: the main thread appends each mixed block, the
// device's callback takes what it needs.
class AudioOut {
 public:
  // Closing here matters because both the tap and the device callback hold a pointer to this
  // object.
  ~AudioOut() { close(); }

  void open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      engine::Log::line(std::string("No audio device (") + SDL_GetError() +
                        "): the game runs silently.");
      return;
    }
    SDL_AudioSpec want{};
    want.freq = fx::AudioSystem::OUTPUT_RATE;
    want.format = AUDIO_F32SYS;
    want.channels = fx::AudioSystem::OUTPUT_CHANNELS;
    want.samples = 1024;
    want.callback = &AudioOut::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      engine::Log::line(std::string("No audio device (") + SDL_GetError() +
                        "): the game runs silently.");
      return;
    }
    tap_ = fx::AudioSystem::addTap([this](std::int64_t, std::span<const float> samples) {
      std::lock_guard lock(mutex_);
      queue_.insert(queue_.end(), samples.begin(), samples.end());
      // More than a quarter second behind means the device stalled; catch up rather than lag.
      const std::size_t limit = static_cast<std::size_t>(fx::AudioSystem::OUTPUT_RATE / 4) * 2;
      if (queue_.size() > limit)
        queue_.erase(queue_.begin(), queue_.end() - static_cast<std::ptrdiff_t>(limit));
      if (!started_ &&
          queue_.size() >= static_cast<std::size_t>(fx::AudioSystem::OUTPUT_RATE / 20) * 2) {
        started_ = true;
      }
    });
    SDL_PauseAudioDevice(device_, 0);
  }

  // The tap goes first so that nothing more is queued, then the device, whose closing waits for a
  // running callback. Both handles are zeroed, so a second call does nothing.
  void close() {
    if (tap_) fx::AudioSystem::removeTap(tap_);
    tap_ = 0;
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
  }

  bool open_() const { return device_ != 0; }
  long long underruns() const {
    std::lock_guard lock(mutex_);
    return underruns_;
  }

 private:
  static void callback(void* self, Uint8* stream, int bytes) {
    static_cast<AudioOut*>(self)->fill(reinterpret_cast<float*>(stream),
                                       static_cast<std::size_t>(bytes) / sizeof(float));
  }
  // Runs on SDL's audio thread, hence the lock shared with the tap. The whole buffer must be
  // written: with 2048 floats wanted and 1500 queued, the last 548 become silence.
  void fill(float* out, std::size_t count) {
    std::lock_guard lock(mutex_);
    std::size_t n = started_ ? std::min(count, queue_.size()) : 0;
    std::copy_n(queue_.begin(), n, out);
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
    std::fill(out + n, out + count, 0.0f);
    // Counts callbacks that came up short, not missing samples. Silence before playback has
    // started is not an underrun.
    if (started_ && n < count) ++underruns_;
  }

  SDL_AudioDeviceID device_ = 0;
  int tap_ = 0;
  // Guards queue_, started_ and underruns_, which the tap and the audio callback both touch;
  // mutable so that the const underruns() can lock it.
  mutable std::mutex mutex_;
  std::deque<float> queue_;
  bool started_ = false;
  long long underruns_ = 0;
};

class Window {
 public:
  bool open(const DesktopOptions& options, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      error = std::string("cannot start SDL video: ") + SDL_GetError();
      return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window_ = SDL_CreateWindow("Glimora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               options.width, options.height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
      error = std::string("cannot open a window: ") + SDL_GetError();
      return false;
    }
    gl_ = SDL_GL_CreateContext(window_);
    if (!gl_) {
      error = std::string("no OpenGL 3.3 core context for the window: ") + SDL_GetError();
      return false;
    }
    SDL_GL_SetSwapInterval(1);
    renderer_ = render::SceneRenderer::create(&error);
    if (!renderer_) return false;
    readback_ = render::CameraReadback::create(&error);
    return readback_ != nullptr;
  }

  ~Window() {
    if (gl_) SDL_GL_MakeCurrent(window_, gl_);
    readback_.reset();
    renderer_.reset();
    target_.reset();
    if (gl_) SDL_GL_DeleteContext(gl_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // Size in real pixels, which exceeds windowSize() on a high-DPI display. At least 1 by 1, so
  // callers can divide by it or size a framebuffer with it.
  std::pair<int, int> drawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {std::max(w, 1), std::max(h, 1)};
  }
  std::pair<int, int> windowSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {std::max(w, 1), std::max(h, 1)};
  }

  // Screen pixels (origin bottom left) to window points (origin top left): where a click on
  // the rectangle lands.
  ui::Rect toWindow(const ui::Rect& r) const {
    auto [ww, wh] = windowSize();
    auto [dw, dh] = drawableSize();
    const float sx = static_cast<float>(ww) / static_cast<float>(dw);
    const float sy = static_cast<float>(wh) / static_cast<float>(dh);
    return {r.x * sx, (static_cast<float>(dh) - r.y - r.height) * sy, r.width * sx, r.height * sy};
  }

  // Window points (origin top left) to screen pixels (origin bottom left).
  engine::Vec2 toScreen(int x, int y) const {
    // For a 540x960 window with a 1080x1920 drawable, both scales are 2, and a click at (100, 60)
    // becomes (200, (960 - 60) * 2) = (200, 1800).
    auto [ww, wh] = windowSize();
    auto [dw, dh] = drawableSize();
    float sx = static_cast<float>(dw) / static_cast<float>(ww);
    float sy = static_cast<float>(dh) / static_cast<float>(wh);
    return {static_cast<float>(x) * sx, static_cast<float>(wh - y) * sy};
  }

  // `followWindow`: the game's screen is the window (it may be resized); a scenario keeps the
  // screen its device names, and the picture is scaled into the window.
  void present(engine::Scene& scene, const render::RenderView& view, bool followWindow) {
    auto [w, h] = drawableSize();
    if (followWindow) engine::Screen::setSize(w, h);
    SDL_GL_MakeCurrent(window_, gl_);
    // Drawn into our own framebuffer (the renderer keeps the room there between frames), then
    // copied to the window's.
    if (!target_) target_ = std::make_unique<render::RenderTarget>();
    // A page that has not changed since the last frame shown is not drawn again: the window
    // keeps showing it, and a still screen costs next to nothing.
    const std::uint64_t still = renderer_->stillPicture(scene, w, h, view);
    if (still != 0 && still == shownStill_ && !screenshotDue_ && w == shownW_ && h == shownH_)
      return;
    shownStill_ = still;
    shownW_ = w;
    shownH_ = h;
    if (!target_->resize(w, h)) return;
    glBindFramebuffer(GL_FRAMEBUFFER, target_->id());
    renderer_->render(scene, w, h, view);
    if (screenshotDue_) {
      screenshotDue_ = false;
      saveScreenshot(w, h);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target_->id());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    SDL_GL_SwapWindow(window_);
  }

  void requestScreenshot() { screenshotDue_ = true; }
  // Something happened to the window (uncovered, moved to another display, resized): the
  // picture is drawn anew even if still, and the display's rate is read again.
  void invalidate() {
    shownStill_ = 0;
    refreshRate_ = 0;
  }

  // The refresh rate of the display the window is on; 60 when the system does not say.
  int refreshRate() {
    if (refreshRate_ > 0) return refreshRate_;
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    refreshRate_ = 60;
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
      refreshRate_ = std::clamp(mode.refresh_rate, 24, 360);
    return refreshRate_;
  }
  // Hidden or minimised: nothing to show, so a few frames a second keep the game going.
  bool shown() const {
    const Uint32 flags = SDL_GetWindowFlags(window_);
    return (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0;
  }

  // The screen recorder's picture of a camera, drawn in the window's own context.
  std::string captureCamera(const fx::Camera& camera, int width, int height, media::RgbImage& out) {
    if (!readback_) return "camera picture: the window is closed";
    if (SDL_GL_MakeCurrent(window_, gl_) != 0)
      return std::string("camera picture: the window's OpenGL context: ") + SDL_GetError();
    return readback_->capture(camera, width, height, out);
  }

 private:
  void saveScreenshot(int w, int h) {
    engine::Texture t{"screenshot", w, h, {}};
    t.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, t.rgba.data());
    // Forces every alpha byte to opaque, so that alpha left over from blending does not make parts
    // of the PNG see-through.
    for (std::size_t i = 3; i < t.rgba.size(); i += 4)
      t.rgba[i] = 255;
    std::time_t now = std::time(nullptr);
    char name[64];
    std::strftime(name, sizeof name, "glimora-%Y%m%d-%H%M%S.png", std::localtime(&now));
    auto dir = engine::dataDir() / "screenshots";
    std::error_code ec;
    // The error_code form reports a failure in the log line below instead of throwing out of the
    // frame loop.
    std::filesystem::create_directories(dir, ec);
    auto file = dir / name;
    std::string why = ec ? ec.message() : media::writePngFile(t, file);
    engine::Log::line(why.empty() ? "Screenshot saved: " + file.string()
                                  : "Screenshot not saved (" + why + ")");
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
  std::unique_ptr<render::SceneRenderer> renderer_;
  std::unique_ptr<render::CameraReadback> readback_;
  std::unique_ptr<render::RenderTarget> target_;
  bool screenshotDue_ = false;
  // What the last frame shown was, when it was a still page (SceneRenderer::stillPicture).
  std::uint64_t shownStill_ = 0;
  int shownW_ = 0, shownH_ = 0;
  int refreshRate_ = 0;  // read from the display when 0
};

// The player's look around the room: moves the scene's camera object when it has one, else a
// free pose the renderer is given.
struct FreeLook {
  render::CameraPose pose = render::defaultCameraPose();
  // Degrees, kept between frames; the mouse adds to them and the rotation is rebuilt from them
  // each time.
  float yaw = 0.0f, pitch = 20.0f;

  void apply(engine::Scene& scene, double dt, const Uint8* keys, engine::Vec2 turn) {
    // A quarter of a degree per unit of mouse motion: a drag of 40 turns by 10 degrees. Pitch
    // stops at 85 either way, short of straight up or down, where the flattened forward direction
    // would vanish.
    yaw += turn.x * 0.25f;
    pitch = std::clamp(pitch - turn.y * 0.25f, -85.0f, 85.0f);
    engine::Quat rotation = engine::euler(pitch, yaw, 0.0f);
    engine::Vec3 forward = rotation * engine::VEC_FORWARD;
    // Flattened and normalized again, so W and S move level and at full speed however far the view
    // is tilted.
    forward.y = 0.0f;
    if (glm::length(forward) > 1e-4f) forward = glm::normalize(forward);
    engine::Vec3 right = rotation * engine::VEC_RIGHT;
    engine::Vec3 move(0.0f);
    if (keys[SDL_SCANCODE_W]) move += forward;
    if (keys[SDL_SCANCODE_S]) move -= forward;
    if (keys[SDL_SCANCODE_D]) move += right;
    if (keys[SDL_SCANCODE_A]) move -= right;
    const bool moved = glm::length(move) > 0.0f || turn != engine::Vec2(0.0f);
    // Normalizing first keeps diagonals from being faster. The speed is 1.5 units a second, so a
    // frame of 1/60 s moves 0.025 units. Opposite keys cancel to a zero vector, which must not be
    // normalized.
    if (glm::length(move) > 0.0f) move = glm::normalize(move) * static_cast<float>(1.5 * dt);
    if (fx::Camera* camera = fx::Camera::mainOf(scene)) {
      // Without input the scene's camera is left alone, so the game's own placement of it stands.
      // Likewise, walking alone does not write its rotation.
      if (!moved) return;
      auto& t = camera->transform();
      t.setPosition(t.position() + move);
      if (turn != engine::Vec2(0.0f)) t.setRotation(rotation);
    } else {
      pose.position += move;
      pose.rotation = rotation;
    }
  }
  // Empty when the scene has a main camera, which apply() has then moved directly; otherwise the
  // free pose is handed to the renderer.
  std::optional<render::CameraPose> override(engine::Scene& scene) const {
    if (fx::Camera::mainOf(scene)) return std::nullopt;
    return pose;
  }
};

// Holds the frame rate to the display's: vsync is asked for, but a driver or a virtual display
// may ignore it, and then nothing else would stop the loop from drawing as fast as it can.
// After each frame it sleeps until that frame's deadline; a frame that ran late moves the
// deadlines on rather than hurrying the frames after it.
class FramePacer {
 public:
  void setRate(int framesPerSecond) {
    period_ = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / std::max(framesPerSecond, 1)));
  }
  void wait() {
    const auto now = Clock::now();
    if (next_ == Clock::time_point{} || now > next_ + period_) {
      next_ = now + period_;  // the first frame, or one that ran late
    } else {
      if (now < next_) std::this_thread::sleep_until(next_);
      next_ += period_;
    }
  }

 private:
  Clock::duration period_ = std::chrono::milliseconds(16);
  Clock::time_point next_{};
};

// SDL's lifetime for one window session. The screen saver is the system's business except
// while a scene keeps the screen awake.
struct SdlSession {
  SdlSession() {
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    engine::Screen::setSleepTimeoutHandler([](int timeout) {
      if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
      if (timeout == engine::Screen::NEVER_SLEEP) {
        SDL_DisableScreenSaver();
      } else {
        SDL_EnableScreenSaver();
      }
    });
  }
  ~SdlSession() {
    engine::Screen::setSleepTimeoutHandler({});
    SDL_Quit();
  }
};

}  // namespace

std::optional<std::pair<int, int>> parseWindowSize(const std::string& text) {
  auto x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return std::nullopt;
  auto number = [](const std::string& s) -> std::optional<int> {
    if (s.empty() || s.size() > 5 || !std::all_of(s.begin(), s.end(), ::isdigit))
      return std::nullopt;
    int v = std::stoi(s);
    if (v < 64 || v > 8192) return std::nullopt;
    return v;
  };
  auto w = number(text.substr(0, x)), h = number(text.substr(x + 1));
  if (!w || !h) return std::nullopt;
  return std::make_pair(*w, *h);
}

// A variable that is set but empty counts as no display.
bool displayAvailable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

int runGameWindow(const std::string& firstScene, const DesktopOptions& options) {
  SdlSession sdl;
  HeadlessHost::Options hostOptions;
  hostOptions.echoLog = true;
  hostOptions.tracePath = options.tracePath;
  HeadlessHost host(hostOptions);
  engine::DeviceClock::useSystemClock();
  // A recording in the window keeps the wall clock's time, whatever the frame rate does, and
  // goes into the user's own videos folder, not the headless data folder's gallery.
  media::RealtimeClock::resetSource();
  media::Gallery::reset();
  installDesktopServices();
  installDesktopDevice();
  Window window;
  std::string error;
  if (!window.open(options, error)) {
    std::cerr << "glimora: " << error << "\n";
    return 1;
  }
  // The screen recorder's pictures of a camera are drawn in the window's context.
  media::FrameCapture::setProvider(
      [&window](const fx::Camera& camera, int w, int h, media::RgbImage& out) {
        return window.captureCamera(camera, w, h, out);
      });
  struct ProviderGuard {
    ~ProviderGuard() { media::FrameCapture::setProvider({}); }
  } providerGuard;
  {
    auto [w, h] = window.drawableSize();
    engine::Screen::setSize(w, h);
  }
  AudioOut audio;
  audio.open();
  // The audio clock runs only while the effects systems mix; a scene with no sound yet still
  // keeps the device fed.
  try {
    const bool index =
        !firstScene.empty() && std::all_of(firstScene.begin(), firstScene.end(), ::isdigit);
    if (index) {
      host.scene().loadScene(std::stoi(firstScene));
    } else {
      host.scene().loadScene(firstScene);
    }
  } catch (const std::exception& e) {
    std::cerr << "glimora: " << e.what() << "\n";
    return 1;
  }

  // With a trace, outside drivers also learn where each visible element is in the window.
  std::optional<ui::RectTracker> rects;
  if (options.tracePath) rects.emplace([&window](const ui::Rect& r) { return window.toWindow(r); });

  FramePacer pacer;
  FreeLook look;
  bool running = true;
  bool dragging = false;
  bool turning = false;
  long long frames = 0;
  int pendingWheelRelease = 0;
  auto last = std::chrono::steady_clock::now();
  while (running) {
    engine::Vec2 turn(0.0f);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT:
          running = false;
          break;
        case SDL_WINDOWEVENT:
          window.invalidate();
          break;
        case SDL_MOUSEBUTTONDOWN:
          if (e.button.which == SDL_TOUCH_MOUSEID && e.button.button != SDL_BUTTON_LEFT) break;
          if (e.button.button == SDL_BUTTON_LEFT && !host.touchIsDown()) {
            host.touchDown(window.toScreen(e.button.x, e.button.y));
            dragging = true;
          } else if (e.button.button == SDL_BUTTON_RIGHT) {
            turning = true;
          }
          break;
        case SDL_MOUSEMOTION:
          if (dragging) host.touchMove(window.toScreen(e.motion.x, e.motion.y));
          if (turning)
            turn +=
                engine::Vec2(static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel));
          break;
        case SDL_MOUSEBUTTONUP:
          if (e.button.button == SDL_BUTTON_LEFT && dragging) {
            host.touchMove(window.toScreen(e.button.x, e.button.y));
            host.touchUp();
            dragging = false;
          } else if (e.button.button == SDL_BUTTON_RIGHT) {
            turning = false;
          }
          break;
        case SDL_MOUSEWHEEL:
          if (!host.touchIsDown()) {
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            engine::Vec2 at = window.toScreen(mx, my);
            host.touchDown(at);
            host.frame(1.0 / 60.0);
            host.touchMove(
                at +
                engine::Vec2(static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)) * 80.0f);
            pendingWheelRelease = 1;
          }
          break;
        case SDL_KEYDOWN:
          // A held Backspace keeps deleting in a text field; other keys act once.
          if (e.key.repeat &&
              !(e.key.keysym.sym == SDLK_BACKSPACE && engine::Input::textInputActive()))
            break;
          if (e.key.keysym.sym == SDLK_BACKSPACE && engine::Input::textInputActive()) {
            // A text field has the keyboard: Backspace deletes instead of going back.
            host.keyDown(engine::Key::Backspace);
          } else if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_BACKSPACE ||
                     e.key.keysym.sym == SDLK_AC_BACK) {
            host.keyDown(engine::Key::Back);
            if (e.key.keysym.sym == SDLK_ESCAPE) running = false;
          } else if (e.key.keysym.sym == SDLK_F12) {
            window.requestScreenshot();
          } else if (e.key.keysym.sym == SDLK_SPACE) {
            host.keyDown(engine::Key::Space);
          } else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) {
            host.keyDown(engine::Key::Enter);
          }
          break;
        case SDL_TEXTINPUT:
          host.textInput(e.text.text);
          break;
        default:
          break;
      }
    }
    auto now = std::chrono::steady_clock::now();
    double dt = std::chrono::duration<double>(now - last).count();
    last = now;
    dt = std::clamp(dt, 1e-4, MAX_FRAME_TIME);
    look.apply(host.scene(), dt, SDL_GetKeyboardState(nullptr), turn);
    try {
      host.frame(dt);
    } catch (const std::exception& ex) {
      std::cerr << "glimora: " << ex.what() << "\n";
      return 1;
    }
    if (pendingWheelRelease && --pendingWheelRelease == 0) host.touchUp();
    if (rects) rects->update(host.scene());
    render::RenderView view;
    view.camera = look.override(host.scene());
    window.present(host.scene(), view, true);
    pacer.setRate(window.shown() ? window.refreshRate() : IDLE_FRAME_RATE);
    pacer.wait();
    ++frames;
    if (frames == 120) engine::Log::line("Window: 120 frames drawn");
    if (engine::App::quitRequested()) running = false;  // the back key on the home screen
    if (options.maxFrames && frames >= *options.maxFrames) running = false;
  }
  try {
    host.finishTrace();
  } catch (const std::exception& ex) {
    std::cerr << "glimora: " << ex.what() << "\n";
    return 1;
  }
  if (options.printUnderruns) {
    std::cout << "Frames: " << frames
              << "\nAudio underruns: " << (audio.open_() ? audio.underruns() : 0) << "\n";
  }
  return 0;
}

RunResult runScenarioInWindow(const std::filesystem::path& file, RunOptions options,
                              const DesktopOptions& desktop) {
  SdlSession sdl;
  auto window = std::make_shared<Window>();
  auto audio = std::make_shared<AudioOut>();
  std::string error;
  auto previous = options.onHost;
  bool opened = false;
  options.onHost = [&, window, audio, previous](HeadlessHost& host) {
    if (previous) previous(host);
    if (!window->open(desktop, error)) throw std::runtime_error(error);
    opened = true;
    media::FrameCapture::setProvider(
        [window](const fx::Camera& camera, int w, int h, media::RgbImage& out) {
          return window->captureCamera(camera, w, h, out);
        });
    installDesktopServices();
    audio->open();
    engine::Scene& scene = host.scene();
    // Real speed: each frame is shown when the wall clock reaches its scene time, whatever the
    // scenario's frame rate and the display's.
    auto start = std::make_shared<std::optional<Clock::time_point>>();
    scene.addFrameHook(engine::FrameStage::Render, [window, &scene, start](double) {
      if (!*start)
        *start = Clock::now() - std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(engine::Time::time()));
      std::this_thread::sleep_until(**start +
                                    std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(engine::Time::time())));
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT || (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE)) {
          throw std::runtime_error("the window was closed before the scenario ended");
        }
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F12) window->requestScreenshot();
      }
      window->present(scene, {}, false);
    });
  };
  RunResult result = runScenarioFile(file, options);
  if (desktop.printUnderruns && opened) {
    std::cout << "Audio underruns: " << audio->underruns() << "\n";
  }
  audio->close();
  media::FrameCapture::setProvider({});
  window.reset();
  return result;
}

}  // namespace glimora::host
