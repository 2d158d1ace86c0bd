// The simulated AR device: floor detection, ray casts against the detected planes, the light
// estimate, and the scenario steps that script the camera, the light and taps on world points.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ar/ARDevice.h"
#include "platform/ar/ARSession.h"
#include "platform/engine/Engine.h"
#include "platform/fx/Material.h"
#include "platform/fx/MeshRenderer.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/host/steps/ArScenarioSteps.h"

namespace glimora::ar {
namespace {

using engine::Vec3;
// One frame at 60 Hz. Every tick here advances the scene by this amount, so a test's timing
// depends on how many frames it runs and not on the wall clock.
constexpr double DT = 1.0 / 60.0;

// The order of the members matters. cleanSlate comes first, so the statics are reset and the
// screen size is set before the scene and its AR components are built. It is also destroyed last,
// after the scene has gone.
struct ArTest : ::testing::Test {
  struct CleanSlate {
    CleanSlate() {
      engine::Statics::resetAll();
      engine::Screen::setSize(1080, 1920);
      engine::Log::setEchoToStderr(false);
    }
    ~CleanSlate() { engine::Log::setEchoToStderr(true); }
  } cleanSlate;
  engine::Scene scene;
  engine::SceneObject& rig = scene.createObject("AR Session Origin");
  ARSessionOrigin& origin = rig.addComponent<ARSessionOrigin>();
  ARPlaneManager& planes = rig.addComponent<ARPlaneManager>();
  ARRaycastManager& caster = rig.addComponent<ARRaycastManager>();

  // The half rounds to the nearest whole frame: 0.95 s is 57 frames. Without it, a quotient that
  // lands a hair under 57 would be cut to 56.
  void run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / DT + 0.5); ++i)
      scene.tick(DT);
  }
  // Lets a test aim a ray cast at a known place in the world. A point that cannot be projected
  // records a failure and yields pixel (0, 0), so the test carries on without reading an empty
  // result.
  engine::Vec2 screenOf(Vec3 world) {
    auto p = origin.camera->worldToScreenPoint(world);
    EXPECT_TRUE(p.has_value());
    return p ? engine::Vec2(p->x, p->y) : engine::Vec2(0.0f);
  }
};

TEST_F(ArTest, TheCameraStartsAtEyeHeightLookingDownAtTheFloor) {
  fx::Camera& cam = *origin.camera;
  EXPECT_EQ(cam.object().tag(), "MainCamera");
  EXPECT_EQ(fx::Camera::mainOf(scene), &cam);
  EXPECT_NEAR(cam.transform().position().y, 1.4f, 1e-5f);
  // A pitch of 30 degrees gives a forward y of -sin(30), which is -0.5; the bound leaves a little
  // room for rounding.
  EXPECT_LT(cam.transform().forward().y, -0.49f) << "pitched 30 degrees down";
  EXPECT_FLOAT_EQ(cam.farClipPlane, ARSessionOrigin::DEFAULT_FAR_CLIP);
}

TEST_F(ArTest, TheFloorIsFoundAfterASecondOfScanningAndGrowsToTheRoom) {
  run(0.95);
  EXPECT_TRUE(planes.trackables().empty());
  // This brings the total from 57 to 63 frames, so the one-second mark at frame 60 falls clearly
  // between the two checks and rounding cannot tip either of them.
  run(0.1);
  ASSERT_EQ(planes.trackables().size(), 1u);
  ARPlane& floor = *planes.trackables()[0];
  auto* r = floor.object().getComponent<fx::MeshRenderer>();
  ASSERT_TRUE(r && r->sharedMaterial());
  EXPECT_EQ(r->mesh, "plane");
  EXPECT_FLOAT_EQ(r->sharedMaterial()->color("_TexTintColor").a, ARPlaneManager::PLANE_ALPHA);
  EXPECT_TRUE(floor.containsWorldPoint({0.5f, 0.0f, 0.5f}));
  EXPECT_FALSE(floor.containsWorldPoint({0.0f, 0.0f, 3.0f})) << "not grown yet";
  run(ARPlaneManager::GROW_TIME + 0.1);
  EXPECT_TRUE(floor.containsWorldPoint({0.0f, 0.0f, 3.9f}));
  EXPECT_FALSE(floor.containsWorldPoint({0.0f, 0.0f, 4.1f})) << "the room ends at 4 m";
  EXPECT_EQ(planes.trackables().size(), 1u) << "one floor";
}

