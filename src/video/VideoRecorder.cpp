/*
 * Turns camera frames and microphone samples into one MP4 file. StartRecording creates the writer,
 * then feeds it pictures through a CameraFrameSource and sound through the microphone's callback,
 * both timed by one shared clock. StopRecording ends both inputs, then goes through two callbacks
 * in turn, the writer's finish and the gallery's save; only the second publishes "recording_done".
 * A non-null `recorder` marks a running recording, and both entry points test it.
 */
#include "video/VideoRecorder.h"

#include <cstdio>
#include <system_error>

#include "platform/engine/Device.h"
#include "platform/engine/EventBus.h"
#include "platform/engine/Log.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Trace.h"
#include "platform/fx/Camera.h"
#include "platform/media/Gallery.h"
#include "platform/media/Permissions.h"

namespace glimora {
namespace {

engine::StaticsReset reset_{"VideoRecorder", [] { VideoRecorder::ResetStatics(); }};

void log(const std::string& text) {
  engine::Log::line("VideoRecorder: " + text);
}

std::filesystem::path workingFile(const engine::LocalDateTime& t) {
  auto dir = engine::dataDir() / "recordings";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // Cuts the six characters of "fshow_" and keeps the time: "fshow_2024_10_03_14_05_09_042"
  // becomes "recording_2024_10_03_14_05_09_042". A prefix of another length needs this number
  // changed.
  auto base = "recording_" + VideoRecorder::GalleryFileName(t).substr(6);
  auto path = dir / (base + ".mp4");
  // A taken name gets _2, then _3, so an earlier recording is not overwritten. An error from
  // exists() counts as a free name and ends the loop.
  for (int n = 2; std::filesystem::exists(path, ec); ++n)
    path = dir / (base + "_" + std::to_string(n) + ".mp4");
  return path;
}

}  // namespace

void VideoRecorder::ResetStatics() {
  Instance = {};
  isRecordingVideoStartedByUser = false;
}

std::string VideoRecorder::GalleryFileName(const engine::LocalDateTime& t) {
  char buf[64];
  // Zero padding makes the names sort by time. A name takes 29 characters and the terminator, well
  // inside the buffer.
  std::snprintf(buf, sizeof buf, "%s%04d_%02d_%02d_%02d_%02d_%02d_%03d", FILE_PREFIX, t.year,
                t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
  return buf;
}

bool VideoRecorder::MicrophoneGranted(bool request) {
  if (media::Permissions::isGranted(media::Permissions::MICROPHONE)) return true;
  // The system's request; once the player allows it, the next tap records.
  if (request && !media::Permissions::requestPending()) {
    media::Permissions::request(media::Permissions::MICROPHONE);
  }
  return false;
}

void VideoRecorder::onCreated() {
  // The first recorder made holds Instance; a later one leaves it alone, and onDestroyed clears it
  // only for its holder.
  if (!Instance) Instance = handleAs<VideoRecorder>();
}

void VideoRecorder::onDestroyed() {
  abandonRecording();
  if (Instance.get() == this) Instance = {};
}

void VideoRecorder::abandonRecording() {
  // Both inputs stop before the writer is let go. FinishWriting is not called, so nothing reaches
  // the gallery and "recording_done" is not sent.
  if (cameraInput) cameraInput->Dispose();
  cameraInput.reset();
  if (audioDevice) audioDevice->stop();
  audioDevice.reset();
  recorder.reset();  // an unfinished writer removes its file
}

void VideoRecorder::StartRecording() {
  if (!MicrophoneGranted(true)) return;
  if (recorder) {
    log("a recording is already running");
    return;
  }
  isRecordingVideoStartedByUser = true;
  videoWidth = RECORD_WIDTH;
  videoHeight = RECORD_HEIGHT;
  lastCreatedSprite.reset();  // the sheet must never show an earlier recording's picture
  startRoutine("snap", snapAfterDelay());

  audioDevice = media::Microphone::current();
  auto clock = std::make_shared<media::RealtimeClock>();
  media::Mp4Settings settings;
  settings.width = videoWidth;
  settings.height = videoHeight;
  settings.frameRate = FRAME_RATE;
  // The callback passes the samples on unconverted, so the file has to declare the device's own
  // rate and channel count.
  settings.sampleRate = audioDevice->sampleRate();
  settings.channelCount = audioDevice->channelCount();
  settings.bitRate = BIT_RATE;
  settings.keyframeInterval = KEYFRAME_INTERVAL;
  settings.maxFileBytes = maxFileBytes;
  settings.waitWhenFull = media::RealtimeClock::simulated();
  std::string why;
  recorder = media::Mp4Writer::create(workingFile(engine::DeviceClock::now()), settings, &why);
  if (!recorder) {
    log("the recording cannot start: " + why);
    audioDevice.reset();
    return;
  }

  std::vector<engine::Handle<fx::Camera>> cameras;
  if (fx::Camera* main = fx::Camera::mainOf(scene()))
    cameras.push_back(main->handleAs<fx::Camera>());
  else
    log("no main camera; the video has no picture");
  cameraInput = std::make_unique<media::CameraFrameSource>(scene(), recorder, clock, cameras);

  // The device's own timestamps are not used: the recording's clock orders the sound.
  std::weak_ptr<media::Mp4Writer> writer = recorder;
  // Holds the writer weakly: once it is released, a late buffer finds nothing to lock and is
  // dropped instead of keeping the writer alive.
  std::string micError = audioDevice->start([writer, clock](std::span<const float> samples) {
    if (auto w = writer.lock()) w->commitSamples(samples, clock->timestamp());
  });
  if (!micError.empty()) log("the microphone did not start: " + micError);

  engine::Trace::emit("video", {{"op", "recording_started"},
                                {"width", videoWidth},
                                {"height", videoHeight},
                                {"fps", FRAME_RATE},
                                {"sample_rate", settings.sampleRate},
                                {"channels", settings.channelCount}});
  engine::EventBus::publish("recording_started", "");
}

engine::Routine VideoRecorder::snapAfterDelay() {
  co_await engine::wait(SNAP_DELAY);
  // Only raises a flag; the next onUpdate takes the picture.
  snapped = true;
}

void VideoRecorder::onUpdate() {
  if (snapped) takeStillPicture();
}

void VideoRecorder::takeStillPicture() {
  // Cleared first, so a failed capture is not tried again every frame, and a picture taken by
  // StopRecording is not followed by a second one.
  snapped = false;
  fx::Camera* camera = fx::Camera::mainOf(scene());
  if (!camera) return;
  std::string why;
  auto texture = media::FrameCapture::stillPicture(*camera, engine::Screen::width(),
                                                   engine::Screen::height(), &why);
  if (!texture) {
    log("no still picture: " + why);
    return;
  }
  lastCreatedSprite = engine::Sprite::whole(texture, "recording still");
}

void VideoRecorder::StopRecording() {
  if (!MicrophoneGranted(false)) return;
  if (!recorder) {
    log("no recording to stop");
    return;
  }
  // The file is named for the moment the player stopped, not for when the encoder caught up.
  const std::string galleryName = GalleryFileName(engine::DeviceClock::now());
  // A recording shorter than the still's delay takes its picture now.
  stopRoutine("snap");
  // Tests the picture itself, so a capture that failed earlier gets another try here.
  if (!lastCreatedSprite) takeStillPicture();
  if (cameraInput) cameraInput->Dispose();
  cameraInput.reset();
  if (audioDevice) audioDevice->stop();
  audioDevice.reset();
  // Moving the pointer empties `recorder`, so isRecording() turns false at once and a second stop
  // is turned away while the file is still being finished. The callback's copy keeps the writer
  // alive until then.
  std::shared_ptr<media::Mp4Writer> writer = std::move(recorder);
  auto self = handleAs<VideoRecorder>();
  writer->FinishWriting([self, writer, galleryName](media::Mp4Result result) {
    if (!result.ok) {
      log("the recording could not be finished: " + result.error);
      engine::Trace::emit("video", {{"op", "recording_failed"}, {"error", result.error}});
      return;
    }
    VideoRecorder* me = self.get();
    if (!me) return;
    // This is the working file's path, not the gallery copy's; the sheet is handed this one and
    // deletes it on Back.
    me->lastRecordedPath = result.path.string();
    media::Gallery::saveVideo(
        result.path, ALBUM_NAME, galleryName, [self](media::GallerySaved saved) {
          VideoRecorder* rec = self.get();
          if (!saved.ok) {
            log("the recording could not be saved: " + saved.error);
            engine::Trace::emit("video", {{"op", "recording_failed"}, {"error", saved.error}});
            return;
          }
          engine::Trace::emit("video", {{"op", "recording_saved"},
                                        {"album", ALBUM_NAME},
                                        {"file", saved.path.filename().string()}});
          // The trace above reports the saved file even when the component is gone; the event
          // needs its picture and path, so it is skipped then.
          if (!rec) return;
          engine::EventBus::publish("recording_done",
                                    VideoDoneObject{rec->lastCreatedSprite, rec->lastRecordedPath});
        });
  });
}

}  // namespace glimora
