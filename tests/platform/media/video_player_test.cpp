// The video player: decoding MP4 files the writer made and the build generated into render
// textures as scene time passes, looping, and refusing missing, damaged, oversized and absurd
// files with an error and a blank picture.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/cloud/services_test_support.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Scene.h"
#include "platform/media/Mp4Writer.h"
#include "platform/media/VideoPlayer.h"

namespace glimora {
namespace {

using media::RenderTexture;
using media::RenderTextureFormat;
using media::VideoPlayer;

// Each test runs against a 12-frame, 10 fps clip that the fixture writes with Mp4Writer before the
// test body starts. A VideoPlayer in the fixture's scene then decodes it, and only scene ticks
// move its clock. The clip shows a white square that moves with the frame number, so the
// brightness of one texture column tells which frame is on show. Failures reach the fixture
// through errorReceived, which fills a list shared by all its players.
constexpr int W = 64, H = 48, FPS = 10;

// A dark frame with a white square whose left edge moves 4 pixels a frame.
std::vector<std::uint8_t> frame(int i) {
  // Three bytes a pixel, rows packed without padding. In frame i the square covers x 4i to 4i+11
  // and rows 16 to 31, so frame 5 has it at x 20..31 and frame 11 at 44..55.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(W) * H * 3, 10);
  for (int y = 16; y < 32; ++y)
    for (int x = 4 * i; x < 4 * i + 12 && x < W; ++x)
      for (int c = 0; c < 3; ++c)
        rgb[(static_cast<std::size_t>(y) * W + x) * 3 + c] = 240;
  return rgb;
}

// Alpha of every pixel is 0: nothing is drawn.
bool blank(const RenderTexture& t) {
  // Index 3 is the first pixel's alpha in RGBA order, and steps of 4 reach the others.
  for (std::size_t i = 3; i < t.texture()->rgba.size(); i += 4)
    if (t.texture()->rgba[i] != 0) return false;
  return true;
}

// The mean red value of a column of the texture, over the rows the square crosses.
double column(const RenderTexture& t, int x) {
  double sum = 0;
  // Six rows around the middle, matching the division below: rows 21..26 for a height of 48, well
  // inside the square. The texture must be at least 6 rows high.
  for (int y = t.height() / 2 - 3; y < t.height() / 2 + 3; ++y)
    sum += t.texture()->rgba[(static_cast<std::size_t>(y) * t.width() + x) * 4];
  return sum / 6;
}

class VideoPlayerTest : public testing::ServicesTest {
 protected:
  // A fatal failure in writeClip only returns from writeClip, but GoogleTest skips the test body
  // once SetUp has failed fatally.
  void SetUp() override {
    ServicesTest::SetUp();
    clip = dir / "square.mp4";
    writeClip(clip, 12);
  }

  void writeClip(const std::filesystem::path& path, int frames) {
    media::Mp4Settings s;
    s.width = W, s.height = H, s.frameRate = FPS, s.sampleRate = 8000, s.channelCount = 1;
    s.bitRate = 400'000, s.keyframeInterval = 1, s.encoderThreads = 1, s.waitWhenFull = true;
    std::string why;
    auto w = media::Mp4Writer::create(path, s, &why);
    ASSERT_TRUE(w) << why;
    // Frame i is stamped i / FPS seconds, so 12 frames run from 0 to 1.1 s and the clip ends at
    // 1.2 s. The tests count frames, so each must be accepted.
    for (int i = 0; i < frames; ++i)
      ASSERT_EQ(w->commitFrame(frame(i), double(i) / FPS), "");
    std::optional<media::Mp4Result> result;
    // The callback writes to a local by reference, so the loop below has to stay here until the
    // result has arrived. It is delivered through the main thread's queue, which nothing else
    // empties in this test.
    w->FinishWriting([&](media::Mp4Result r) { result = std::move(r); });
    while (!result) {
      media::Mp4Writer::waitForFinishing();
      engine::MainThread::runPending();
    }
    ASSERT_TRUE(result->ok) << result->error;
  }

  // The scene owns the player, so the reference stays usable for the test. Nothing is loaded here,
  // which lets callers still change the limits, looping or texture before Play or Prepare.
  VideoPlayer& player(const std::filesystem::path& file, int size = 32) {
    auto& obj = scene.createObject("Video");
    auto& p = obj.addComponent<VideoPlayer>();
    p.url = file.string();
    p.targetTexture = std::make_shared<RenderTexture>(size, size, 16, RenderTextureFormat::RGB565);
    p.errorReceived.subscribe([this](VideoPlayer&, const std::string& m) { errors.push_back(m); });
    return p;
  }

