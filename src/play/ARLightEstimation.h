// The low-light warning: follows the AR camera's light estimate, lights the scene like the
// room, and while a ground item is selected warns with a one-line hint when the room is too dark
// to find the floor. Showing or removing the warning raises OnLightIntensityChangeEvent.
//
// Main thread only.
#pragma once

#include "platform/ar/ARSession.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Handle.h"
#include "platform/fx/Color.h"
#include "platform/fx/Light.h"
#include "platform/ui/Text.h"
#include "shell/PopupOneLine.h"

namespace glimora {

class ARLightEstimation : public engine::Component {
 public:
  static constexpr const char* NOT_ENOUGH_LIGHT = "Not enough light to see the ground.";

  engine::Handle<ar::ARCameraManager> arCameraManager;
  engine::Handle<ui::Text> brightnessText;
  engine::Handle<fx::Light> directionLight;
  engine::Handle<PopupOneLine> popupOneLine;

  static inline bool lightEstimationEnabled = true;
  static bool LightEstimationEnabled() { return lightEstimationEnabled; }
  static void LightEstimationEnabled(bool on) { lightEstimationEnabled = on; }
  static inline float LightBrightness = 0.0f;
  static inline float LightColorTemprature = 0.0f;
  static inline fx::Color LightColorCorrection{0.0f};
  static inline float low_light_value_local = 0.1f;
  static inline engine::ClassEvent<ARLightEstimation, bool> OnLightIntensityChangeEvent;

  static bool EnoughLightAvailableForARPlaneDetect();
  void CheckForEnoughLightAndPopupMessage();
  void FrameUpdated(const ar::ARCameraFrameEventArgs& args);

  static void ResetStatics();

 protected:
  void onCreated() override;
  void onEnabled() override;
  void onFirstRun() override;
  void onDisabled() override;

 private:
  void connectFrames();
  engine::Connection frames_;
  bool listening_ = false;
};

}  // namespace glimora
