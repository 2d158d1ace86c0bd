// A press-and-release detector for an image (pager items tell taps from drags with it).
//
// A touch that begins on the element (or a child without handlers of its own) presses it; the
// touch ending, or turning into a drag of an enclosing scroll view, releases it. Subclasses
// may override the hooks; others listen to the events. Main thread only.
#pragma once

#include "platform/engine/Event.h"
#include "platform/ui/EventSystem.h"

namespace glimora::ui {

class ImageClickDetector : public engine::Component,
                           public PointerDownHandler,
                           public PointerUpHandler {
 public:
  engine::Event<> onPress;
  engine::Event<> onRelease;

  bool isPressed() const { return pressed_; }

  void onPointerDown(PointerEventData& event) override;
  void onPointerUp(PointerEventData& event) override;

 protected:
  virtual void onPressed() {}
  virtual void onReleased() {}

 private:
  bool pressed_ = false;
};

}  // namespace glimora::ui
