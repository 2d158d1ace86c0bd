#include "play/ARLightEstimation.h"

#include <sstream>

#include "backend/RemoteConfigRepo.h"
#include "platform/cloud/RemoteConfig.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Statics.h"
#include "play/ARFireworksManager.h"

namespace glimora {
namespace {
engine::StaticsReset resetLight{"ARLightEstimation", [] { ARLightEstimation::ResetStatics(); }};
}  // namespace

void ARLightEstimation::ResetStatics() {
  lightEstimationEnabled = true;
  LightBrightness = 0.0f;
  LightColorTemprature = 0.0f;
  LightColorCorrection = fx::Color(0.0f);
  low_light_value_local = 0.1f;
  OnLightIntensityChangeEvent.clear();
}

void ARLightEstimation::onCreated() {
  if (auto* l = object().getComponent<fx::Light>()) directionLight = l->handleAs<fx::Light>();
  // A key with neither default nor fetched value reads 0, which would switch the warning off:
  // that counts as a failed read and the threshold stays.
  cloud::ConfigValue v =
      cloud::RemoteConfig::defaultInstance().getValue(RemoteConfigRepo::LOW_LIGHT_VALUE);
  if (v.source() == cloud::ValueSource::Static) {
    engine::Log::line("ARLightEstimation: no \"low_light_value\" in remote configuration");
    return;
  }
  low_light_value_local = static_cast<float>(v.asDouble());
}

void ARLightEstimation::onEnabled() {
  connectFrames();
}

// Also on first run: the scene sets the frame source after adding the component, which enables
// it at once.
void ARLightEstimation::onFirstRun() {
  connectFrames();
}

void ARLightEstimation::connectFrames() {
  if (listening_) return;
  if (auto* cam = arCameraManager.get()) {
    frames_ = cam->frameReceived.connect(
        [this](const ar::ARCameraFrameEventArgs& args) { FrameUpdated(args); });
    listening_ = true;
  }
}

void ARLightEstimation::onDisabled() {
  frames_ = {};
  listening_ = false;
}

bool ARLightEstimation::EnoughLightAvailableForARPlaneDetect() {
  return LightBrightness >= low_light_value_local;
}

void ARLightEstimation::FrameUpdated(const ar::ARCameraFrameEventArgs& args) {
  const auto& est = args.lightEstimation;
  if (est.averageBrightness) {
    LightBrightness = *est.averageBrightness;
    if (auto* l = directionLight.get()) l->setIntensity(LightBrightness);
    if (auto* t = brightnessText.get()) {
      std::ostringstream s;
      s << LightBrightness;
      t->setText("Light: " + s.str());
    }
  }
  if (est.averageColorTemperature) {
    LightColorTemprature = *est.averageColorTemperature;
    if (auto* l = directionLight.get()) l->setColorTemperature(LightColorTemprature);
  }
  if (est.colorCorrection) {
    LightColorCorrection = *est.colorCorrection;
    if (auto* l = directionLight.get()) l->setColor(LightColorCorrection);
  }
  if (lightEstimationEnabled) CheckForEnoughLightAndPopupMessage();
}

void ARLightEstimation::CheckForEnoughLightAndPopupMessage() {
  if (EnoughLightAvailableForARPlaneDetect()) {
    if (!popupOneLine) return;
    scene().destroy(popupOneLine->object());
    popupOneLine = {};
    OnLightIntensityChangeEvent.raise(true);
    return;
  }
  if (popupOneLine) return;
  PopupOneLine* p =
      ARFireworksManager::ShowOneLineARHelpPopup(NOT_ENOUGH_LIGHT, false, nullptr, nullptr);
  // No warning could be shown (another popup is on screen, or there is no hub): try again next
  // frame rather than report a change every frame, which would re-apply the item each time.
  if (!p) return;
  popupOneLine = p->handleAs<PopupOneLine>();
  OnLightIntensityChangeEvent.raise(false);
}

}  // namespace glimora
