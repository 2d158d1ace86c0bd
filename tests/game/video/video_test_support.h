// A game screen with the recorder, the record button, the indicators and the share sheet,
// for a signed-in player: frames of the main camera come from a picture the test paints, and
// the microphone hears the scene's mixed sound.
#pragma once

#include <filesystem>

#include "content/ui/VideoTemplates.h"
#include "game/economy/popup_test_support.h"
#include "platform/engine/Device.h"
#include "platform/engine/EventBus.h"
#include "platform/engine/Time.h"
#include "platform/fx/AudioSystem.h"
#include "platform/fx/Camera.h"
#include "platform/media/CameraFrameSource.h"
#include "platform/media/Gallery.h"
#include "play/ARFireworksManager.h"
#include "video/VideoRecordButton.h"
#include "video/VideoRecorder.h"
#include "video/VideoRecorderUI.h"

namespace glimora::testing {

class VideoScreenTest : public EconomyScreenTest {
 protected:
  void SetUp() override {
    EconomyScreenTest::SetUp();
    engine::Device::setPermission("microphone", true);
    media::RealtimeClock::setSource([] { return engine::Time::time(); });
    media::Gallery::setRoot(dir / "gallery");
    engine::DeviceClock::simulate(*engine::LocalDateTime::parse("2024-10-03T14:04:59"), 330);
    // The show: dark until `bright`, then a bright burst in the upper middle of the picture.
    media::FrameCapture::setProvider(
        [this](const fx::Camera&, int w, int h, media::RgbImage& out) -> std::string {
          out.width = w, out.height = h;
          out.rgb.resize(static_cast<std::size_t>(w) * h * 3);
          std::fill(out.rgb.begin(), out.rgb.end(), std::uint8_t{12});
          if (noisy)
            for (auto& b : out.rgb)
              b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
          if (engine::Time::time() >= burstAt)
            for (int y = h / 4; y < h / 4 + h / 8; ++y)
              std::fill_n(out.rgb.begin() + (static_cast<std::size_t>(y) * w + w / 3) * 3,
                          static_cast<std::size_t>(w / 3) * 3, std::uint8_t{245});
          return {};
        });
  }

  // The screen: camera, canvas, recorder, button and indicators wired as in the game scenes.
  void buildScreen() {
    scene.createObject("Main Camera").addComponent<fx::Camera>();
    ui::RectTransform& canvas = makeCanvas();
    recorder = &scene.createObject("VideoRecorder").addComponent<VideoRecorder>();
    recordButton = &content::buildRecordButton(canvas.object());
    recordButton->onTouchDown.subscribe([this] { recorder->StartRecording(); });
    recordButton->onTouchUp.subscribe([this] { recorder->StopRecording(); });
    auto& uiObj = scene.createObject("VideoRecorderUI");
    indicators = &uiObj.addComponent<VideoRecorderUI>();
    indicators->canvas = canvas.handleAs<ui::RectTransform>();
    indicators->ShareVideoPopupPrefab = content::shareVideoPopupTemplate();
    indicators->waterMark = scene.createObject("WaterMark", &canvas.transform()).handle();
    indicators->startIcon = scene.createObject("StartIcon", &canvas.transform()).handle();
    indicators->stopIcon = scene.createObject("StopIcon", &canvas.transform()).handle();
    indicators->waterMark.get()->setActive(false);
    indicators->stopIcon.get()->setActive(false);
    VideoRecorderUI::isRecordingEnabled = true;
    tick();
  }

  // A loud sound `at` seconds of the audio clock from now.
  void bangIn(double seconds) {
    auto clip = std::make_shared<fx::AudioClip>("bang", 1, 48000, std::vector<float>(24000, 0.8f));
    fx::AudioSystem::mixer().start(
        clip, std::make_shared<fx::AudioEmitter>(),
        fx::AudioSystem::clockFrames() + static_cast<std::int64_t>(seconds * 48000));
  }

  int analyticsCount(const std::string& name) const {
    return static_cast<int>(analytics(name).size());
  }
  std::filesystem::path album() const { return dir / "gallery" / "Glimora"; }
  std::vector<std::filesystem::path> albumFiles() const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(album(), ec))
      out.push_back(e.path());
    return out;
  }

  double burstAt = 1e9;
  bool noisy = false;  // a picture that does not compress
  std::uint32_t seed = 1;
  VideoRecorder* recorder = nullptr;
  VideoRecordButton* recordButton = nullptr;
  VideoRecorderUI* indicators = nullptr;
};

}  // namespace glimora::testing
