// The MP4 writer, the gallery, the simulated microphone and the camera frame source, checked
// by reading the files back with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/cloud/services_test_support.h"
#include "platform/engine/Scene.h"
#include "platform/fx/AudioSystem.h"
#include "platform/fx/Camera.h"
#include "platform/media/CameraFrameSource.h"
#include "platform/media/Gallery.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/Microphone.h"
#include "platform/media/Mp4Writer.h"
#include "platform/media/mp4_probe.h"

namespace glimora {
namespace {

using media::Mp4Result;
using media::Mp4Settings;
using media::Mp4Writer;

// Records synthetic pictures and sound with the MP4 writer, the simulated microphone and the
// camera frame source, then reads the files back with ffprobe and ffmpeg, so both tools must be
// installed. Pictures and tones have known values at known times, which lets the tests look for
// them after lossy coding. The writer answers through the main-thread dispatcher, so a test must
// keep running pending work until the result arrives. Files may be probed only after FinishWriting
// has answered. The gallery test uses the same waiting loop for its copies.
constexpr int W = 240, H = 428;

// A dark frame with a bright square whose left edge moves with `i`.
std::vector<std::uint8_t> frame(int i, bool bright) {
  // The square covers 60 x 60 pixels around the middle row. Its left edge runs from 60 to 69 as
  // the index grows and then starts over, so column 90 is inside it whatever the index, and the
  // tests can sample there.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(W) * H * 3, 20);
  if (!bright) return rgb;
  for (int y = H / 2 - 30; y < H / 2 + 30; ++y)
    for (int x = 60 + i % 10; x < 120 + i % 10; ++x)
      for (int c = 0; c < 3; ++c)
        rgb[(static_cast<std::size_t>(y) * W + x) * 3 + c] = 250;
  return rgb;
}

// The offset counts the sample frames already produced, so consecutive blocks continue one 440 Hz
// wave at 48 kHz. Starting each block at zero could cause a jump, and so a click, where two blocks
// meet. All channels carry the same value.
std::vector<float> tone(int frames, int channels, float amplitude, int offset) {
  std::vector<float> s(static_cast<std::size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s[static_cast<std::size_t>(i) * channels + c] =
          amplitude * std::sin(2.0f * 3.14159265f * 440.0f * (i + offset) / 48000.0f);
  return s;
}

class RecordingTest : public testing::ServicesTest {
 protected:
  // With waitWhenFull set, a commit waits for room instead of dropping the frame. Tests that
  // expect an exact number of frames depend on this.
  Mp4Settings small(int fps = 30) {
    Mp4Settings s;
    s.width = W, s.height = H, s.frameRate = fps, s.sampleRate = 48000, s.channelCount = 2;
    s.bitRate = 2'000'000, s.keyframeInterval = 1;
    s.waitWhenFull = true;
    return s;
  }
  // Runs main-thread work until `done` holds (the writer answers through the dispatcher).
  template <class Pred>
  bool awaitMain(Pred done) {
    // The limit of 30 seconds turns a missing answer into a failed check instead of a hang. The
    // condition is read once more at the end, so an answer from the last round still counts.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      engine::MainThread::runPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // The result stays empty if no answer came in time, so callers must test it before they look
  // inside.
  std::optional<Mp4Result> finish(Mp4Writer& w) {
    std::optional<Mp4Result> result;
    w.FinishWriting([&](Mp4Result r) { result = std::move(r); });
    awaitMain([&] { return result.has_value(); });
    return result;
  }
};

TEST_F(RecordingTest, WritesH264AndAacThatPlayersRead) {
  std::string why;
  auto path = dir / "take.mp4";
  auto w = Mp4Writer::create(path, small(), &why);
  ASSERT_TRUE(w) << why;
  // Two seconds: a dark first second, then a bright square; silence, then a loud tone.
  for (int i = 0; i < 60; ++i)
    EXPECT_EQ(w->commitFrame(frame(i, i >= 30), i / 30.0), "");
  // Each block holds 960 sample frames, which is 0.02 s at 48 kHz, so 100 blocks last two seconds.
  // The tone starts with block 50, at exactly 1.0 s, together with the bright square of frame 30.
  for (int b = 0; b < 100; ++b)
    EXPECT_EQ(w->commitSamples(tone(960, 2, b >= 50 ? 0.8f : 0.0f, b * 960), b * 0.02), "");
  auto result = finish(*w);
  ASSERT_TRUE(result);
  ASSERT_TRUE(result->ok) << result->error;
  EXPECT_EQ(result->path, path);

  auto probed = testing::probe(path);
  ASSERT_FALSE(probed.is_null()) << "ffprobe cannot read the file";
  auto video = testing::streamOf(probed, "video");
  auto audio = testing::streamOf(probed, "audio");
  ASSERT_FALSE(video.is_null());
  ASSERT_FALSE(audio.is_null());
  EXPECT_EQ(video["codec_name"], "h264");
  EXPECT_EQ(video["width"], W);
  EXPECT_EQ(video["height"], H);
  EXPECT_EQ(video["r_frame_rate"], "30/1");
  EXPECT_EQ(video["nb_read_frames"], "60");
  EXPECT_EQ(audio["codec_name"], "aac");
  EXPECT_EQ(audio["sample_rate"], "48000");
  EXPECT_EQ(audio["channels"], 2);
  // The length may be off by one video frame, about 33 ms, plus 30 ms, because AAC stores sound in
  // blocks of fixed size and the end rarely falls on a block boundary.
  EXPECT_NEAR(std::stod(probed["format"]["duration"].get<std::string>()), 2.0, 1.0 / 30 + 0.03);

  // The picture: dark early, the bright square in the middle of the second half.
  auto early = testing::decodeFrame(path, 0.4);
  // At 1.5 s the frame is number 45, whose square spans columns 65 to 124. Column 90 is therefore
  // bright and the corner at 10, 10 dark.
  auto late = testing::decodeFrame(path, 1.5);
  ASSERT_EQ(late.size(), static_cast<std::size_t>(W) * H * 3);
  ASSERT_EQ(early.size(), late.size());
  auto at = [&](const std::vector<std::uint8_t>& f, int x, int y) {
    // Reads only the red byte, which is enough because the test pictures are grey.
    return f[(static_cast<std::size_t>(y) * W + x) * 3];
  };
  // The source values are 20 and 250; the wide limits of 60 and 200 leave room for what lossy
  // coding changes.
  EXPECT_LT(at(early, 90, H / 2), 60);
  EXPECT_GT(at(late, 90, H / 2), 200);
  EXPECT_LT(at(late, 10, 10), 60);

  // The sound: silent in the first second, loud in the second.
  auto sound = testing::decodeSound(path);
  ASSERT_GT(sound.size(), 48000u * 2 * 3 / 2);
  float quiet = 0, loud = 0;
  // The quiet stretch ends at 0.8 s and the loud one starts at 1.2 s. The gap around the switch at
  // 1.0 s keeps sound that the codec spreads over the edge out of both measurements.
  for (std::size_t i = 0; i < 48000u * 2 * 8 / 10; ++i)
    quiet = std::max(quiet, std::abs(sound[i]));
  for (std::size_t i = 48000u * 2 * 12 / 10; i < 48000u * 2 * 18 / 10; ++i)
    loud = std::max(loud, std::abs(sound[i]));
  EXPECT_LT(quiet, 0.01f);
  EXPECT_GT(loud, 0.5f);
}

TEST_F(RecordingTest, RefusesWhatWouldBreakTheFile) {
  std::string why;
  auto path = dir / "refusals.mp4";
  auto w = Mp4Writer::create(path, small(), &why);
  ASSERT_TRUE(w) << why;
  // These two commits set the latest time of both tracks to 0.5, which the earlier timestamps
  // below are measured against.
  EXPECT_EQ(w->commitFrame(frame(0, true), 0.5), "");
  EXPECT_EQ(w->commitSamples(tone(480, 2, 0.5f, 0), 0.5), "");
  // The commits run while this array is being filled, from top to bottom, and the loop afterwards
  // only compares the stored errors. A frame must have 240 * 428 * 3 = 308160 bytes, and three
  // samples make one and a half frames in stereo.
  struct Case {
    const char* what;
    std::string error;
    const char* expected;
  } cases[] = {
      {"an earlier frame", w->commitFrame(frame(1, true), 0.2), "arrived after one at"},
      {"a frame of the wrong size", w->commitFrame(std::vector<std::uint8_t>(100), 0.6),
       "expected"},
      {"a frame without a time", w->commitFrame(frame(1, true), NAN), "invalid timestamp"},
      {"earlier samples", w->commitSamples(tone(480, 2, 0.5f, 0), 0.1), "arrived after one at"},
      {"half a sample frame", w->commitSamples(std::vector<float>(3), 0.6), "not whole frames"},
  };
  for (auto& c : cases)
    EXPECT_NE(c.error.find(c.expected), std::string::npos) << c.what << ": " << c.error;
  // A refusal must not stop the recording: a good frame at 0.6 is still taken, although refused
  // data carried that same time.
  EXPECT_EQ(w->commitFrame(frame(2, true), 0.6), "");

  auto result = finish(*w);
  ASSERT_TRUE(result && result->ok) << (result ? result->error : "no answer");
  EXPECT_NE(w->commitFrame(frame(3, true), 1.0).find("after the recording was finished"),
            std::string::npos);
  EXPECT_NE(w->commitSamples(tone(480, 2, 0.5f, 0), 1.0).find("after the recording was finished"),
            std::string::npos);
  // Finishing twice still produces an answer, but a failed one, so a caller that waits for it is
  // not left hanging.
  auto again = finish(*w);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->ok);
  auto probed = testing::probe(path);
  ASSERT_FALSE(probed.is_null()) << "the refusals left a broken file";
  // Only the accepted frames at 0.5 and 0.6 are in the file.
  EXPECT_EQ(testing::streamOf(probed, "video")["nb_read_frames"], "2");
}

TEST_F(RecordingTest, InRealTimeAFullQueueDropsFramesAndTheFileStaysWhole) {
  std::string why;
  auto path = dir / "dropping.mp4";
  Mp4Settings s = small();
  // Now a commit returns at once, and with room for a single frame the loop below outruns the
  // encoder.
  s.waitWhenFull = false;
  s.queueFrames = 1;
  auto w = Mp4Writer::create(path, s, &why);
  ASSERT_TRUE(w) << why;
  // A dropped frame is not an error for the caller: the commit still returns an empty string, and
  // the loss shows only in the result's counters.
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(w->commitFrame(frame(i, true), i / 30.0), "");
  auto result = finish(*w);
  ASSERT_TRUE(result && result->ok) << (result ? result->error : "no answer");
  EXPECT_GT(result->framesDropped, 0);
  // Every frame must be counted exactly once, as written or as dropped, and the file must hold the
  // written ones.
  EXPECT_EQ(result->framesWritten + result->framesDropped, 40);
  auto probed = testing::probe(path);
  ASSERT_FALSE(probed.is_null());
  EXPECT_EQ(testing::streamOf(probed, "video")["nb_read_frames"],
            std::to_string(result->framesWritten));
}

TEST_F(RecordingTest, AFullDiskFailsAndLeavesNoFile) {
  std::string why;
  auto path = dir / "full.mp4";
  Mp4Settings s = small();
  // A small size limit plays the part of the full disk. A single raw frame has 308160 bytes, far
  // more than the 40,000 allowed.
  s.maxFileBytes = 40'000;
  auto w = Mp4Writer::create(path, s, &why);
  ASSERT_TRUE(w) << why;
  // Noise does not compress: the file outgrows the limit within a few frames.
  std::uint32_t seed = 12345;
  for (int i = 0; i < 30; ++i) {
    std::vector<std::uint8_t> noise(static_cast<std::size_t>(W) * H * 3);
    // A fixed seed makes the noise the same on every run. The top byte is taken because the low
    // bits of such a generator repeat after a short cycle.
    for (auto& b : noise)
      b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
    // The return value is left unchecked, because the limit may be hit at any frame; the outcome
    // is judged from the final result.
    w->commitFrame(noise, i / 30.0);
  }
  auto result = finish(*w);
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->ok);
  EXPECT_NE(result->error.find("disk is full"), std::string::npos) << result->error;
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(w->failed());
}

TEST_F(RecordingTest, BadSettingsAndPathsAreRefusedUpFront) {
  struct Case {
    const char* what;
    Mp4Settings settings;
    std::filesystem::path path;
    const char* expected;
  };
  // Each copy starts from valid settings and spoils one field, so the error can only be about that
  // field.
  Mp4Settings odd = small(), noRate = small(), threeChannels = small();
  odd.width = 241;
  noRate.frameRate = 0;
  threeChannels.channelCount = 3;
  Case cases[] = {
      {"odd width", odd, dir / "a.mp4", "width"},
      {"no frame rate", noRate, dir / "b.mp4", "frame rate"},
      {"three channels", threeChannels, dir / "c.mp4", "channel count"},
      {"a missing folder", small(), dir / "no" / "such" / "d.mp4", "cannot create"},
  };
  for (auto& c : cases) {
    std::string why;
    EXPECT_FALSE(Mp4Writer::create(c.path, c.settings, &why)) << c.what;
    EXPECT_NE(why.find(c.expected), std::string::npos) << c.what << ": " << why;
    // A refused recording must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(c.path)) << c.what;
  }
  // An abandoned recording takes its file with it.
  std::string why;
  auto path = dir / "abandoned.mp4";
  auto w = Mp4Writer::create(path, small(), &why);
  ASSERT_TRUE(w) << why;
  w->commitFrame(frame(0, true), 0);
  // Destroying the writer without FinishWriting abandons the recording, and the unfinished file is
  // deleted with it.
  w.reset();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(RecordingTest, TheGalleryCopiesIntoAlbumsAtomicallyAndRefusesEscapingNames) {
  // The root is moved into the test's folder so that nothing is written to the user's own videos.
  media::Gallery::setRoot(dir / "gallery");
  writeFile(dir / "work.mp4", "not really a video, but bytes to copy");
  std::optional<media::GallerySaved> saved;
  // The name is given without an extension and the gallery adds ".mp4". The copy is byte for byte
  // and the content is not examined, so plain text serves as the video.
  media::Gallery::saveVideo(dir / "work.mp4", "Glimora", "fshow_2024_10_03_14_05_09_042",
                            [&](media::GallerySaved s) { saved = s; });
  EXPECT_FALSE(saved) << "answers in a later frame";
  ASSERT_TRUE(awaitMain([&] { return saved.has_value(); }));
  ASSERT_TRUE(saved->ok) << saved->error;
  EXPECT_EQ(saved->path, dir / "gallery" / "Glimora" / "fshow_2024_10_03_14_05_09_042.mp4");
  EXPECT_EQ(readFile(saved->path), readFile(dir / "work.mp4"));
  EXPECT_TRUE(std::filesystem::exists(dir / "work.mp4")) << "the working file stays";
  // Counting the folder's entries would reveal a temporary file under any name, without the test
  // having to know how it is called.
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir / "gallery" / "Glimora")) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1) << "no temporary file is left behind";

