/*
 * Plays the activity's side through engine services, with one lazily created object behind
 * Instance(). Toasts go to the trace and pictures to the gallery within the call, while location
 * answers pass through answer(), which posts them for the receiver given to setReceiver.
 */
#include "video/NativeControl.h"

#include <cstdio>
#include <memory>

#include "platform/engine/DeviceClock.h"
#include "platform/engine/Log.h"
#include "platform/engine/MainThread.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Trace.h"
#include "platform/media/Gallery.h"

namespace glimora {
namespace {

std::unique_ptr<NativeControl>& instance() {
  static std::unique_ptr<NativeControl> i;
  return i;
}

engine::StaticsReset reset_{"NativeControl", [] { NativeControl::ResetStatics(); }};

}  // namespace

NativeControl& NativeControl::Instance() {
  if (!instance()) instance() = std::make_unique<NativeControl>();
  return *instance();
}

void NativeControl::ResetStatics() {
  instance().reset();
}

void NativeControl::ShowToast(const std::string& message, ToastLenght length) {
  eToastLenght = length;
  engine::Trace::emit("toast", {{"text", message}, {"length", static_cast<int>(length)}});
}

void NativeControl::SaveImageToGallery(const engine::Texture& image,
                                       std::function<void(std::string)> callback) {
  engine::LocalDateTime t = engine::DeviceClock::now();
  char stamp[48];
  // The counter rises on every call, so two pictures stamped in the same millisecond still get
  // different names, ending in _1 and _2.
  std::snprintf(stamp, sizeof stamp, "IMG_%04d_%02d_%02d_%02d_%02d_%02d_%03d_%d", t.year, t.month,
                t.day, t.hour, t.minute, t.second, t.millisecond, ++savedImages_);
  const std::string name = stamp;
  media::GallerySaved saved = media::Gallery::saveImage(image, IMAGE_ALBUM, name);
  if (!saved.ok) engine::Log::line("NativeControl: the picture was not saved: " + saved.error);
  if (callback) callback(saved.ok ? saved.path.string() : std::string());
}

void NativeControl::CheckLocationService() {
  answer(engine::Settings::getBool(LOCATION_SETTING, true) ? "true" : "false");
}

void NativeControl::StartGPS() {
  engine::Log::line("NativeControl: asking to switch the location service on");
  // With the setting off no answer is sent at all, so a caller must not wait for one.
  if (engine::Settings::getBool(LOCATION_SETTING, true)) answer("start");
}

void NativeControl::answer(std::string message) {
  // The activity answers through a message to the app, never inside the call.
  engine::MainThread::post([message = std::move(message)] {
    // Uses instance(), not Instance(), so an answer still queued after ResetStatics is dropped
    // instead of creating a new object. The receiver is looked up at delivery, not when the answer
    // was posted.
    if (instance() && instance()->receiver_) instance()->receiver_(message);
  });
}

}  // namespace glimora
