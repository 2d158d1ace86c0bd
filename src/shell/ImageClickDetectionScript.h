// The tap detector of a pager item: tells a tap from a drag of the pager.
//
// A press sets `pressed` and starts a 0.15 s wait; a release clears `pressed`. When the wait
// ends, `onClick` is raised only if the press was released meanwhile. So a press held longer
// than 0.15 s (the start of a drag) is no tap, and a tap is reported 0.15 s after the press,
// not at the release. A press that turns into a drag of the pager within the wait is no tap
// either. Listeners (an icon tile's click handler) subscribe to `onClick`.
//
// Main thread only.
#pragma once

#include "platform/engine/Event.h"
#include "platform/ui/ImageClickDetector.h"

namespace glimora {

class ImageClickDetectionScript : public ui::ImageClickDetector {
 public:
  static constexpr double TAP_WINDOW = 0.15;

  engine::Event<> onClick;
  bool pressed = false;

  void onPointerUp(ui::PointerEventData& event) override;

 protected:
  void onPressed() override;
  void onReleased() override;

 private:
  engine::Routine waitForRelease();
  bool dragged_ = false;
};

}  // namespace glimora
