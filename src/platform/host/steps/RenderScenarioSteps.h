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
// options of run-scenario and render-scenario).
#pragma once

#include <filesystem>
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

}  // namespace glimora::render