TEST_F(ArTest, DisablingThePlaneManagerStopsDetectionAndKeepsWhatWasFound) {
  run(0.5);
  planes.setEnabled(false);
  run(2.0);
  EXPECT_TRUE(planes.trackables().empty()) << "half a second of scanning finds nothing";
  planes.setEnabled(true);
  // Scanned time is now 0.5 + 0.6 = 1.1 s. The plane would be missing here if disabling the
  // manager had reset the count, and the check above would have found one if the disabled two
  // seconds had counted.
  run(0.6);
  ASSERT_EQ(planes.trackables().size(), 1u) << "scanning time adds up";
  planes.setEnabled(false);
  run(3.0);
  ASSERT_EQ(planes.trackables().size(), 1u);
  EXPECT_FALSE(planes.trackables()[0]->containsWorldPoint({0.0f, 0.0f, 3.0f}))
      << "the plane stays as it was, not grown further";
}

TEST_F(ArTest, RayCastsHitTheFloorInsideItsPolygonNearestFirst) {
  std::vector<ARRaycastHit> hits;
  EXPECT_FALSE(caster.Raycast(screenOf({0, 0, 2}), hits)) << "no plane yet";
  run(4.0);
  ASSERT_TRUE(caster.Raycast(screenOf({0.4f, 0, 2}), hits));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(hits[0].pose.position.x, 0.4f, 1e-3f);
  EXPECT_NEAR(hits[0].pose.position.y, 0.0f, 1e-4f);
  EXPECT_NEAR(hits[0].pose.position.z, 2.0f, 1e-3f);
  // The camera stands at (0, 1.4, 0), so the ray to (0.4, 0, 2) is the vector (0.4, -1.4, 2),
  // about 2.47 m long. The distance is measured along the ray, not across the floor.
  EXPECT_NEAR(hits[0].distance, glm::length(Vec3(0.4f, -1.4f, 2.0f)), 1e-3f);
  EXPECT_NEAR((hits[0].pose.rotation * engine::VEC_UP).y, 1.0f, 1e-4f) << "lies on the floor";

  // A table top above the floor, found by hand: the ray meets it first.
  auto& table = scene.createObject("Table");
  // The ray drops 0.9 m over 1.2 m to reach the table after 1.5 m, then goes on to the floor at z
  // of about 1.87, some 2.33 m away. That is inside the room, so both planes are hit.
  table.transform().setPosition({0.0f, 0.5f, 1.2f});
  table.addComponent<ARPlane>().boundary = {
      {-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  ASSERT_TRUE(caster.Raycast(screenOf({0, 0.5f, 1.2f}), hits));
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_LT(hits[0].distance, hits[1].distance);
  EXPECT_NEAR(hits[0].pose.position.y, 0.5f, 1e-4f);

  // Looking at the floor past the room's end, or at the sky, hits nothing.
  origin.camera->transform().setEulerAngles({5.0f, 0.0f, 0.0f});
  // From 1.4 m up, a ray 5 degrees below the horizon meets the floor about 16 m away, far beyond
  // the 4 m edge. It also passes well above the table.
  EXPECT_FALSE(caster.Raycast({540.0f, 960.0f}, hits));
  origin.camera->transform().setEulerAngles({-30.0f, 0.0f, 0.0f});
  EXPECT_FALSE(caster.Raycast({540.0f, 960.0f}, hits));
  // The vector still held the two table hits before these casts, so a miss must empty it and not
  // just return false.
  EXPECT_TRUE(hits.empty());
}

TEST_F(ArTest, CameraFramesCarryTheRoomsLightUnlessTheEstimateIsOff) {
  std::vector<ARLightEstimationData> frames;
  // One entry is added per tick, so frames[i] belongs to the i-th tick below and shows the device
  // settings made just before it.
  auto c = origin.camera->object().getComponent<ARCameraManager>()->frameReceived.connect(
      [&](const ARCameraFrameEventArgs& a) { frames.push_back(a.lightEstimation); });
  scene.tick(DT);
  ARDevice::setRoomBrightness(0.05f);
  scene.tick(DT);
  ARDevice::setLightEstimateAvailable(false);
  scene.tick(DT);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].averageBrightness, 1.0f) << "a lit room by default";
  EXPECT_EQ(frames[1].averageBrightness, 0.05f);
  EXPECT_TRUE(frames[1].averageColorTemperature && frames[1].colorCorrection);
  EXPECT_FALSE(frames[2].averageBrightness || frames[2].averageColorTemperature ||
               frames[2].colorCorrection);
  // Switching the estimate off hides the brightness from the frames but does not change the room's
  // own value.
  EXPECT_EQ(ARDevice::roomBrightness(), 0.05f);
  // NaN needs its own case because it compares false with both limits, so a plain test for "below
  // 0 or above 1" would let it through.
  for (float bad : {-0.1f, 1.5f, NAN})
    EXPECT_THROW(ARDevice::setRoomBrightness(bad), std::invalid_argument);
}

