// Rendered frames of the Diwali scene, played by the scenario runner with a fixed seed: a laid
// rangoli shows its pattern with the floor between its shapes, before and after another item is
// chosen, and a burning anar's sparks never show below the floor.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "content/Content.h"
#include "platform/engine/Device.h"
#include "platform/engine/Scene.h"
#include "platform/fx/Camera.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/render/Offscreen.h"

namespace glimora {
namespace {

using nlohmann::json;

// Plays scripted scenarios of the Diwali scene and judges the rendered pixels. A test passes its
// steps to run(); the custom steps rangoli_picture and anar_picture measure the scene at their
// place in the script and append the result to a static list, which the test reads once run() has
// returned. World points are turned into pixels by pixelOf, so the measurements follow the objects
// on the screen. Pixel positions count from the top left of a picture of this size.
constexpr int W = 540, H = 960;

render::RgbImage frame(engine::Scene& scene) {
  render::RenderView view;
  // Drawn without the interface, so the carousel and popups neither cover the floor nor count as
  // bright pixels.
  view.interface = render::RenderView::Interface::None;
  std::string why;
  auto img = render::renderSceneRgb(scene, W, H, view, &why);
  if (!img) throw host::ScenarioError("no picture: " + why);
  return *img;
}

// A world point's pixel, from the top left; none off the picture.
std::optional<std::pair<int, int>> pixelOf(engine::Scene& scene, engine::Vec3 world) {
  const fx::Camera* camera = fx::Camera::mainOf(scene);
  auto at = camera ? camera->worldToScreenPoint(world) : std::nullopt;
  if (!at) return std::nullopt;
  // The camera maps to the device's screen; the picture is drawn smaller.
  const float k = static_cast<float>(W) / static_cast<float>(engine::Screen::width());
  // Screen heights count from the bottom and picture rows from the top. On a screen 1080 wide k is
  // 0.5, so a point at height 400 lands on row 959 - 200 = 759. The one factor serves both axes,
  // which needs a screen of the picture's proportions.
  const int x = static_cast<int>(at->x * k), y = H - 1 - static_cast<int>(at->y * k);
  if (x < 0 || y < 0 || x >= W || y >= H) return std::nullopt;
  return std::pair{x, y};
}

const std::uint8_t* rgbAt(const render::RgbImage& img, int x, int y) {
  // Rows follow one another with three bytes a pixel: in a picture 540 wide, x = 2, y = 1 begins
  // at byte (540 + 2) * 3 = 1626. There is no range check, so x and y must lie inside the picture,
  // and the pointer lasts as long as img.
  return &img.rgb[(static_cast<std::size_t>(y) * img.width + x) * 3];
}

// What a rangoli's footprint looks like in one frame.
struct Footprint {
  // Grid points that fell on the picture; floorSeen and changed add up to this.
  int samples = 0;
  int floorSeen = 0;  // the same as the frame without the decoration
  int changed = 0;
  int hues = 0;  // colour families of the changed samples, each on at least 3 % of them
};

Footprint rangoliFootprint(engine::Scene& scene) {
  engine::SceneObject* rangoli = scene.find("Rangoli");
  if (!rangoli) throw host::ScenarioError("no laid rangoli");
  engine::SceneObject* indicator = scene.find("PlacementIndicator");
  const render::RgbImage with = frame(scene);
  // Remembered so that the indicator can be put back as it was and the scenario goes on
  // undisturbed.
  const bool indicatorShown = indicator && indicator->activeSelf();
  rangoli->setActive(false);
  if (indicator) indicator->setActive(false);
  // The scene is not ticked between the two frames, so nothing moves and the differences come from
  // what was hidden.
  const render::RgbImage without = frame(scene);
  rangoli->setActive(true);
  if (indicator) indicator->setActive(indicatorShown);

  Footprint f;
  std::map<int, int> hueCounts;
  const engine::Vec3 centre = rangoli->transform().position();
  constexpr int N = 40;
  constexpr float HALF = 0.22f;  // the pattern fills a disc 0.46 m across
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) {
      // Samples sit in the middle of their cells: with 40 cells over 0.44 m they run from -0.2145
      // to 0.2145 on both axes.
      const engine::Vec3 at = centre + engine::Vec3(-HALF + 2 * HALF * (i + 0.5f) / N, 0,
                                                    -HALF + 2 * HALF * (j + 0.5f) / N);
      auto px = pixelOf(scene, at);
      if (!px) continue;
      ++f.samples;
      const auto* a = rgbAt(with, px->first, px->second);
      const auto* b = rgbAt(without, px->first, px->second);
      // The sum over the three channels absorbs slight differences in shade: (120, 80, 60) against
      // (123, 82, 61) gives 6 and counts as floor.
      const int diff = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
      if (diff < 12) {
        ++f.floorSeen;
        continue;
      }
      ++f.changed;
      const float r = a[0] / 255.0f, g = a[1] / 255.0f, bl = a[2] / 255.0f;
      const float hi = std::max({r, g, bl}), lo = std::min({r, g, bl});
      // Nearly grey pixels have no reliable hue, and with hi equal to lo the division below would
      // be by zero. The key -1 cannot meet a hue's key, which is 0 or more.
      if (hi - lo < 0.15f) {
        ++hueCounts[-1];  // white or grey
        continue;
      }
      // The hue runs from 0 to 6 round the wheel. Adding 6 before fmod keeps bluish reds positive:
      // (1, 0, 0.5) gives -0.5, then 5.5, and so family 11.
      float hue = hi == r   ? std::fmod((g - bl) / (hi - lo) + 6.0f, 6.0f)
                  : hi == g ? (bl - r) / (hi - lo) + 2.0f
                            : (r - g) / (hi - lo) + 4.0f;
      ++hueCounts[static_cast<int>(hue * 2.0f)];  // twelve families round the wheel
    }
  for (const auto& [hue, n] : hueCounts)
    if (n * 100 >= f.changed * 3) ++f.hues;
  return f;
}

// Bright spark pixels straight below a cracker on the screen, past where the floor 40 cm in
// front of it shows: only a spark under the floor can be there.
int sparksBelowTheFloor(engine::Scene& scene, const char* cracker, int* aboveOut) {
  engine::SceneObject* obj = scene.find(cracker);
  if (!obj) throw host::ScenarioError(std::string("no ") + cracker);
  const engine::Vec3 base = obj->transform().position();
  auto foot = pixelOf(scene, base);
  // A point 40 cm nearer the camera, which shows lower on the screen than the cracker's foot.
  auto near = pixelOf(scene, base + engine::Vec3(0, 0, -0.4f));
  if (!foot || !near) throw host::ScenarioError("the cracker is off the picture");
  const render::RgbImage img = frame(scene);
  int below = 0, above = 0;
  for (int y = 0; y < H; ++y)
    for (int x = std::max(0, foot->first - 40); x < std::min(W, foot->first + 40); ++x) {
      const auto* p = rgbAt(img, x, y);
      // Blue is not tested, so yellow sparks and white ones both count.
      if (!(p[0] > 220 && p[1] > 160)) continue;
      // Rows grow downwards, so a larger y is lower on the screen. Pixels from the foot's row to
      // the near row count on neither side, as a spark in front of the pot may show there.
      if (y > near->second) ++below;
      if (y < foot->second) ++above;
    }
  *aboveOut = above;
  return below;
}

class FloorPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    content::registerAll();
    // The steps are registered once for the process while each test has a fixture of its own, so
    // the lambdas reach the lists through static functions and capture no fixture.
    static bool registered = false;
    if (!registered) {
      registered = true;
      host::ScenarioSteps::add("rangoli_picture", [](host::StepContext& ctx) {
        footprints().push_back(rangoliFootprint(ctx.host.scene()));
      });
      host::ScenarioSteps::add("anar_picture", [](host::StepContext& ctx) {
        int above = 0;
        const int below = sparksBelowTheFloor(ctx.host.scene(), "Anar", &above);
        sparkCounts().push_back({below, above});
      });
    }
    // The lists are static and would still hold the previous test's pictures.
    footprints().clear();
    sparkCounts().clear();
    // The process id keeps test runs going on side by side out of each other's data.
    dir = std::filesystem::temp_directory_path() /
          ("glimora-floor-pictures-" + std::to_string(::getpid()));
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  void run(const json& steps) {
    json scenario = {
        {"seed", 9},
        {"device", {{"id", "phone-tara"}, {"clock", "2020-11-14T21:00:00"}}},
        {"prefs",
         {{"reset_bonus_data_prefs", 0}, {"show_lantern_unlocked_feature_bonus_popup", 0}}},
        {"player", {{"coins", 5000}}},
        {"start_scene", "GameScene_Diwali"},
        {"steps", steps}};
    host::RunOptions options;
    options.dataDir = dir;
    options.fresh = true;
    const host::RunResult result = host::runScenario(scenario, options);
    // A failed assertion here leaves run() but not the test that called it, so the tests go on to
    // assert the number of pictures taken.
    ASSERT_TRUE(result.ok) << result.error;
  }

