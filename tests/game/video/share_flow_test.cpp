// Recording a show end to end on a game screen: the MP4 in the gallery, the share sheet with
// its rewards, back, a full disk, and the native bridge.
#include <gtest/gtest.h>

#include "economy/UserRepo.h"
#include "game/video/video_test_support.h"
#include "platform/engine/Prefs.h"
#include "platform/media/ShareSheet.h"
#include "platform/media/mp4_probe.h"
#include "video/NativeControl.h"
#include "video/PopupShareVideo.h"
#include "video/SolutionManager.h"

namespace glimora {
namespace {

class ShareFlowTest : public testing::VideoScreenTest {
 protected:
  // Records from now for `seconds`, with a burst and a bang `burst` seconds in; the stop
  // happens at `stopClock` on the device clock. Returns once the share sheet is up.
  void record(double seconds, double burst, const char* stopClock) {
    tapUi("RecordButton");
    runFor(0.2);  // arming
    ASSERT_TRUE(recorder->isRecording());
    burstAt = engine::Time::time() + burst;
    bangIn(burst);
    runFor(seconds - 0.2 - 2.0 / 60);
    engine::DeviceClock::set(*engine::LocalDateTime::parse(stopClock));
    tapUi("RecordButton");  // the button's routine sees the tap in the same frame and stops
  }

