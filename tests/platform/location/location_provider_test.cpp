// The device's position as the game reads it, objects kept at real-world positions, and the
// scenario's "location" step.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/fx/Camera.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/host/steps/LocationScenarioSteps.h"
#include "platform/location/LocationProvider.h"
#include "platform/location/PlaceAtLocation.h"

namespace glimora::location {
namespace {

// Checks how a real-world position and the device's heading become scene coordinates, how new
// measurements are held back between reports, and how a scenario's JSON moves the device. The
// provider's state is static and shared, so LocationTest resets the engine's statics first, then
// steps time by hand, polling the provider before the scene ticks so that objects see a fresh
// reading in the same step. LocationStepTest goes in from the other end: it runs whole scenarios
// and afterwards reads what they left in the provider.
constexpr double DT = 1.0 / 60.0;
// Degrees of latitude per metre on the provider's sphere.
constexpr double PER_METRE = 1.0 / 111194.9;

struct LocationTest : ::testing::Test {
  // Members are built in the order they are declared, so the statics are reset before the scene
  // below exists. Moving this under the scene would reset state the scene may already have set up.
  struct CleanSlate {
    CleanSlate() { engine::Statics::resetAll(); }
  } cleanSlate;
  engine::Scene scene;
  // Adding 0.5 rounds to the nearest number of ticks: 0.1 s gives 6 and 0.5 s gives 30, where
  // plain truncation could lose one to floating-point error.
  void run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / DT + 0.5); ++i) {
      LocationProvider::poll(engine::Time::time());
      scene.tick(DT);
    }
  }
};

// With x to the right and z ahead, heading h gives x = east * cos h - north * sin h and z = north
// * cos h + east * sin h. For heading 90 and 100 m north that is x = -100, z = 0.
TEST_F(LocationTest, ALocationBecomesEastNorthUpTurnedByTheHeading) {
  struct Case {
    double heading;
    double north, east;  // metres from the device
    engine::Vec3 expected;
  };
  const Case cases[] = {
      {0, 100, 0, {0, 11.4f, 100}},     // straight ahead
      {0, 0, 50, {50, 11.4f, 0}},       // to the right
      {90, 100, 0, {-100, 11.4f, 0}},   // facing east, north is to the left
      {90, 0, 50, {0, 11.4f, 50}},      // and east is ahead
      {180, 100, 0, {0, 11.4f, -100}},  // behind
      {270, 0, 50, {0, 11.4f, -50}},
  };
  for (const Case& c : cases) {
    LocationReading device{28.6, 77.2, 200.0, c.heading};
    // A degree of longitude shrinks with the cosine of the latitude, so the east offset is divided
    // by it: at 28.6 degrees, 50 m is about 0.00051 degrees.
    GeoPosition where{28.6 + c.north * PER_METRE,
                      77.2 + c.east * PER_METRE / std::cos(28.6 * 3.14159265 / 180), 10.0,
                      AltitudeMode::DeviceRelative};
    // The 1.4 is the camera's height, so an altitude of 10 relative to the device ends at y =
    // 11.4.
    engine::Vec3 p = PlaceAtLocation::localPositionOf(where, device, 1.4f, 0.0f);
    EXPECT_NEAR(p.x, c.expected.x, 0.1f) << "heading " << c.heading;
    EXPECT_NEAR(p.y, c.expected.y, 1e-4f);
    EXPECT_NEAR(p.z, c.expected.z, 0.1f) << "heading " << c.heading;
  }
}

TEST_F(LocationTest, AltitudeModesMeasureHeightFromTheirOwnZero) {
  const LocationReading device{10.0, 20.0, 300.0, 0.0};
  struct Case {
    AltitudeMode mode;
    double altitude;
    float expectedY;
  };
  const Case cases[] = {
      {AltitudeMode::DeviceRelative, 25.0, 26.4f},  // above the camera
      {AltitudeMode::GroundRelative, 25.0, 25.0f},  // above the floor
      {AltitudeMode::Absolute, 325.0, 26.4f},       // above sea level, the device at 300 m
      {AltitudeMode::Ignore, 25.0, 7.0f},           // left as it was
  };
  // The camera is at 1.4 and the object's former height is 7. Absolute subtracts the device's
  // altitude before adding the camera: 325 - 300 + 1.4 = 26.4, while Ignore hands back the 7.
  for (const Case& c : cases) {
    GeoPosition where{10.0, 20.0, c.altitude, c.mode};
    EXPECT_NEAR(PlaceAtLocation::localPositionOf(where, device, 1.4f, 7.0f).y, c.expectedY, 1e-3f);
  }
}

TEST_F(LocationTest, PlacedOnceWhenLimitedToOneUpdateAndHiddenUntilThen) {
  auto& cam = scene.createObject("Camera");
  // The camera's height enters the placement: the 50 m altitude below plus 1.4 gives the expected
  // 51.4.
  cam.setTag("MainCamera");
  cam.transform().setPosition({0, 1.4f, 0});
  cam.addComponent<fx::Camera>();
  auto& rocket = scene.createObject("Rocket");
  auto& look = scene.createObject("Look", &rocket.transform());
  PlaceAtOptions once;
  // Without smoothing the object stands at its target as soon as it is placed, so a few ticks are
  // enough to check the final position.
  once.movementSmoothing = 0.0f;
  once.maxNumberOfLocationUpdates = 1;
  once.hideObjectUntilItIsPlaced = true;
  auto& place = PlaceAtLocation::AddPlaceAtComponent(
      rocket, {28.6 + 200 * PER_METRE, 77.2, 50.0, AltitudeMode::DeviceRelative}, once);
  run(0.1);
  EXPECT_FALSE(look.activeSelf()) << "hidden while there is no fix";
  EXPECT_FALSE(place.hasBeenPlaced());

  LocationProvider::setMeasured({28.6, 77.2, 0.0, 0.0});
  run(0.1);
  EXPECT_TRUE(look.activeSelf());
  EXPECT_NEAR(rocket.transform().position().z, 200.0f, 0.5f);
  EXPECT_NEAR(rocket.transform().position().y, 51.4f, 1e-3f);

  // With no waiting time the second measurement is reported within the run. The update count of 2
  // proves it arrived, so the rocket staying at z = 200 is due to its own limit; heading 90 would
  // otherwise have put it at x = -200.
  LocationProvider::setTimeBetweenUpdates(0.0);
  LocationProvider::setMeasured({28.6, 77.2, 0.0, 90.0});
  run(0.1);
  EXPECT_EQ(LocationProvider::updateCount(), 2u);
  EXPECT_NEAR(rocket.transform().position().z, 200.0f, 0.5f) << "one update only";
  EXPECT_EQ(place.updatesApplied(), 1);
}

