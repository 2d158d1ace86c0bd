// The bridge to the app's own activity class ("com.tavrikon.android.ActivityControl"): toasts,
// saving a picture into the gallery, and the location-service check with its answers.
//
// Off the phone the activity's side is played here: a toast is traced ({"k": "toast", "text",
// "length": 0 | 1}); a picture is saved as PNG into the gallery's "Glimora" album; the
// location check is answered from the host's location settings (the setting
// "enableLocationService", on unless set false) with "true" or "false", and asking to switch
// the location on answers "start" when the setting allows it. Answers arrive as text messages
// to the receiver (SolutionManager), on the main thread in a later frame, as the activity's
// messages would. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/engine/Sprite.h"

namespace glimora {

enum class ToastLenght { LENGTH_SHORT = 0, LENGTH_LONG = 1 };

class NativeControl {
 public:
  static constexpr const char* ACTIVITY_CLASS = "com.tavrikon.android.ActivityControl";
  static constexpr const char* LOCATION_SETTING = "enableLocationService";
  static constexpr const char* IMAGE_ALBUM = "Glimora";

  static NativeControl& Instance();

  ToastLenght eToastLenght = ToastLenght::LENGTH_SHORT;
  bool GPS_STATUS = false;

  void ShowToast(const std::string& message, ToastLenght length);
  // Saves the picture as PNG; `callback` gets the saved file's path (empty when it failed).
  void SaveImageToGallery(const engine::Texture& image, std::function<void(std::string)> callback);
  void CheckLocationService();
  void StartGPS();

  // Where the activity's text answers go.
  void setReceiver(std::function<void(const std::string&)> receiver) {
    receiver_ = std::move(receiver);
  }

  static void ResetStatics();

 private:
  void answer(std::string message);
  std::function<void(const std::string&)> receiver_;
  int savedImages_ = 0;
};

}  // namespace glimora