// --- The steps ---------------------------------------------------------------------------------

// Logs every touch that begins, in screen pixels.
class TouchLog : public engine::Component {
 public:
  // Static because the scene and its components are created inside the scenario run, where the
  // test has no reference to them. It outlives each run, so SetUp has to clear it.
  static inline std::vector<engine::Vec2> began;

 protected:
  void onUpdate() override {
    // Counting only the Began phase gives one entry per tap, even when the touch lasts for several
    // frames.
    for (const auto& t : engine::Input::touches())
      if (t.phase == engine::TouchPhase::Began) began.push_back(t.position);
  }
};

class ArStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::registerBuiltinSteps();
    registerArScenarioSteps();
    engine::SceneRegistry::add(44, "ArStage", [](engine::Scene& s) {
      s.createObject("AR Session Origin").addComponent<ARSessionOrigin>();
      s.createObject("Touches").addComponent<TouchLog>();
    });
    TouchLog::began.clear();
    options.dataDir =
        std::filesystem::temp_directory_path() / ("glimora-ar-steps-" + std::to_string(::getpid()));
    options.fresh = true;
  }
  // The steps must be the text of a JSON array, since it is pasted into the scenario object.
  // Malformed JSON throws from the parser and does not come back as a failed result.
  host::RunResult run(const std::string& steps) {
    return host::runScenario(
        nlohmann::json::parse(R"({"start_scene": "ArStage", "steps": )" + steps + "}"), options);
  }
  host::RunOptions options;
};

TEST_F(ArStepTest, TapWorldTapsWhereThePointAppearsThroughTheScriptedCamera) {
  // At 1.4 m height and 30 degrees down, the view's centre meets the floor at 1.4 / tan(30), about
  // 2.42 m ahead, hence the first point. The camera step then turns the view straight down, which
  // puts the world origin at the exact centre.
  auto r = run(R"([
    {"tap_world": [0, 0, 2.43]},
    {"camera": {"position": [0, 1.4, 0], "euler": [90, 0, 0]}},
    {"tap_world": [0, 0, 0]},
    {"light": 0.05},
    {"advance": 0.1}
  ])");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(TouchLog::began.size(), 2u);
  EXPECT_NEAR(TouchLog::began[0].x, 540.0f, 0.5f);
  EXPECT_NEAR(TouchLog::began[0].y, 960.0f, 40.0f) << "about the centre of the view";
  EXPECT_NEAR(TouchLog::began[1].x, 540.0f, 0.5f) << "straight down: the centre";
  EXPECT_NEAR(TouchLog::began[1].y, 960.0f, 0.5f);
  EXPECT_FLOAT_EQ(ARDevice::roomBrightness(), 0.05f);
}

TEST_F(ArStepTest, StepsRefuseWhatTheyCannotDoWithTheReason) {
  struct Case {
    const char* step;
    const char* message;
  };
  // Each case runs as a scenario of its own, so the failing step is number 1. The messages are
  // matched as substrings, which lets a case pin just the part that matters.
  const Case cases[] = {
      {R"({"tap_world": [0, 1, -3]})",
       "step 1 (tap_world): the point [0, 1, -3] is behind the camera"},
      {R"({"tap_world": [9, 0, 2]})", "is off screen"},
      {R"({"tap_world": [0, 0]})", "tap_world"},
      {R"({"camera": {"pose": [0, 0, 0]}})", "camera: unknown field 'pose'"},
      {R"({"camera": [0, 1, 0]})", "camera must be an object"},
      {R"({"light": 2})", "must be a number from 0 to 1"},
      {R"({"light": "dim"})", "light must be the room's brightness from 0 to 1, or false"},
      {R"({"light": true})", "light must be the room's brightness"},
  };
  for (const Case& c : cases) {
    auto r = run(std::string("[") + c.step + "]");
    EXPECT_FALSE(r.ok) << c.step;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << c.step << ": " << r.error;
  }
  // The log is cleared once, in SetUp, so this covers all the cases together.
  EXPECT_TRUE(TouchLog::began.empty()) << "nothing was tapped";
}

}  // namespace
}  // namespace glimora::ar