  void advance(double seconds) {
    // Adding 0.5 rounds to the nearest whole tick: 1.25 s gives 75 ticks and 0.4 s gives 24.
    for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5); i < n; ++i)
      scene.tick(1.0 / 60);
  }

  engine::Scene scene;
  std::filesystem::path clip;
  std::vector<std::string> errors;
};

TEST_F(VideoPlayerTest, DecodesAWrittenClipIntoTheTextureAsSceneTimePasses) {
  VideoPlayer& p = player(clip, W);
  // A texture of the clip's own size makes texture columns equal frame columns, so the x values
  // below can be read straight from frame().
  p.targetTexture = std::make_shared<RenderTexture>(W, H, 16, RenderTextureFormat::RGB565);
  p.isLooping = false;
  p.Prepare();
  ASSERT_TRUE(p.isPrepared()) << p.lastError();
  EXPECT_EQ(p.info().width, W);
  EXPECT_EQ(p.info().height, H);
  EXPECT_EQ(p.info().frameCount, 12);
  EXPECT_NEAR(p.info().durationSeconds, 1.2, 0.01);
  EXPECT_EQ(p.framesShown(), 1) << "preparing shows the first frame";
  EXPECT_GT(column(*p.targetTexture, 6), 200) << "the square starts at the left";
  EXPECT_LT(column(*p.targetTexture, 40), 60);

  p.Play();
  advance(0.5);  // frame 5: the square spans x 20..31
  EXPECT_TRUE(p.isPlaying());
  // Frames 0 to 5 make six, the one shown by Prepare included.
  EXPECT_EQ(p.framesShown(), 6);
  EXPECT_LT(column(*p.targetTexture, 6), 60);
  EXPECT_GT(column(*p.targetTexture, 26), 200);

  p.Pause();
  const auto version = p.targetTexture->version();
  advance(0.5);
  EXPECT_EQ(p.targetTexture->version(), version) << "paused: no new frames";
  p.Play();
  // 0.5 s were played before the pause, so this runs to 2.0 s, well past the 1.2 s end. The
  // picture must stay on frame 11, whose square covers column 50.
  advance(1.5);
  EXPECT_FALSE(p.isPlaying()) << "without looping the player stops at the end";
  EXPECT_EQ(p.framesShown(), 12);
  EXPECT_GT(column(*p.targetTexture, 50), 200) << "on its last frame";
}

TEST_F(VideoPlayerTest, LoopsBackToTheFirstFrame) {
  // isLooping is left alone, so this also pins looping as the default.
  VideoPlayer& p = player(clip);
  int loops = 0;
  p.loopPointReached.subscribe([&](VideoPlayer&) { ++loops; });
  p.Play();
  ASSERT_TRUE(p.isPrepared()) << p.lastError();
  advance(1.25);  // past the 1.2 s end: the first frame again
  EXPECT_EQ(loops, 1);
  EXPECT_TRUE(p.isPlaying());
  // Twelve frames of the first pass plus frame 0 of the second. The 32-pixel texture halves the x
  // positions, so the square of frame 0 lies at about 0..5.
  EXPECT_EQ(p.framesShown(), 13);
  EXPECT_GT(column(*p.targetTexture, 3), 200) << "the square is back at the left";
  // Two more clip lengths, to 3.65 s in all, cross the ends at 2.4 s and 3.6 s.
  advance(2.4);
  EXPECT_EQ(loops, 3);
}

