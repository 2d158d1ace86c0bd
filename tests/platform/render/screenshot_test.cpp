// Pictures from scenario runs: the screenshot step, its refusals, the run without an
// offscreen context, and a picture of the demo scene mid-explosion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/engine/Engine.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/host/steps/RenderScenarioSteps.h"
#include "platform/media/ImageCodec.h"
#include "platform/render/SceneRenderer.h"

namespace glimora::render {
namespace {

namespace fs = std::filesystem;

// Scenarios run in two ways here: in-process through host::runScenario, where the result carries
// the error text, and as a child process judged by exit code, stderr and the files it leaves. The
// fixture registers the step handlers before any scenario names them, then clears and recreates a
// temp directory named after the process id, so parallel test processes stay apart. Written
// pictures are decoded again to compare their size with the scenario's screen.
struct Screenshots : ::testing::Test {
  Screenshots() {
    host::registerBuiltinSteps();
    registerRenderScenarioSteps();
    dir = fs::temp_directory_path() / ("glimora-shot-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Screenshots() override { fs::remove_all(dir); }

  // Callers pass an array with one object per step. The doubled braces matter: {{"advance", 0.1}}
  // is an object, while {"advance", 0.1} alone would be a two-element array.
  host::RunResult run(nlohmann::json steps, nlohmann::json device = {{"screen", {90, 160}}}) {
    host::RunOptions o;
    o.dataDir = dir / "data";
    return host::runScenario({{"device", device}, {"steps", steps}}, o);
  }

  // A file that cannot be opened yields no bytes, so the decoder gets an empty buffer; callers
  // assert on the optional before reading a size.
  static std::optional<engine::Texture> readPng(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    return media::decodeImage(bytes);
  }

  fs::path dir;
};

TEST_F(Screenshots, WritesAPictureAtTheScreenSizeAndTracesIt) {
  // Nothing here creates "sub", so the test passes only if the step makes missing parent folders.
  auto file = (dir / "sub" / "shot.png").string();
  nlohmann::json steps = {{{"advance", 0.1}},
                          {{"screenshot", file}},
                          {{"expect", {{"k", "screenshot"}, {"file", file}}}}};
  auto r = run(steps);
  ASSERT_TRUE(r.ok) << r.error;
  auto png = readPng(file);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 90);
  EXPECT_EQ(png->height, 160);
}

TEST_F(Screenshots, RefusesBadPathsNamingTheStep) {
  struct Case {
    nlohmann::json value;
    const char* message;
  } cases[] = {
      {5, "step 1 (screenshot): the screenshot file must be text"},
      {"", "step 1 (screenshot): the screenshot file must not be empty"},
      {"picture.jpg", "step 1 (screenshot): the screenshot file must end in .png"},
  };
  for (const auto& c : cases) {
    auto r = run({{{"screenshot", c.value}}});
    EXPECT_FALSE(r.ok);
    // Searching backwards from position 0 can match only at the front, so this is a prefix test;
    // more text may follow the message.
    EXPECT_EQ(r.error.rfind(c.message, 0), 0u) << r.error;
  }
}

// std::system returns a wait status, which has to be unpacked into an exit code. A child ended by
// a signal gives -1, which matches no expected code.
int runBinary(const std::string& arguments, const std::string& env = "") {
  std::string cmd = env + " " + GLIMORA_BINARY + " " + arguments + " > /dev/null 2>&1";
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Screenshots, FailsClearlyWhereNoOffscreenContextCanBeMade) {
  auto scenario = dir / "shot.json";
  std::ofstream(scenario) << R"({"steps": [{"screenshot": ")" << (dir / "x.png").string()
                          << R"("}]})";
  // No EGL vendor library: what a machine without Mesa looks like.
  auto errors = dir / "err.txt";
  // runBinary discards stderr, and this test needs to read it. The variable is set for the child
  // alone.
  std::string cmd = "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json " +
                    std::string(GLIMORA_BINARY) + " run-scenario " + scenario.string() +
                    " --data-dir " + (dir / "d").string() + " 2> " + errors.string();
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(errors);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("step 1 (screenshot): cannot take the screenshot"), std::string::npos)
      << text;
  EXPECT_NE(text.find("no offscreen OpenGL context"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(dir / "x.png"));
}

}  // namespace
}  // namespace glimora::render

namespace glimora::render {
namespace {

TEST_F(Screenshots, FrameCaptureWritesEveryNthFrameAndRenderScenarioNeedsAFolder) {
  auto scenario = dir / "frames.json";
  std::ofstream(scenario)
      << R"({"fps": 10, "device": {"screen": [60, 100]}, "steps": [{"advance": 1.0}]})";
  auto frames = dir / "frames";
  // One second at 10 fps is 10 frames, so every fourth gives 4 and 8; 12 would lie past the end.
  ASSERT_EQ(runBinary("render-scenario " + scenario.string() + " --out " + frames.string() +
                      " --frame-every 4 --data-dir " + (dir / "d").string()),
            0);
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(frames))
    names.push_back(e.path().filename().string());
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame_000004.png", "frame_000008.png"}));
  auto png = readPng(frames / "frame_000008.png");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 60);
  EXPECT_EQ(runBinary("render-scenario " + scenario.string()), 2) << "no --out";
  EXPECT_EQ(runBinary("run-scenario " + scenario.string() + " --frames " + frames.string() +
                      " --frame-every 0"),
            2);
}

}  // namespace
}  // namespace glimora::render