  struct Case {
    const char* album;
    const char* name;
    const char* source;
  } bad[] = {{"Glimora", "../escape", "work.mp4"},
             {"..", "x", "work.mp4"},
             {"", "x", "work.mp4"},
             {"Glimora", "a\nb", "work.mp4"},
             {"Glimora", "missing", "none.mp4"}};
  // The first four are refused for their album or file name, the last because its source does not
  // exist. Even a refusal is answered through the callback, so each one is awaited.
  for (auto& c : bad) {
    std::optional<media::GallerySaved> s;
    media::Gallery::saveVideo(dir / c.source, c.album, c.name,
                              [&](media::GallerySaved r) { s = r; });
    ASSERT_TRUE(awaitMain([&] { return s.has_value(); }));
    EXPECT_FALSE(s->ok) << c.album << "/" << c.name;
    EXPECT_FALSE(s->error.empty());
  }
  // This is where "../escape" would have landed, one level above the album.
  EXPECT_FALSE(std::filesystem::exists(dir / "gallery" / "escape.mp4"));
  EXPECT_FALSE(std::filesystem::exists(dir / "gallery" / "Glimora" / "missing.mp4"));

  engine::Texture tex{"t", 2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
  // Unlike saveVideo, this returns its result directly, so there is nothing to wait for.
  auto image = media::Gallery::saveImage(tex, "Glimora", "poster");
  ASSERT_TRUE(image.ok) << image.error;
  auto bytes = readFile(image.path);
  auto decoded = media::decodeImage(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 2);

  // A root set by hand has to be dropped first, since only then does the environment variable
  // decide the folder.
  media::Gallery::reset();
  ::setenv("XDG_VIDEOS_DIR", (dir / "videos").c_str(), 1);
  EXPECT_EQ(media::Gallery::root(), dir / "videos");
  ::unsetenv("XDG_VIDEOS_DIR");
}

TEST_F(RecordingTest, TheSimulatedMicrophoneHearsTheMixedSound) {
  engine::Scene scene;
  auto mic = media::Microphone::current();
  EXPECT_EQ(mic->sampleRate(), 48000);
  EXPECT_EQ(mic->channelCount(), 2);
  std::vector<float> heard;
  // The callback gets interleaved samples, two per sample frame, so positions in the collected
  // sound are twice the frame count.
  ASSERT_EQ(
      mic->start([&](std::span<const float> s) { heard.insert(heard.end(), s.begin(), s.end()); }),
      "");
  EXPECT_NE(mic->start([](std::span<const float>) {}), "") << "already running";
  scene.tick(1.0 / 60);
  // A bang 0.1 s after this point of what the microphone has heard.
  const std::size_t start = heard.size();
  auto clip = std::make_shared<fx::AudioClip>("bang", 1, 48000, std::vector<float>(4800, 0.7f));
  // The start is given on the mixer's own clock: 4800 frames ahead is 0.1 s at 48 kHz. The clip is
  // 4800 frames long as well, so it fills the second tenth of a second.
  fx::AudioSystem::mixer().start(clip, std::make_shared<fx::AudioEmitter>(),
                                 fx::AudioSystem::clockFrames() + 4800);
  // Twelve ticks make 0.2 s, or 9600 sample frames, which covers both the silent wait and the
  // bang.
  for (int i = 0; i < 12; ++i)
    scene.tick(1.0 / 60);
  mic->stop();
  std::size_t heardThen = heard.size();
  scene.tick(1.0 / 60);
  EXPECT_EQ(heard.size(), heardThen) << "nothing after stop";
  ASSERT_GE(heard.size(), start + 2u * 9600);
  float before = 0, during = 0;
  // The sound comes straight from the mixer without a codec, so the silence can be required to be
  // exactly zero. For the bang, 0.3 leaves room for a mix quieter than the clip's 0.7.
  for (std::size_t i = start; i < start + 2 * 4800; ++i)
    before = std::max(before, std::abs(heard[i]));
  for (std::size_t i = start + 2 * 4800; i < start + 2 * 9600; ++i)
    during = std::max(during, std::abs(heard[i]));
  EXPECT_EQ(before, 0.0f);
  EXPECT_GT(during, 0.3f);
}

TEST_F(RecordingTest, TheFrameSourceCommitsEachRenderedFrameUntilDisposed) {
  engine::Scene scene;
  auto& camObj = scene.createObject("Main Camera");
  auto* camera = &camObj.addComponent<fx::Camera>();
  double sceneTime = 0;
  // The recording clock follows the test's own time, so frames are stamped 1/60 s apart however
  // fast the loop really runs.
  media::RealtimeClock::setSource([&] { return sceneTime; });
  int rendered = 0;
  // Stands in for the renderer: it fills in the picture and counts the calls, and an empty string
  // means success. The count also picks the square's position in the frame.
  media::FrameCapture::setProvider(
      [&](const fx::Camera& cam, int w, int h, media::RgbImage& out) -> std::string {
        EXPECT_EQ(&cam, camera);
        ++rendered;
        out.width = w, out.height = h;
        out.rgb = frame(rendered, true);
        return {};
      });
  std::string why;
  auto path = dir / "camera.mp4";
  std::shared_ptr<Mp4Writer> w = Mp4Writer::create(path, small(60), &why);
  ASSERT_TRUE(w) << why;
  auto clock = std::make_shared<media::RealtimeClock>();
  media::CameraFrameSource source(scene, w, clock, {camera->handleAs<fx::Camera>()});
  // The tick comes before the time moves on, so a frame is stamped with the time at which its tick
  // began. The 60 frames per second in the settings match this step.
  for (int i = 0; i < 30; ++i) {
    scene.tick(1.0 / 60);
    sceneTime += 1.0 / 60;
  }
  source.Dispose();
  // The scene goes on after Dispose, and the count of 30 below shows that these ten ticks neither
  // render nor commit.
  for (int i = 0; i < 10; ++i)
    scene.tick(1.0 / 60);
  EXPECT_EQ(rendered, 30);
  EXPECT_EQ(source.framesCommitted(), 30);
  auto result = finish(*w);
  ASSERT_TRUE(result && result->ok) << (result ? result->error : "no answer");
  auto probed = testing::probe(path);
  ASSERT_FALSE(probed.is_null());
  EXPECT_EQ(testing::streamOf(probed, "video")["nb_read_frames"], "30");

  // The still picture is the same picture the right way up for a texture.
  auto still = media::FrameCapture::stillPicture(*camera, W, H);
  ASSERT_TRUE(still);
  EXPECT_EQ(still->width, W);
  // The rows are turned over for the texture, and the middle row then comes from row 213 of the
  // frame, still within the square's 184 to 243. The index uses four bytes per pixel, because the
  // still picture adds an opaque alpha to the renderer's three colours.
  EXPECT_EQ(still->rgba[((static_cast<std::size_t>(H) / 2) * W + 90) * 4], 250);
  EXPECT_EQ(still->rgba[3], 255);
}

}  // namespace
}  // namespace glimora
