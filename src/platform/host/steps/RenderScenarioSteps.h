// Pictures from scenario runs: the `screenshot` step ({"screenshot": "PATH.png"}, a path
// relative to the current folder) renders the current frame offscreen at the device's screen
// size, writes a PNG and traces {"k": "screenshot", "file": PATH}; where no offscreen context
// can be made the step fails saying so.
//
// The `expect_layout` step ({"expect_layout": true}, or {"expect_layout": {"for": SECONDS,
// "every": SECONDS, "ignore": [PATH prefixes]}}) draws the current frame the same way and
// fails, listing every fault, when a visible text overlaps another text or a control, two
// controls overlap, or a text or control runs off the screen (render/LayoutCheck.h says what
// counts as visible). With "for" it plays on, checking again every "every" seconds (1 unless
// set) of scene time.
//
// FrameCapture writes every Nth frame of a run into a folder (the --frames and --frame-every
// options of run-scenario and render-scenario). ScreenVideo records a run as a video, picture
// and sound (the demo of `glimora` without a display).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace glimora::host {
class HeadlessHost;
}

namespace glimora::render {

void registerRenderScenarioSteps();

class FrameCapture {
 public:
  // Creates `dir` (throws std::runtime_error naming it when it cannot). every >= 1.
  FrameCapture(std::filesystem::path dir, int every);
  // Hooks the host's scene: after each Nth frame, "frame_NNNNNN.png" in the folder. A frame
  // that cannot be drawn or written stops the run with the reason (thrown from the frame).
  void attach(host::HeadlessHost& host);
  int written() const { return written_; }

 private:
  std::filesystem::path dir_;
  int every_;
  int written_ = 0;
};

// Records what the screen shows (every canvas, as the window would) at each frame of a run,
// and the game's mixed sound, into an MP4 file (H.264 and AAC). Frames are stamped with their
// scene time, so the video plays at the speed of the run's simulated clock, however fast the
// run went.
class ScreenVideo {
 public:
  // width x height: the video's size (even, 16 to 4096); the screen is scaled to it.
  ScreenVideo(std::filesystem::path file, int width, int height);
  ~ScreenVideo();
  ScreenVideo(const ScreenVideo&) = delete;
  ScreenVideo& operator=(const ScreenVideo&) = delete;

  // Opens the file and the encoders and hooks the host's scene: from the next frame on, each
  // frame is drawn offscreen and committed, and the mixer's sound with it. Throws
  // std::runtime_error with the reason when the file, an encoder or the offscreen renderer
  // cannot be had (nothing is left behind).
  void attach(host::HeadlessHost& host);
  // Ends the recording and waits for the file; empty when it is complete, else why it is not
  // (and it is removed). A frame that failed to draw or encode fails it too.
  std::string finish();
  std::int64_t frames() const;
  const std::filesystem::path& file() const { return file_; }

 private:
  struct State;
  std::filesystem::path file_;
  int width_, height_;
  std::shared_ptr<State> state_;
};

}  // namespace glimora::render