  PopupShareVideo* sheet() {
    auto* rect = Popup::popupInstanceRect.get();
    return rect ? rect->object().getComponent<PopupShareVideo>() : nullptr;
  }
  bool labelShown(const engine::Handle<ui::Text>& label) {
    return label.get() && label.get()->object().activeInHierarchy();
  }
  std::int64_t coins() { return UserRepo::currentUser->coins; }
};

TEST_F(ShareFlowTest, ARecordedShowIsARealVideoInTheAlbumAndTheSheetPaysEachAppOnce) {
  signedInWith(1000);
  buildScreen();
  double startedAt = 0, stoppedAt = 0;
  recordButton->onTouchDown.subscribe([&] { startedAt = engine::Time::time(); });
  recordButton->onTouchUp.subscribe([&] { stoppedAt = engine::Time::time(); });
  record(3.0, 1.5, "2024-10-03T14:05:09.042");
  EXPECT_TRUE(indicators->waterMark.get()->activeSelf());
  EXPECT_TRUE(indicators->stopIcon.get()->activeSelf());
  ASSERT_TRUE(tickUntil([&] { return sheet() != nullptr; }));
  EXPECT_FALSE(indicators->waterMark.get()->activeSelf());
  EXPECT_FALSE(indicators->stopIcon.get()->activeSelf());
  EXPECT_TRUE(VideoRecorder::isRecordingVideoStartedByUser);

  // The gallery's copy: H.264 1080 x 1920 at 60 fps and AAC at the microphone's format.
  const auto saved = album() / "fshow_2024_10_03_14_05_09_042.mp4";
  ASSERT_TRUE(std::filesystem::exists(saved));
  auto probed = testing::probe(saved);
  ASSERT_FALSE(probed.is_null());
  auto video = testing::streamOf(probed, "video");
  auto audio = testing::streamOf(probed, "audio");
  EXPECT_EQ(video["codec_name"], "h264");
  EXPECT_EQ(video["width"], 1080);
  EXPECT_EQ(video["height"], 1920);
  EXPECT_EQ(video["r_frame_rate"], "60/1");
  EXPECT_EQ(audio["codec_name"], "aac");
  EXPECT_EQ(audio["sample_rate"], std::to_string(media::Microphone::current()->sampleRate()));
  EXPECT_EQ(audio["channels"], media::Microphone::current()->channelCount());
  EXPECT_NEAR(stoppedAt - startedAt, 2.8, 0.02);
  EXPECT_NEAR(std::stod(video["duration"].get<std::string>()), stoppedAt - startedAt,
              1.0 / 60 + 1e-6);

  // The burst is in the picture after 1.5 s, not before; the bang is heard after it only.
  auto before = testing::decodeFrame(saved, 0.8);
  auto after = testing::decodeFrame(saved, 2.2);
  ASSERT_EQ(after.size(), 1080u * 1920 * 3);
  ASSERT_EQ(before.size(), after.size());
  const std::size_t burstPixel = ((1920 / 4 + 100) * 1080 + 540) * 3;
  EXPECT_LT(before[burstPixel], 60);
  EXPECT_GT(after[burstPixel], 200);
  auto sound = testing::decodeSound(saved);
  float quiet = 0, loud = 0;
  for (std::size_t i = 0; i < 2 * 48000 * 13 / 10 && i < sound.size(); ++i)
    quiet = std::max(quiet, std::abs(sound[i]));
  for (std::size_t i = 2 * 48000 * 16 / 10; i < 2 * 48000 * 20 / 10 && i < sound.size(); ++i)
    loud = std::max(loud, std::abs(sound[i]));
  EXPECT_LT(quiet, 0.02f);
  EXPECT_GT(loud, 0.5f);

  // The still picture was taken a second in, at the screen's size.
  PopupShareVideo* s = sheet();
  ASSERT_TRUE(s->lastRecordedVideoObj);
  ASSERT_TRUE(s->lastRecordedVideoObj->sprite);
  EXPECT_EQ(s->lastRecordedVideoObj->sprite->texture->width, engine::Screen::width());
  const std::string working = s->lastRecordedVideoObj->lastRecordedPath;
  EXPECT_TRUE(std::filesystem::exists(working));

  // The sheet: general share without coins, four apps with +500, Snapchat and Facebook hidden.
  runFor(0.3);
  EXPECT_FALSE(labelShown(s->globalShareCoinsText));
  EXPECT_TRUE(labelShown(s->whatsappCoinsText));
  EXPECT_EQ(s->whatsappCoinsText.get()->text(), "        +500");
  EXPECT_FALSE(s->snapChatButtonComponent.get()->object().activeSelf());
  EXPECT_FALSE(s->facebookButtonComponent.get()->object().activeSelf());

  tapUi("WhatsApp");
  ASSERT_TRUE(tickUntil([&] { return coins() == 1500; }));
  EXPECT_EQ(cloudCoins(), 1500);
  EXPECT_FALSE(labelShown(s->whatsappCoinsText));
  EXPECT_EQ(engine::Prefs::getInt("video_shared_on_whatsapp", 0), 1);
  ASSERT_FALSE(media::ShareSheet::history().empty());
  EXPECT_EQ(media::ShareSheet::history().back().targetPackage, "com.whatsapp");
  EXPECT_EQ(media::ShareSheet::history().back().file, working);
  EXPECT_EQ(media::ShareSheet::history().back().subject, "Glimora");

  tapUi("WhatsApp");
  tapUi("Instagram");
  ASSERT_TRUE(tickUntil([&] { return coins() == 2000; }));
  drain();
  tick(10);
  EXPECT_EQ(cloudCoins(), 2000) << "WhatsApp paid once, Instagram still paid";
  EXPECT_EQ(analyticsCount("whatsapp_share_clicked"), 2);
  EXPECT_EQ(analyticsCount("insta_share_clicked"), 1);

  tapUi("GlobalShare");
  ASSERT_TRUE(
      tickUntil([] { return engine::Prefs::getInt("video_shared_on_global_share", 0) == 1; }));
  EXPECT_EQ(cloudCoins(), 2000);
  EXPECT_EQ(media::ShareSheet::history().back().targetPackage, "");

  // Back: the working file goes, the gallery copy stays, the effigy may proceed.
  int removed = 0;
  const auto listener = engine::EventBus::subscribe<std::string>(
      "panel_removed", [&](const std::string&) { ++removed; });
  tapUi("BackButton");
  EXPECT_EQ(removed, 1);
  EXPECT_FALSE(std::filesystem::exists(working));
  EXPECT_TRUE(std::filesystem::exists(saved));
  EXPECT_FALSE(VideoRecorder::isRecordingVideoStartedByUser);
  runFor(0.5);
  EXPECT_EQ(sheet(), nullptr) << "the sheet slid away";

  // A sheet for a later recording offers +500 only where nothing was paid yet.
  PopupShareVideo* again =
      indicators->OpenShareVideoPopup(VideoDoneObject{nullptr, saved.string()});
  ASSERT_TRUE(again);
  EXPECT_FALSE(labelShown(again->whatsappCoinsText));
  EXPECT_FALSE(labelShown(again->instagramCoinsText));
  EXPECT_TRUE(labelShown(again->shareChatCoinsText));
  EXPECT_TRUE(labelShown(again->twitterCoinsText));
  engine::EventBus::removeListener(listener);  // it holds this test's locals
}

TEST_F(ShareFlowTest, ARecordingShorterThanASecondStillHasItsOwnPicture) {
  buildScreen();
  auto stale = std::make_shared<engine::Sprite>();
  recorder->lastCreatedSprite = stale;
  std::shared_ptr<engine::Sprite> shown;
  const auto listener = engine::EventBus::subscribe<VideoDoneObject>(
      "recording_done", [&](const VideoDoneObject& done) { shown = done.sprite; });
  record(0.5, 0.1, "2024-10-03T14:05:09.042");
  ASSERT_TRUE(tickUntil([&] { return shown != nullptr; }));
  EXPECT_NE(shown, stale);
  ASSERT_TRUE(shown->texture);
  EXPECT_EQ(shown->texture->height, engine::Screen::height());
  runFor(1.0);
  EXPECT_EQ(recorder->lastCreatedSprite, shown) << "no late picture after the stop";
  engine::EventBus::removeListener(listener);  // it holds this test's locals
}

TEST_F(ShareFlowTest, TheVideoButtonPlaysTheRecordingOnTheSheetAndPausesIt) {
  signedInWith(1000);
  buildScreen();
  record(1.5, 0.5, "2024-10-03T14:05:09.042");
  ASSERT_TRUE(tickUntil([&] { return sheet() != nullptr; }));
  runFor(0.3);
  PopupShareVideo* s = sheet();
  media::VideoPlayer* player = s->videoPlayer.player.get();
  ASSERT_TRUE(player) << "the template gives the sheet its player";
  EXPECT_FALSE(s->rawImageVideo.get()->enabled());

  tapUi("VideoButton");
  ASSERT_TRUE(player->isPlaying()) << player->lastError();
  EXPECT_EQ(player->url, s->lastRecordedVideoObj->lastRecordedPath);
  EXPECT_EQ(player->info().width, 1080);
  EXPECT_EQ(player->info().height, 1920);
  ui::RawImage& surface = *s->rawImageVideo.get();
  EXPECT_TRUE(surface.enabled());
  ASSERT_EQ(surface.texture(), player->texture()->texture());
  const auto first = surface.texture()->rgba;
  runFor(0.8);  // past the burst half a second in
  EXPECT_TRUE(player->isPlaying());
  EXPECT_NE(surface.texture()->rgba, first) << "the picture moves on";
  EXPECT_FALSE(s->videoPlayerButtonComponent.get()->transform().child(1)->object().activeSelf())
      << "no play symbol while it plays";

  tapUi("VideoButton");
  EXPECT_FALSE(player->isPlaying());
  const auto paused = surface.texture()->rgba;
  runFor(0.3);
  EXPECT_EQ(surface.texture()->rgba, paused);
  EXPECT_TRUE(s->videoPlayerButtonComponent.get()->transform().child(1)->object().activeSelf());

  // Played to its end, it stops and shows the play symbol again; the next tap starts over.
  tapUi("VideoButton");
  runFor(1.5);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_FALSE(s->videoPlayer.isPlaying);
  tapUi("VideoButton");
  EXPECT_TRUE(player->isPlaying());
  EXPECT_LT(player->time(), 0.1);
}

TEST_F(ShareFlowTest, AFailedAwardKeepsTheLabelAndTriesAgainNextTime) {
  buildScreen();  // nobody signed in: the ledger has no record to credit
  writeFile(dir / "take.mp4", "video bytes");
  PopupShareVideo* s =
      indicators->OpenShareVideoPopup(VideoDoneObject{nullptr, (dir / "take.mp4").string()});
  ASSERT_TRUE(s);
  runFor(0.3);
  tapUi("WhatsApp");
  drain();
  tick(5);
  EXPECT_EQ(media::ShareSheet::history().size(), 1u) << "shared all the same";
  EXPECT_EQ(engine::Prefs::getInt("video_shared_on_whatsapp", 0), 0);
  EXPECT_TRUE(labelShown(s->whatsappCoinsText));
  tapUi("WhatsApp");
  EXPECT_EQ(media::ShareSheet::history().size(), 2u);
  EXPECT_EQ(analyticsCount("whatsapp_share_clicked"), 2);
}

TEST_F(ShareFlowTest, AFullDiskSendsNoRecordingDoneAndLeavesTheAlbumEmpty) {
  buildScreen();
  recorder->maxFileBytes = 200'000;
  int done = 0;
  engine::EventBus::subscribe<VideoDoneObject>("recording_done",
                                               [&](const VideoDoneObject&) { ++done; });
  noisy = true;  // a busy picture fills the file fast
  record(1.0, 0.5, "2024-10-03T14:05:09.042");
  ASSERT_TRUE(tickUntil([&] { return logged("could not be finished"); }));
  tick(30);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(sheet(), nullptr);
  EXPECT_TRUE(albumFiles().empty());
  EXPECT_TRUE(logged("disk is full"));
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(dir / "recordings", ec)) << "no partial working file";
}

TEST_F(ShareFlowTest, TheNativeBridgeToastsSavesPicturesAndAnswersTheLocationCheck) {
  NativeControl& native = NativeControl::Instance();
  native.ShowToast("Saved", ToastLenght::LENGTH_SHORT);
  auto toasts = eventsOfKind("toast");
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0]["text"], "Saved");
  EXPECT_EQ(toasts[0]["length"], 0);

  engine::Texture tex{"t", 1, 1, {1, 2, 3, 255}};
  std::string savedPath;
  native.SaveImageToGallery(tex, [&](std::string p) { savedPath = std::move(p); });
  ASSERT_FALSE(savedPath.empty());
  EXPECT_EQ(std::filesystem::path(savedPath).parent_path(), album());
  EXPECT_EQ(std::filesystem::path(savedPath).extension(), ".png");

  // The location service is off: the check answers "false" in a later frame, and every 5 s.
  engine::Settings::set("enableLocationService", false);
  scene.createObject("SolutionManager").addComponent<SolutionManager>();
  native.GPS_STATUS = true;
  tick();
  tick();
  EXPECT_FALSE(native.GPS_STATUS);
  engine::Settings::set("enableLocationService", true);
  runFor(4.0);
  EXPECT_FALSE(native.GPS_STATUS) << "not checked again before 5 s";
  runFor(1.1);
  EXPECT_TRUE(native.GPS_STATUS);

  native.StartGPS();
  tick();
  tick();
  toasts = eventsOfKind("toast");
  ASSERT_EQ(toasts.size(), 2u);
  EXPECT_EQ(toasts[1]["text"], "GPS Start");
  EXPECT_EQ(toasts[1]["length"], 1);
}

}  // namespace
}  // namespace glimora
