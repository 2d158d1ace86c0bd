// The screen recorder: records what the main camera renders, with the microphone's sound,
// into an MP4 file, saves it into the gallery's "Glimora" album, and announces the start
// ("recording_started", empty text) and the saved file ("recording_done", VideoDoneObject) on
// the event bus. One second into a recording it takes a still picture of the screen for the
// share sheet (a shorter recording takes it when it stops).
//
// The recording is 1080 x 1920 at 60 frames per second, 10 Mbit/s, a key frame every 3 s,
// with the microphone's own rate and channels. The working file lives in the data folder's
// "recordings/"; the gallery gets a copy named "fshow_" + the local time of the stop
// ("yyyy_MM_dd_HH_mm_ss_fff").
//
// Nothing starts without the microphone permission ("android.permission.RECORD_AUDIO", the
// device's "microphone"): a start asks for it and stops; a stop without it does nothing. A
// failure to write, finish or save the file is logged and "recording_done" is not sent.
//
// `StartRecording` and `StopRecording` are reached through the record button's handlers.
// Main thread only; the microphone's callback hands its buffers straight to the writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Sprite.h"
#include "platform/media/CameraFrameSource.h"
#include "platform/media/Microphone.h"
#include "platform/media/Mp4Writer.h"
#include "video/VideoDoneObject.h"

namespace glimora {

class VideoRecorder : public engine::Component {
 public:
  static constexpr const char* RECORD_AUDIO_PERMISSION = "android.permission.RECORD_AUDIO";
  static constexpr const char* ALBUM_NAME = "Glimora";
  static constexpr const char* FILE_PREFIX = "fshow_";
  static constexpr int RECORD_WIDTH = 1080;
  static constexpr int RECORD_HEIGHT = 1920;
  static constexpr int FRAME_RATE = 60;
  static constexpr int BIT_RATE = 10'000'000;
  static constexpr int KEYFRAME_INTERVAL = 3;
  static constexpr double SNAP_DELAY = 1.0;

  // --- Class-wide state --------------------------------------------------------------------
  static inline engine::Handle<VideoRecorder> Instance;
  // Set when a recording starts, cleared when the share sheet closes; the effigy schedule
  // waits while it is set.
  static inline bool isRecordingVideoStartedByUser = false;

  // --- State -------------------------------------------------------------------------------
  int videoWidth = 1280;
  int videoHeight = 720;
  std::shared_ptr<media::Mp4Writer> recorder;
  std::unique_ptr<media::CameraFrameSource> cameraInput;
  std::shared_ptr<media::AudioInputDevice> audioDevice;
  std::string lastRecordedPath;
  std::shared_ptr<engine::Sprite> lastCreatedSprite;
  bool snapped = false;
  // The largest working file a recording may grow to (0: as large as the disk allows).
  std::uint64_t maxFileBytes = 0;

  void StartRecording();
  void StopRecording();
  bool isRecording() const { return static_cast<bool>(recorder); }

  // "fshow_2024_10_03_14_05_09_042" for 14:05:09.042 on 3 October 2024.
  static std::string GalleryFileName(const engine::LocalDateTime& time);
  // Whether the microphone may be used; asks for it (traced) when `request` and it may not.
  static bool MicrophoneGranted(bool request);

  static void ResetStatics();

 protected:
  void onCreated() override;
  void onUpdate() override;
  void onDestroyed() override;

 private:
  engine::Routine snapAfterDelay();
  void takeStillPicture();
  void abandonRecording();
};

}  // namespace glimora
