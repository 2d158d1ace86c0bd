/*
 * Listens to the recorder's two bus events: the start switches the watermark and icons, and the
 * saved recording opens the share sheet and switches them back. The sheet's Back action ends the
 * round by hiding the popup and clearing the recorder's started-by-user flag. Apart from that, it
 * shares the app itself, with or without a poster, and both ways end in share().
 */
#include "video/VideoRecorderUI.h"

#include <system_error>

#include "backend/RemoteConfigRepo.h"
#include "economy/UserInformation.h"
#include "platform/cloud/RemoteConfig.h"
#include "platform/engine/EventBus.h"
#include "platform/engine/Log.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Statics.h"
#include "platform/media/ShareSheet.h"
#include "video/PopupShareVideo.h"
#include "video/VideoRecorder.h"

namespace glimora {
namespace {

engine::StaticsReset reset_{"VideoRecorderUI", [] { VideoRecorderUI::ResetStatics(); }};

void log(const std::string& text) {
  engine::Log::line("VideoRecorderUI: " + text);
}

std::string shareText() {
#if defined(__ANDROID__)
  const char* key = RemoteConfigRepo::ANDROID_SHARE_MESSAGE;
#else
  const char* key = RemoteConfigRepo::IOS_SHARE_MESSAGE;
#endif
  return cloud::RemoteConfig::defaultInstance().getString(key);
}

void share(const std::string& file) {
  media::ShareRequest request;
  request.subject = UserInformation::SHARE_SUBJECT;
  request.title = UserInformation::SHARE_TITLE;
  request.text = shareText();
  // An empty path makes this a share without a file, as onShareAppGeneral asks.
  request.file = file;
  media::ShareResult result = media::ShareSheet::share(request);
  if (!result.ok) log("not shared: " + result.error);
}

}  // namespace

void VideoRecorderUI::ResetStatics() {
  Instance = {};
  isRecordingEnabled = false;
}

void VideoRecorderUI::onCreated() {
  if (!Instance) Instance = handleAs<VideoRecorderUI>();
  listen<std::string>("recording_started",
                      [this](const std::string& text) { OnVideoRecordingStarted(text); });
  listen<VideoDoneObject>("recording_done",
                          [this](const VideoDoneObject& done) { OnVideoRecordingCompleted(done); });
}

void VideoRecorderUI::onDestroyed() {
  if (Instance.get() == this) Instance = {};
}

void VideoRecorderUI::onUpdate() {
  if (engine::SceneObject* icon = startIcon.get()) icon->setActive(isRecordingEnabled);
}

void VideoRecorderUI::OnVideoRecordingStarted(const std::string&) {
  if (engine::SceneObject* mark = waterMark.get()) mark->setActive(true);
  ToggleRecordingIcon(true);
}

void VideoRecorderUI::OnVideoRecordingCompleted(const VideoDoneObject& videoDoneObject) {
  OpenShareVideoPopup(videoDoneObject);
  if (engine::SceneObject* mark = waterMark.get()) mark->setActive(false);
  ToggleRecordingIcon(false);
}

void VideoRecorderUI::ToggleRecordingIcon(bool isOn) {
  if (engine::SceneObject* icon = startIcon.get()) icon->setActive(!isOn);
  if (engine::SceneObject* icon = stopIcon.get()) icon->setActive(isOn);
}

PopupShareVideo* VideoRecorderUI::OpenShareVideoPopup(const VideoDoneObject& videoDoneObject) {
  ui::RectTransform* parent = canvas.get();
  if (!parent) {
    log("no canvas for the share sheet");
    return nullptr;
  }
  auto logOnly = [](const char* what) {
    // `what` is kept as a bare pointer, which holds because each caller passes a string literal.
    return [what] { engine::Log::line(std::string("VideoRecorderUI: shared to ") + what); };
  };
  // After the header come the picture's tap action and the Back action, then a callback and its
  // coins for each share button. The chooser has a callback but no coins; Snapchat and Facebook
  // get neither.
  PopupShareVideo* sheet = Popup::CreateShareVideoPopup(
      ShareVideoPopupPrefab, *parent, videoDoneObject, SHARE_HEADER, {},
      [] {
        // Looks the popup up when Back is pressed, since the sheet does not exist yet while this
        // lambda is being made.
        if (ui::RectTransform* rect = Popup::popupInstanceRect.get())
          if (Popup* current = rect->object().getComponent<Popup>()) current->Hide();
        VideoRecorder::isRecordingVideoStartedByUser = false;
      },
      logOnly("the share sheet"), std::nullopt, logOnly("ShareChat"), SHARE_COINS,
      logOnly("Twitter"), SHARE_COINS, logOnly("Instagram"), SHARE_COINS, logOnly("WhatsApp"),
      SHARE_COINS, {}, std::nullopt, {}, std::nullopt);
  if (sheet) sheet->Show();
  return sheet;
}

void VideoRecorderUI::onShareAppGeneral() {
  share("");
}

void VideoRecorderUI::onSharePosterImage(bool isDussehra) {
  startRoutine("sharePoster", sharePoster(isDussehra));
}

engine::Routine VideoRecorderUI::sharePoster(bool isDussehra) {
  const std::string name = isDussehra ? DUSSEHRA_POSTER : DIWALI_POSTER;
  const auto from = engine::shareDir() / "posters" / name;
  const auto cache = engine::dataDir() / "cache";
  // Puts the file work off to a later frame, so the call that asked for the share returns first.
  co_await engine::nextFrame();
  std::error_code ec;
  // An error here is overwritten by the copy's; a folder that could not be made shows up as a
  // failed copy.
  std::filesystem::create_directories(cache, ec);
  // Overwriting lets a poster be shared again: without it, the copy left by the first share would
  // make this one fail.
  std::filesystem::copy_file(from, cache / name, std::filesystem::copy_options::overwrite_existing,
                             ec);
  if (ec) {
    log("the poster " + from.string() + " cannot be shared: " + ec.message());
    co_return;
  }
  share((cache / name).string());
}

}  // namespace glimora
