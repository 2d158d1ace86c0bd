// The gyroscope as the game reads it and the host sets it, and the scenario's "gyro" step.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/host/headless/ScenarioRunner.h"
#include "platform/host/steps/LocationScenarioSteps.h"
#include "platform/location/Gyroscope.h"

namespace glimora::location {
namespace {

using engine::Quat;

// Checks the gyroscope first through its static interface and then through scenarios that use the
// "gyro" step. The measured attitude, the supported and enabled flags and the update interval are
// shared by the whole process, so the first fixture resets them around each test. The scenario
// fixture registers a stage whose component switches the gyroscope on and records the attitude
// once a frame, and the tests compare that recording or the run's error text. This constant makes
// unit quaternions from two equal parts, as 0.5 + 0.5 = 1.
const float H = std::sqrt(0.5f);

struct GyroscopeTest : ::testing::Test {
  // Resetting on both sides means a test neither inherits state from an earlier one nor leaves its
  // own behind.
  GyroscopeTest() { Gyroscope::reset(); }
  ~GyroscopeTest() override { Gyroscope::reset(); }
};

TEST_F(GyroscopeTest, ReportsTheMeasuredAttitudeOnlyWhileOnAndPresent) {
  const Quat tilted{H, H, 0.0f, 0.0f};
  // The measurement is stored even with no gyroscope present. Reading it through attitude needs
  // both supported and enabled, and gives the identity until then.
  Gyroscope::setAttitude(tilted);
  EXPECT_EQ(Gyroscope::attitude(), engine::identityQuat()) << "no gyroscope";
  Gyroscope::setSupported(true);
  EXPECT_EQ(Gyroscope::attitude(), engine::identityQuat()) << "not switched on";
  Gyroscope::setEnabled(true);
  EXPECT_EQ(Gyroscope::attitude(), tilted);
  Gyroscope::setEnabled(false);
  EXPECT_EQ(Gyroscope::attitude(), engine::identityQuat());
  // Switching off hides the measurement from the game but does not erase it.
  EXPECT_EQ(Gyroscope::measuredAttitude(), tilted);

  Gyroscope::setUpdateInterval(0.0167);
  EXPECT_DOUBLE_EQ(Gyroscope::updateInterval(), 0.0167);
  Gyroscope::reset();
  EXPECT_FALSE(Gyroscope::isSupported() || Gyroscope::enabled());
  EXPECT_DOUBLE_EQ(Gyroscope::updateInterval(), Gyroscope::DEFAULT_UPDATE_INTERVAL);
}

TEST_F(GyroscopeTest, RefusesAttitudesThatAreNotUnitQuaternionsAndBadIntervals) {
  struct Case {
    Quat q;
    const char* message;
  };
  // The second case has length √2, about 1.41. The NaN case has a message of its own, as it has no
  // meaningful length to report.
  const Case cases[] = {
      {Quat(0.0f, 0.0f, 0.0f, 0.0f), "is not a unit quaternion (its length is 0)"},
      {Quat(1.0f, 1.0f, 0.0f, 0.0f), "is not a unit quaternion"},
      {Quat(NAN, 0.0f, 0.0f, 0.0f), "has a component that is not a finite number"},
  };
  Gyroscope::setAttitude(Quat(H, 0.0f, H, 0.0f));
  for (const Case& c : cases) {
    // Catching by hand gives access to the message, and the line after the call reports a failure
    // if nothing was thrown.
    try {
      Gyroscope::setAttitude(c.q);
      ADD_FAILURE() << "accepted " << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(Gyroscope::measuredAttitude(), Quat(H, 0.0f, H, 0.0f)) << "the last good one stays";
  for (double bad : {0.0, -1.0, static_cast<double>(INFINITY)})
    EXPECT_THROW(Gyroscope::setUpdateInterval(bad), std::invalid_argument);
}

// Records what the gyroscope reports each frame of a scenario.
class AttitudeRecorder : public engine::Component {
 public:
  // Static, so the recording can be read after the run is over, without reaching into its scene;
  // SetUp has to clear it for each test.
  static inline std::vector<Quat> seen;

 protected:
  // The game side is on from the start, so changes in the recording come from the gyro steps
  // alone.
  void onFirstRun() override { Gyroscope::setEnabled(true); }
  void onUpdate() override { seen.push_back(Gyroscope::attitude()); }
};

class GyroStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::registerBuiltinSteps();
    registerLocationScenarioSteps();
    engine::SceneRegistry::add(43, "GyroStage", [](engine::Scene& s) {
      s.createObject("Phone").addComponent<AttitudeRecorder>();
    });
    AttitudeRecorder::seen.clear();
    options.dataDir = std::filesystem::temp_directory_path() /
                      ("glimora-gyro-steps-" + std::to_string(::getpid()));
    options.fresh = true;
  }
  host::RunResult run(const std::string& steps) {
    return host::runScenario(
        nlohmann::json::parse(R"({"start_scene": "GyroStage", "steps": )" + steps + "}"), options);
  }
  host::RunOptions options;
};

TEST_F(GyroStepTest, SetsWhatTheDeviceMeasuresFromTheNextFrameOn) {
  // Three equal stretches: no gyroscope, tilted, and taken away again by false.
  auto r = run(R"([
    {"advance": 0.05},
    {"gyro": [0.7071068, 0, 0, 0.7071068]},
    {"advance": 0.05},
    {"gyro": false},
    {"advance": 0.05}
  ])");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_GE(AttitudeRecorder::seen.size(), 9u);
  EXPECT_EQ(AttitudeRecorder::seen.front(), engine::identityQuat()) << "no gyroscope at first";
  // The middle frame falls in the tilted stretch: with 9 frames recorded, 3 to each stretch, index
  // 4 lies within 3 to 5.
  const Quat tilted = AttitudeRecorder::seen[AttitudeRecorder::seen.size() / 2];
  // The scenario's 0.7071068 is a rounded decimal, so the comparison allows a small difference.
  EXPECT_NEAR(tilted.x, H, 1e-6f);
  EXPECT_NEAR(tilted.w, H, 1e-6f);
  EXPECT_EQ(AttitudeRecorder::seen.back(), engine::identityQuat()) << "taken away again";
}

TEST_F(GyroStepTest, MalformedAttitudesAreRefusedWithTheReason) {
  struct Case {
    const char* step;
    const char* message;
  };
  // Although false is a valid value that removes the gyroscope, true is refused because it carries
  // no attitude. The last case is well formed but has length 2, so it fails on the unit check
  // instead of the format.
  const Case cases[] = {
      {R"({"gyro": [0, 0, 1]})", "step 1 (gyro): gyro must be an attitude quaternion [x, y, z, w]"},
      {R"({"gyro": "up"})", "gyro must be an attitude quaternion"},
      {R"({"gyro": true})", "gyro must be an attitude quaternion"},
      {R"({"gyro": [0, 0, "a", 1]})", "gyro's z must be a number"},
      {R"({"gyro": [0, 0, 0, 2]})", "is not a unit quaternion (its length is 2)"},
  };
  for (const Case& c : cases) {
    auto r = run(std::string("[") + c.step + "]");
    EXPECT_FALSE(r.ok) << c.step;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
  }
}

}  // namespace
}  // namespace glimora::location
