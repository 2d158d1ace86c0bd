// The record button on its own: arming, the label and rings, the limits, and when it may
// start. Its handlers are counted instead of recording, so minutes of play cost no encoding.
#include <gtest/gtest.h>

#include "game/video/video_test_support.h"
#include "platform/media/Permissions.h"

namespace glimora {
namespace {

// Plays taps and time against a record button built on an otherwise empty canvas and counts its
// start and stop handlers. A tap does not start a recording at once: the button arms first, so
// tests run a little time before they expect a start. Recording is enabled by hand in the set-up,
// and the limits come from the remote settings, from the field itself or from a fire show.
class RecordButtonTest : public testing::VideoScreenTest {
 protected:
  void SetUp() override {
    VideoScreenTest::SetUp();
    ui::RectTransform& canvas = makeCanvas();
    button = &content::buildRecordButton(canvas.object());
    button->onTouchDown.subscribe([this] { ++downs; });
    button->onTouchUp.subscribe([this] { ++ups; });
    VideoRecorderUI::isRecordingEnabled = true;
    tick();
  }
  std::string label() { return button->countdownText.get()->text(); }

  VideoRecordButton* button = nullptr;
  int downs = 0, ups = 0;
};

TEST_F(RecordButtonTest, TwoTapsWithinTheArmingTimeRecordNothing) {
  tapUi("RecordButton");
  // 0.1 s is still within the arming time, so the second tap cancels the start. The second that
  // follows would reveal a late one.
  runFor(0.1);
  tapUi("RecordButton");
  runFor(1.0);
  EXPECT_EQ(downs, 0);
  EXPECT_EQ(ups, 0);
  EXPECT_EQ(analyticsCount("video_recording_started"), 0);
  EXPECT_FALSE(button->pressed);
}

TEST_F(RecordButtonTest, TheLabelCountsWholeSecondsAndTheLimitStopsByItself) {
  serveRemote({{"max_recording_time", 60}});
  button->object().setActive(false);
  button->object().setActive(true);  // enabling takes the remote limit
  ASSERT_FLOAT_EQ(button->MaxRecordingTime, 60.0f);

  tapUi("RecordButton");
  runFor(0.25);
  ASSERT_EQ(downs, 1);
  EXPECT_FALSE(button->recordIconImage.get()->object().activeSelf());
  EXPECT_EQ(analyticsCount("video_recording_started"), 1);
  struct Sample {
    double at;  // seconds into the recording
    const char* label;
  } samples[] = {{0.5, "00:00"}, {9.5, "00:09"}, {10.5, "00:10"}, {59.5, "00:59"}};
  // The button was tapped 0.25 s ago and arming took about 0.2 s of that, so the recording is some
  // 0.05 s old.
  double now = 0.05;
  for (auto& s : samples) {
    runFor(s.at - now);
    now = s.at;
    EXPECT_EQ(label(), s.label) << "at " << s.at << " s";
  }
  // The two rings are complementary: at 59.5 s of 60 one is filled to about 0.99 and the other to
  // about 0.01.
  EXPECT_NEAR(button->countdown.get()->fillAmount(), 59.5 / 60, 0.01);
  EXPECT_NEAR(button->button.get()->fillAmount(), 0.5 / 60, 0.01);
  EXPECT_EQ(ups, 0);
  // 59.5 + 0.6 = 60.1 s passes the limit. The stop is logged under its own name, apart from a stop
  // by tap.
  runFor(0.6);
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(analyticsCount("video_recording_stopped_after_time"), 1);
  EXPECT_EQ(analyticsCount("video_recording_stopped"), 0);
  EXPECT_EQ(label(), "");
  EXPECT_FLOAT_EQ(button->button.get()->fillAmount(), 1.0f);
  EXPECT_FLOAT_EQ(button->countdown.get()->fillAmount(), 0.0f);
  EXPECT_TRUE(button->recordIconImage.get()->object().activeSelf());

  tapUi("RecordButton");  // the next tap starts a new recording
  runFor(0.3);
  EXPECT_EQ(downs, 2);
  tapUi("RecordButton");
  runFor(0.1);
  EXPECT_EQ(ups, 2);
  EXPECT_EQ(analyticsCount("video_recording_stopped"), 1);
}

TEST_F(RecordButtonTest, AFireShowRaisesTheLimitOfTheRunningRecording) {
  button->MaxRecordingTime = 60;
  tapUi("RecordButton");
  runFor(30);
  engine::EventBus::publish("fire_show_started", "");
  runFor(45.3);
  EXPECT_EQ(ups, 0) << "75 s into a fire show";
  EXPECT_EQ(label(), "01:15");
  runFor(45.2);
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(analyticsCount("video_recording_stopped_after_time"), 1);
  engine::EventBus::publish("fire_show_removed", "");
  EXPECT_FLOAT_EQ(button->MaxRecordingTime, 60.0f);

  // A disabled button does not hear the fire show.
  button->setEnabled(false);
  engine::EventBus::publish("fire_show_started", "");
  EXPECT_FLOAT_EQ(button->MaxRecordingTime, 60.0f);
}

TEST_F(RecordButtonTest, AGroundCrackerNotYetPlacedBlocksTheButton) {
  using P = ItemData::Placement;
  struct Case {
    P placement;
    ARFireworksType kind;
    bool enabled;
  } cases[] = {{P::Ground, ARFireworksType::Bomb, false},
               {P::Air, ARFireworksType::Phooljhadi, true},
               {P::GroundToAir, ARFireworksType::RocketSingle, true},
               {P::Ground, ARFireworksType::Rangoli, true}};
  // Ground placement alone does not block: the Bomb row is refused while Rangoli, also on the
  // ground, is allowed.
  for (auto& c : cases) {
    ARFireworksManager::ActiveFireworkPlacementType = c.placement;
    ARFireworksManager::activeFireworksType = c.kind;
    button->OnCarouselSelection();
    EXPECT_EQ(VideoRecorderUI::isRecordingEnabled, c.enabled) << toString(c.placement);
  }

  // The last row left the button enabled, so the blocking choice is made again before the tap.
  ARFireworksManager::ActiveFireworkPlacementType = P::Ground;
  ARFireworksManager::activeFireworksType = ARFireworksType::Bomb;
  button->OnCarouselSelection();
  tapUi("RecordButton");
  runFor(1.0);
  EXPECT_EQ(downs, 0);
  EXPECT_FALSE(button->pressed);

  // Once the cracker is placed, the same tap starts a recording.
  button->OnObjectPlacedOnGround();
  tapUi("RecordButton");
  runFor(0.3);
  EXPECT_EQ(downs, 1);
}

TEST_F(RecordButtonTest, WithoutTheMicrophoneATapAsksAndRecordsOnceAllowed) {
  engine::Device::setPermission("microphone", false);
  tapUi("RecordButton");
  runFor(0.5);
  EXPECT_EQ(downs, 0);
  auto asked = eventsOfKind("permission");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["op"], "request");
  EXPECT_EQ(asked[0]["name"], "microphone");
  tapUi("RecordButton");  // while the system's request shows, taps do nothing more
  EXPECT_EQ(eventsOfKind("permission").size(), 1u);

  media::Permissions::scriptAnswer("microphone", media::PermissionState::CanAsk);
  runFor(0.5);
  EXPECT_EQ(downs, 0) << "denied: nothing records";
  tapUi("RecordButton");
  media::Permissions::scriptAnswer("microphone", media::PermissionState::Granted);
  runFor(0.3);
  EXPECT_EQ(downs, 1) << "the tap that asked records once allowed, without another tap";
}

TEST_F(RecordButtonTest, WithNoMicrophoneAtAllATapRecordsWithoutAsking) {
  engine::Device::setPermission("microphone", false);
  media::Permissions::setHardwareMissing("microphone");
  tapUi("RecordButton");
  runFor(0.3);
  EXPECT_EQ(downs, 1);
  for (const auto& e : eventsOfKind("permission")) {
    if (e["op"] == "answer") {
      EXPECT_EQ(e["device"], "missing");
    }
  }
}

}  // namespace
}  // namespace glimora
