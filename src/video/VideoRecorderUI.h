// The recording indicators and the opening of the share sheet: while a recording runs the
// watermark shows and the record button shows its stop icon; when the saved recording is
// announced the share sheet opens for it. Each frame the start icon shows exactly while
// recording may start (`isRecordingEnabled`).
//
// It also shares the app itself: the configured share text alone (`onShareAppGeneral`), or
// with the festival's poster (`onSharePosterImage`), without analytics events.
// Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"
#include "platform/engine/ObjectTemplate.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/RectTransform.h"
#include "video/VideoDoneObject.h"

namespace glimora {

class PopupShareVideo;

class VideoRecorderUI : public engine::Component {
 public:
  static constexpr const char* SHARE_HEADER = "Share";
  static constexpr const char* SHARE_COINS = "500";
  // Posters shipped with the app (under the shared files' "posters/").
  static constexpr const char* DIWALI_POSTER = "diwali_poster.png";
  static constexpr const char* DUSSEHRA_POSTER = "dussehra_poster.png";

  static inline engine::Handle<VideoRecorderUI> Instance;
  static inline bool isRecordingEnabled = false;

  engine::ObjectTemplate ShareVideoPopupPrefab;
  engine::Handle<ui::RectTransform> canvas;
  engine::Handle<engine::SceneObject> waterMark;
  engine::Handle<engine::SceneObject> startIcon;
  engine::Handle<engine::SceneObject> stopIcon;

  const std::optional<VideoDoneObject>& LastRecordedVideoObj() const {
    return lastRecordedVideoObj;
  }
  void LastRecordedVideoObj(std::optional<VideoDoneObject> value) {
    lastRecordedVideoObj = std::move(value);
  }

  void OnVideoRecordingStarted(const std::string& text);
  void OnVideoRecordingCompleted(const VideoDoneObject& videoDoneObject);
  // Creates and shows the share sheet for a recording; null when it cannot be made.
  PopupShareVideo* OpenShareVideoPopup(const VideoDoneObject& videoDoneObject);
  void ToggleRecordingIcon(bool isOn);
  void onSharePosterImage(bool isDussehra);
  void onShareAppGeneral();

  static void ResetStatics();

 protected:
  void onCreated() override;
  void onUpdate() override;
  void onDestroyed() override;

 private:
  engine::Routine sharePoster(bool isDussehra);
  std::optional<VideoDoneObject> lastRecordedVideoObj;
};

}  // namespace glimora