  static std::vector<Footprint>& footprints() {
    static std::vector<Footprint> f;
    return f;
  }
  static std::vector<std::pair<int, int>>& sparkCounts() {
    static std::vector<std::pair<int, int>> s;
    return s;
  }
  std::filesystem::path dir;
};

TEST_F(FloorPictures, ALaidRangoliShowsItsPatternWithTheFloorBetweenBeforeAndAfterAnotherChoice) {
  run(json::array({
      {{"until", {{"k", "popup"}, {"op", "show"}, {"text", "Tap to light"}}}, {"timeout", 2}},
      {{"tap_ui", "Canvas/Carousel/Main/Content/4_Single Shot Rocket"}},
      {{"advance", 1.0}},
      {{"tap_ui", "Canvas/Carousel/Main/Content/7_Rangoli"}},
      {{"advance", 2.5}},
      {{"tap", {540, 1200}}},
      {{"advance", 0.6}},
      {{"tap_world", {0, 0, 2.0}}},
      {{"advance", 0.5}},
      {{"expect", {{"k", "object"}, {"op", "create"}, {"path", "Rangoli"}}}},
      {{"rangoli_picture", true}},
      {{"tap_ui", "Canvas/Carousel/Main/Content/6_Diwali Special Rocket"}},
      {{"advance", 2.5}},
      {{"rangoli_picture", true}},
  }));
  ASSERT_EQ(footprints().size(), 2u);
  for (std::size_t i = 0; i < footprints().size(); ++i) {
    SCOPED_TRACE(i == 0 ? "laid" : "after choosing a rocket");
    const Footprint& f = footprints()[i];
    // The grid has 1600 points, so more than 1000 means that most of it is on the picture.
    ASSERT_GT(f.samples, 1000) << "the footprint is on the picture";
    EXPECT_GT(f.changed, f.samples * 3 / 10) << "the pattern covers the floor";
    EXPECT_GT(f.floorSeen, f.samples / 8) << "the floor shows between its shapes";
    EXPECT_GE(f.hues, 4) << "in its many colours";
  }
}

TEST_F(FloorPictures, ABurningAnarsSparksNeverShowBelowTheFloor) {
  json steps = json::array({
      {{"until", {{"k", "popup"}, {"op", "show"}, {"text", "Tap to light"}}}, {"timeout", 2}},
      {{"tap_ui", "Canvas/Carousel/Main/Content/3_Anar"}},
      {{"advance", 2.0}},
      {{"tap", {540, 1200}}},
      {{"tap_world", {0, 0, 2.0}}},
      {{"advance", 0.5}},
      {{"tap_world", {0.8, 0, 2.6}}},
  });
  // Four pictures 1.5 seconds apart, as sparks low at one moment may be missing at another.
  for (int i = 0; i < 4; ++i) {
    steps.push_back({{"advance", 1.5}});
    steps.push_back({{"anar_picture", true}});
  }
  run(steps);
  ASSERT_EQ(sparkCounts().size(), 4u);
  int above = 0;
  for (const auto& [below, up] : sparkCounts()) {
    EXPECT_LT(below, 20) << "spark pixels under the floor";
    above += up;
  }
  // Summed over the four pictures; an anar that never burned would pass the check below the floor.
  EXPECT_GT(above, 500) << "the fountain burns above the pot";
}

}  // namespace
}  // namespace glimora
