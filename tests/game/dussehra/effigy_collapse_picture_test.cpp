// The effigy's end as the player sees it, drawn offscreen: the Dussehra scene with the camera
// looking at the effigy about 12 degrees up, through its collapse and the closing rockets.
// The collapse has to be seen (the figure's painted pieces stay on screen and come down over
// more than a second rather than vanishing in one frame) and the closing rockets must not
// white out the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "content/Content.h"
#include "dussehra/ManageRavanUtil.h"
#include "platform/engine/Engine.h"
#include "platform/fx/Camera.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/host/steps/RenderScenarioSteps.h"
#include "platform/media/ImageCodec.h"
#include "platform/render/Offscreen.h"

namespace glimora {
namespace {

namespace fs = std::filesystem;

constexpr int W = 540, H = 960;

struct Frame {
  double t = 0.0;
  render::RgbImage image;
  // Where the effigy stands on the picture, from the top left: its foot and the top of its
  // crown (the body is 0.36 of the effigy's scale tall).
  float footX = 0.0f, footY = 0.0f, topY = 0.0f;
  bool placed = false;

  const std::uint8_t* at(int x, int y) const {
    return &image.rgb[(static_cast<std::size_t>(y) * W + x) * 3];
  }
};

std::vector<Frame>* grabbed = nullptr;

// {"grab": true}: draws the frame and keeps it, with where the effigy stands.
void grabStep(host::StepContext& ctx) {
  engine::Scene& scene = ctx.host.scene();
  std::string why;
  auto image = render::renderSceneRgb(scene, W, H, {}, &why);
  if (!image) throw host::ScenarioError("cannot draw the frame: " + why);
  Frame f;
  f.t = engine::Time::time();
  f.image = std::move(*image);
  const ManageRavanUtil* manage = ManageRavanUtil::Instance.get();
  const engine::SceneObject* ravan = manage ? manage->currentRavan() : nullptr;
  const fx::Camera* camera = fx::Camera::mainOf(scene);
  if (ravan && camera) {
    const engine::Transform& t = ravan->transform();
    const float tall = 0.36f * t.lossyScale().y;
    auto foot = camera->worldToScreenPoint(t.position());
    auto top = camera->worldToScreenPoint(t.position() + engine::Vec3(0.0f, tall, 0.0f));
    if (foot && top) {
      // Screen points count from the bottom left of the device's screen.
      const float k = static_cast<float>(W) / static_cast<float>(engine::Screen::width());
      f.footX = foot->x * k;
      f.footY = static_cast<float>(H) - foot->y * k;
      f.topY = static_cast<float>(H) - top->y * k;
      f.placed = true;
    }
  }
  if (const char* dir = std::getenv("GLIMORA_SHOT_DIR")) {
    char name[32];
    std::snprintf(name, sizeof name, "effigy-%07.2f.png", f.t);
    media::writePngFile(f.image.toTexture(), fs::path(dir) / name);
  }
  grabbed->push_back(std::move(f));
}

// Paint of the figure that no flame, spark or smoke has: the green and royal blue of its arms
// and belt. Counted in a box around where the figure stood, from a little below its foot to
// above its crown, so the interface's own blue icons stay out.
struct Paint {
  int count = 0;
  double meanY = 0.0;  // in figure heights below the crown (0 the crown, 1 the foot)
};

Paint paintOf(const Frame& f, const Frame& standing) {
  const float height = standing.footY - standing.topY;
  const int x0 = std::max(0, static_cast<int>(standing.footX - height * 0.7f));
  const int x1 = std::min(W, static_cast<int>(standing.footX + height * 0.7f));
  const int y0 = std::max(0, static_cast<int>(standing.topY - height * 0.1f));
  const int y1 = std::min(H, static_cast<int>(standing.footY + height * 0.15f));
  Paint p;
  double sumY = 0.0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const std::uint8_t* c = f.at(x, y);
      const int r = c[0], g = c[1], b = c[2];
      const bool green = g > r + 25 && g > b + 10 && g > 70;
      const bool blue = b > r + 40 && b > g + 20 && b > 110;
      if (green || blue) {
        ++p.count;
        sumY += y;
      }
    }
  if (p.count > 0) p.meanY = (sumY / p.count - standing.topY) / height;
  return p;
}

// Share of the picture that is near white.
double whiteShare(const Frame& f) {
  int white = 0;
  for (int i = 0; i < W * H; ++i) {
    const std::uint8_t* c = &f.image.rgb[static_cast<std::size_t>(i) * 3];
    white += c[0] >= 235 && c[1] >= 235 && c[2] >= 235;
  }
  return static_cast<double>(white) / (W * H);
}

nlohmann::json grabsFor(double seconds, double every) {
  nlohmann::json steps = nlohmann::json::array();
  for (double done = 0.0; done < seconds - 1e-9; done += every) {
    steps.push_back({{"advance", every}});
    steps.push_back({{"grab", true}});
  }
  return steps;
}

struct TheEnd {
  std::vector<Frame> frames;
  double collapseAt = -1.0;
  double closingAt = -1.0;
};

// The scene from the placement of the effigy to the closing rockets, frames kept around the
// collapse and through both closing rockets.
host::RunResult runTheEnd(TheEnd& run) {
  content::registerAll();
  render::registerRenderScenarioSteps();
  host::ScenarioSteps::add("grab", grabStep);
  grabbed = &run.frames;
  nlohmann::json steps = {
      {{"camera", {{"euler", {-12, 0, 0}}}}},
      {{"until", {{"k", "analytics"}, {"name", "ravan_place_by_default"}}}, {"timeout", 6}},
      {{"advance", 1}},
      {{"set_clock", "2020-10-25T07:00:01"}},
      {{"until", {{"k", "sound"}, {"op", "play"}, {"clip", "effigy_music"}}}, {"timeout", 3}},
      // Just before the collapse, 124 s into the show.
      {{"advance", 123.0}},
  };
  auto add = [&steps](const nlohmann::json& more) {
    for (const auto& s : more)
      steps.push_back(s);
  };
  add(grabsFor(4.5, 0.1));
  steps.push_back({{"until", {{"k", "object"}, {"op", "create"}, {"name", "DussehraFinishRocket"}}},
                   {"timeout", 12}});
  add(grabsFor(8.0, 0.1));
  steps.push_back({{"until", {{"k", "object"}, {"op", "create"}, {"name", "Diwali_Spcl_Bow"}}},
                   {"timeout", 12}});
  add(grabsFor(5.0, 0.1));
  nlohmann::json scenario = {
      {"seed", 15},
      {"device",
       {{"id", "phone-asha"},
        {"clock", "2020-10-25T06:59:30"},
        {"location", {{"lat", 28.6139}, {"lng", 77.209}, {"heading", 45}}}}},
      {"settings", {{"enableLocationService", true}}},
      {"prefs",
       {{"user_geohash", "ttnf"}, {"tutorial_seen", 2}, {"SEEN_DUSSEHRA_RECORDING_HELP", 1}}},
      {"player", {{"coins", 1000}}},
      {"start_scene", 1},
      {"steps", steps}};
  const fs::path dir =
      fs::temp_directory_path() / ("glimora-effigy-pics-" + std::to_string(::getpid()));
  host::RunOptions o;
  o.dataDir = dir;
  o.fresh = true;
  o.fps = 30;
  o.screen = std::make_pair(W, H);
  o.onEvent = [&run](const nlohmann::json& e) {
    const std::string k = e.value("k", "");
    if (k == "sound" && e.value("op", "") == "play" && e.value("clip", "") == "effigy_ash")
      run.collapseAt = e.value("t", 0.0);
    if (k == "object" && e.value("op", "") == "create" &&
        e.value("name", "") == "DussehraFinishRocket" && run.closingAt < 0.0)
      run.closingAt = e.value("t", 0.0);
  };
  host::RunResult result = host::runScenario(scenario, o);
  grabbed = nullptr;
  fs::remove_all(dir);
  return result;
}

TEST(EffigyPictures, TheCollapseIsSeenAndTheClosingRocketsDoNotWhiteOutTheScreen) {
  std::string why;
  if (!render::OffscreenRenderer::create(&why)) GTEST_SKIP() << "no offscreen OpenGL: " << why;
  TheEnd run;
  const host::RunResult result = runTheEnd(run);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_GT(run.collapseAt, 0.0) << "the effigy collapsed";

  // The figure comes down in pieces over more than a second.
  {
    const Frame* last = nullptr;
    for (const Frame& f : run.frames)
      if (f.t < run.collapseAt - 1e-6) last = &f;
    ASSERT_NE(last, nullptr) << "a frame of the standing figure";
    const Frame& before = *last;
    ASSERT_TRUE(before.placed) << "the effigy is in front of the camera";
    const Paint standing = paintOf(before, before);
    // Wrapped in flames, the standing figure shows little of its paint, but some.
    ASSERT_GT(standing.count, 40) << "the standing figure's paint is seen";
    // Its pieces stay in view from the collapse for over a second, and come down: the paint
    // sinks towards the ground.
    double lowest = standing.meanY;
    for (const Frame& f : run.frames) {
      const double since = f.t - run.collapseAt;
      if (since < 0.0 || since > 3.0) continue;
      const Paint p = paintOf(f, before);
      if (since <= 1.2) {
        EXPECT_GE(p.count, standing.count / 2)
            << "the figure's pieces are on screen " << since << " s after the collapse";
      }
      if (p.count >= standing.count / 10) lowest = std::max(lowest, p.meanY);
    }
    EXPECT_GT(lowest - standing.meanY, 0.2)
        << "the pieces fall: their paint sinks by a fifth of the figure's height or more (from "
        << standing.meanY << " to " << lowest << " of its height below the crown)";
  }

  // A closing rocket's light stays a part of the picture.
  {
    ASSERT_GT(run.closingAt, 0.0) << "the closing rockets went up";
    double brightest = 0.0, when = 0.0;
    int seen = 0;
    for (const Frame& f : run.frames) {
      if (f.t < run.closingAt) continue;
      ++seen;
      const double share = whiteShare(f);
      if (share > brightest) brightest = share, when = f.t;
    }
    ASSERT_GT(seen, 100);
    EXPECT_LT(brightest, 0.08) << "near-white share of the picture " << when - run.closingAt
                               << " s after the first closing rocket";
  }
}

}  // namespace
}  // namespace glimora