TEST_F(VideoPlayerTest, RefusesBadFilesWithAnErrorAndABlankPicture) {
  const std::string real = readFile(clip);
  // The sample entry's width and height (after "avc1": 24 bytes of other fields) claim a
  // picture of 30000 x 30000; the stream itself is still 64 x 48.
  std::string huge = real;
  // The search starts at "stsd" because the same four letters may stand earlier, as a brand in the
  // file's header. If either text is missing, find gives npos and the assertion stops the test.
  const auto avc1 = huge.find("avc1", huge.find("stsd"));
  ASSERT_NE(avc1, std::string::npos);
  // MP4 numbers are big-endian, so the bytes 0x75 0x30 read as 30000.
  for (std::size_t at : {avc1 + 28, avc1 + 30})
    huge[at] = '\x75', huge[at + 1] = '\x30';
  writeFile(dir / "huge.mp4", huge);
  writeFile(dir / "truncated.mp4", real.substr(0, real.size() / 3));
  writeFile(dir / "noise.mp4", std::string(4000, '\x5a'));
  writeFile(dir / "text.mp4", "not a video at all");

  // The last case uses the intact clip, so only its 1000-byte limit can be the reason for refusal.
  struct Case {
    const char* file;
    std::uint64_t maxBytes;
    const char* reason;
  } cases[] = {
      {"missing.mp4", 1u << 20, "cannot be read"},
      {"noise.mp4", 1u << 20, "not a readable MP4 file"},
      {"text.mp4", 1u << 20, "not a readable MP4 file"},
      {"truncated.mp4", 1u << 20, "not a readable MP4 file"},
      {"huge.mp4", 1u << 20, "dimensions 30000 x 30000"},
      {"square.mp4", 1000, "more than the 1000 a video may have"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    errors.clear();
    VideoPlayer& p = player(dir / c.file);
    p.limits.maxFileBytes = c.maxBytes;
    // White is put in first so that there is an old picture for the failure to erase. The 32 x 32
    // values match the default size in player().
    p.targetTexture->writeRgb565(std::vector<std::uint16_t>(32 * 32, 0xffff));
    p.Play();
    EXPECT_FALSE(p.isPrepared());
    EXPECT_FALSE(p.isPlaying());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.file), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.reason), std::string::npos) << errors[0];
    EXPECT_EQ(p.framesShown(), 0);
    EXPECT_TRUE(blank(*p.targetTexture)) << "a failed video shows nothing";
    p.Play();
    EXPECT_EQ(errors.size(), 1u) << "playing the same failed source again does not retry";
    EXPECT_FALSE(eventsOfKind("video").empty());
  }
  // The limits of a fresh player accept the real clip.
  EXPECT_TRUE(VideoPlayer::probe(clip, {}, nullptr, nullptr));
  media::VideoLimits narrow;
  narrow.maxWidth = 32;
  std::string why;
  EXPECT_FALSE(VideoPlayer::probe(clip, narrow, nullptr, &why));
  EXPECT_NE(why.find("dimensions 64 x 48"), std::string::npos) << why;
  // The width limit must go back to its default, or the clip would still break it and the frame
  // limit would not be tested alone.
  narrow = {};
  narrow.maxFrames = 5;
  EXPECT_FALSE(VideoPlayer::probe(clip, narrow, nullptr, &why));
  EXPECT_NE(why.find("12 frames"), std::string::npos) << why;
}

TEST_F(VideoPlayerTest, PlaysAGeneratedPreviewWhosePicturesChange) {
  const auto file = engine::assetDir() / "Videos/SingleShot/skyshot_14.mp4";
  ASSERT_TRUE(std::filesystem::exists(file)) << file << " was not generated by the build";
  VideoPlayer& p = player(file, 256);
  p.Play();
  ASSERT_TRUE(p.isPrepared()) << p.lastError();
  EXPECT_EQ(p.info().width, 256);
  EXPECT_EQ(p.info().height, 256);
  EXPECT_NEAR(p.info().durationSeconds, 2.0, 0.1);
  std::vector<std::vector<std::uint8_t>> shots;
  for (int i = 0; i < 4; ++i) {
    // Four steps of 0.4 s end at 1.6 s, inside the 2 s clip, so the shots come from a single pass.
    advance(0.4);
    // The pixels are copied, so later frames cannot change an earlier shot.
    shots.push_back(p.targetTexture->texture()->rgba);
  }
  EXPECT_GT(p.framesShown(), 20);
  for (std::size_t i = 1; i < shots.size(); ++i)
    EXPECT_NE(shots[i], shots[i - 1]);
  // The burst of "Scarlet Burst" is red: somewhere the red channel is bright and well above
  // the blue.
  bool red = false;
  // Once red is true the inner loop ends at once for the remaining shots, so a later pixel cannot
  // reset it.
  for (const auto& s : shots)
    for (std::size_t i = 0; i < s.size() && !red; i += 4)
      red = s[i] > 180 && s[i + 2] < 110;
  EXPECT_TRUE(red);
}

}  // namespace
}  // namespace glimora
