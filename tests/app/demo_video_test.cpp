// `glimora` without a display: the first-launch demo prints its events for a person to read
// and writes the run as a video, its screen's pictures with its sound, naming the file last.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/media/mp4_probe.h"

namespace {

namespace fs = std::filesystem;
using glimora::testing::quoted;

TEST(HeadlessDemo, WritesTheRunAsAVideoWithPictureAndSound) {
  const fs::path dir = fs::temp_directory_path() / ("glimora-demo-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const std::string out = glimora::testing::runCommand(
      "env -u DISPLAY -u WAYLAND_DISPLAY LP_NUM_THREADS=2 " + quoted(GLIMORA_BINARY) +
      " --headless --data-dir " + quoted(dir) + " 2>&1; echo \"exit $?\"");
  ASSERT_NE(out.find("exit 0"), std::string::npos) << out;
  EXPECT_EQ(out.find(" object "), std::string::npos) << "object events are left out";
  EXPECT_NE(out.find(" scene "), std::string::npos) << "the rest is printed";

  const fs::path video = dir / "demo" / "demo.mp4";
  const std::string named = "Its video, picture and sound (";
  const auto at = out.find(named);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_NE(out.find(video.string(), at), std::string::npos) << "the path is printed";
  auto probed = glimora::testing::probe(video);
  ASSERT_FALSE(probed.is_null()) << video;
  auto picture = glimora::testing::streamOf(probed, "video");
  ASSERT_FALSE(picture.is_null());
  EXPECT_EQ(picture["codec_name"], "h264");
  EXPECT_EQ(picture["width"], 540);
  EXPECT_EQ(picture["height"], 960);
  // As long as the run's scene time, one frame a step at its 30 frames a second.
  const double seconds = std::stod(probed["format"]["duration"].get<std::string>());
  EXPECT_GT(seconds, 5.0);
  EXPECT_NEAR(std::stoi(picture["nb_read_frames"].get<std::string>()), seconds * 30, 2);

  // The onboarding's first page: drawn, not black.
  auto rgb = glimora::testing::decodeFrame(video, 2.0);
  ASSERT_EQ(rgb.size(), 540u * 960u * 3u);
  long long bright = 0;
  for (std::size_t i = 0; i < rgb.size(); i += 3)
    bright += rgb[i] + rgb[i + 1] + rgb[i + 2] > 300;
  EXPECT_GT(bright, 1000) << "texts and buttons on the page";

  auto sound = glimora::testing::streamOf(probed, "audio");
  ASSERT_FALSE(sound.is_null());
  EXPECT_EQ(sound["codec_name"], "aac");
  float peak = 0.0f;
  for (float v : glimora::testing::decodeSound(video))
    peak = std::max(peak, std::abs(v));
  EXPECT_GT(peak, 0.05f) << "the game's sound is in it";
  fs::remove_all(dir);
}

}  // namespace