TEST_F(LocationTest, ReportsComeNoMoreOftenThanTheTimeBetweenUpdates) {
  int reports = 0;
  auto c = LocationProvider::OnLocationUpdated.connect([&](const LocationReading&) { ++reports; });
  LocationProvider::setTimeBetweenUpdates(1.0);
  // Headings are wrapped into the range from 0 to 360, so -90 reads back as 270.
  LocationProvider::setMeasured({1.0, 2.0, 0.0, -90.0});
  EXPECT_EQ(reports, 1) << "the first fix at once";
  EXPECT_DOUBLE_EQ(LocationProvider::trueHeading(), 270.0);
  // This measurement comes inside the one-second wait, so readers keep seeing latitude 1.0. The
  // runs of 30 and 36 ticks add up to 1.1 s, and only the second one crosses the limit.
  LocationProvider::setMeasured({1.5, 2.0, 0.0, 0.0});
  run(0.5);
  EXPECT_EQ(reports, 1);
  EXPECT_DOUBLE_EQ(LocationProvider::latitude(), 1.0);
  run(0.6);
  EXPECT_EQ(reports, 2);
  EXPECT_DOUBLE_EQ(LocationProvider::latitude(), 1.5) << "the latest measurement";
  LocationProvider::loseFix();
  EXPECT_FALSE(LocationProvider::hasFix());
  EXPECT_DOUBLE_EQ(LocationProvider::latitude(), 1.5) << "the last reading stays";

  // One value is wrong in each reading: a latitude beyond 90, a longitude beyond -180, and an
  // altitude that is not a number.
  for (LocationReading bad : {LocationReading{91, 0, 0, 0}, LocationReading{0, -181, 0, 0},
                              LocationReading{0, 0, NAN, 0}}) {
    EXPECT_THROW(LocationProvider::setMeasured(bad), std::invalid_argument);
  }
  EXPECT_THROW(LocationProvider::setTimeBetweenUpdates(-1), std::invalid_argument);
}

class LocationStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::registerBuiltinSteps();
    registerLocationScenarioSteps();
    engine::SceneRegistry::add(45, "LocationStage", [](engine::Scene&) {});
    // The process id keeps test processes running side by side out of each other's data folder.
    options.dataDir = std::filesystem::temp_directory_path() /
                      ("glimora-location-steps-" + std::to_string(::getpid()));
    options.fresh = true;
  }
  // Both arguments are pasted into the JSON as raw text, so they must be valid JSON themselves: an
  // object for the device and an array for the steps.
  host::RunResult run(const std::string& device, const std::string& steps) {
    return host::runScenario(
        nlohmann::json::parse(R"({"start_scene": "LocationStage", "device": )" + device +
                              R"(, "steps": )" + steps + "}"),
        options);
  }
  host::RunOptions options;
};

TEST_F(LocationStepTest, MovesTheDeviceAndRefusesBadPositions) {
  auto r = run(R"({"location": {"lat": 28.6, "lng": 77.2, "heading": 45}})",
               R"([{"advance": 0.1}, {"location": {"lat": 19.07, "lng": 72.87, "altitude": 14}},
                   {"advance": 2.1}])");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_DOUBLE_EQ(LocationProvider::latitude(), 19.07);
  EXPECT_DOUBLE_EQ(LocationProvider::altitude(), 14.0);

  struct Case {
    const char* device;
    const char* steps;
    const char* message;
  };
  // Messages are matched by fragment. An error in a step names its number, counted from 1, and its
  // kind; one in the starting device names the field instead.
  const Case cases[] = {
      {"{}", R"([{"location": {"lat": 95, "lng": 0}}])",
       "step 1 (location): location: the latitude"},
      {"{}", R"([{"location": {"lat": 1}}])", "needs both \"lat\" and \"lng\""},
      {"{}", R"([{"location": {"lat": 1, "lng": 2, "speed": 3}}])", "unknown field 'speed'"},
      {"{}", R"([{"location": {"lat": "north", "lng": 2}}])", "location.lat must be a number"},
      {"{}", R"([{"location": [1, 2]}])", "or false for no fix"},
      {R"({"location": {"lat": 1, "lng": 200}})", "[]", "device.location: the longitude"},
  };
  for (const Case& c : cases) {
    auto bad = run(c.device, c.steps);
    EXPECT_FALSE(bad.ok) << c.steps;
    EXPECT_NE(bad.error.find(c.message), std::string::npos) << bad.error;
  }
  auto lost = run("{}", R"([{"location": {"lat": 1, "lng": 2}}, {"location": false}])");
  ASSERT_TRUE(lost.ok) << lost.error;
  EXPECT_FALSE(LocationProvider::hasFix());
}

}  // namespace
}  // namespace glimora::location
