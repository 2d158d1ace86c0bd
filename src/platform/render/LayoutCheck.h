// The layout rule of the interface, checked on what a frame drew: no text overlaps another
// visible text or control, no two controls overlap, and every text and control lies inside the
// screen.
//
// What counts as visible: every drawn text with something to read and every control (a button
// or another selectable), except what lies behind a veil, a tap-catching image at least half
// opaque that covers the whole screen (a popup's shade, a loading panel, the tutorial): all
// drawn before it is hidden. A text inside a control (its caption) is part of that control;
// boxes that only touch, or overlap by less than `tolerance` pixels either way, do not count.
//
// Main thread only (it reads scene objects through their handles).
#pragma once

#include <string>
#include <vector>

#include "platform/render/SceneRenderer.h"

namespace glimora::render {

struct LayoutCheckOptions {
  float tolerance = 1.0f;  // target pixels
  // Elements whose path starts with one of these are left out (a decoration meant to overlap).
  std::vector<std::string> ignore;
};

// One line per fault, in draw order; empty when the frame keeps the rule.
std::vector<std::string> layoutFaults(const std::vector<DrawnElement>& drawn, int width, int height,
                                      const LayoutCheckOptions& options = {});

}  // namespace glimora::render
