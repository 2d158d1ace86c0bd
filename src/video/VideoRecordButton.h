// The record button: a tap starts a recording after 0.2 s (a second tap within them records
// nothing), the next tap stops it, and it stops by itself at `MaxRecordingTime`. While it
// records, the ring fills, the face empties and the label counts the minutes and whole seconds
// ("00:07", "00:42", "01:15").
//
// The limit is 60 s when the button is made; each time it is enabled it takes the remote value
// "max_recording_time" (default 120), and while enabled "fire_show_started" raises it to 120
// and "fire_show_removed" lowers it to 60, for a recording already running too.
//
// Recording may start only while `VideoRecorderUI::isRecordingEnabled`: the carousel's
// selection sets it for items that need no placing (air and ground-to-air items, the
// rangoli), clears it for ground crackers, and placing a ground cracker sets it.
// `OnCarouselSelection` and `OnObjectPlacedOnGround` are those two handlers.
//
// `onTouchDown` and `onTouchUp` carry the scene's handlers (the recorder's start and stop).
// A ui::Button on the same object taps it. Main thread only.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace glimora {

class VideoRecordButton : public engine::Component {
 public:
  static constexpr float DEFAULT_MAX_RECORDING_TIME = 60.0f;
  static constexpr float FIRE_SHOW_MAX_RECORDING_TIME = 120.0f;
  static constexpr double ARMING_SECONDS = 0.2;

  engine::Handle<ui::Image> button;     // radial fill 1 at rest
  engine::Handle<ui::Image> countdown;  // radial fill 0 at rest
  engine::Handle<ui::Image> recordIconImage;
  engine::Handle<ui::Text> countdownText;
  engine::Event<> onTouchDown;
  engine::Event<> onTouchUp;
  bool pressed = false;
  float MaxRecordingTime = DEFAULT_MAX_RECORDING_TIME;

  // The button's tap.
  void OnTap();
  // Back to the resting look.
  void Reset();
  // The carousel settled on an item: recording is allowed unless it is a ground cracker
  // still to be placed.
  void OnCarouselSelection();
  // A ground cracker was placed.
  void OnObjectPlacedOnGround();

  // The label for `seconds` elapsed: minutes and seconds, two digits each ("01:05").
  static std::string ElapsedLabel(int seconds);

 protected:
  void onCreated() override;
  void onEnabled() override;

 private:
  engine::Routine recordingRoutine();
};

}  // namespace glimora
