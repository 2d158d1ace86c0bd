// The sky lanterns and the device rotation they follow: the phone's orientation from the
// gyroscope, the held lantern turning with the phone, its release and drift, and the
// stand-alone lantern that floats by physics.
#include <gtest/gtest.h>

#include <cmath>

#include "CrackerFixtures2.h"
#include "crackers/DeviceRotation.h"
#include "platform/fx/Physics.h"

namespace glimora::crackers::testing {
namespace {

using engine::Quat;
using engine::Vec3;
using location::Gyroscope;

// Sensor attitudes (the sensor's right-handed frame: z up from a phone lying flat).
const float H = std::sqrt(0.5f);
const Quat FLAT = engine::identityQuat();
// A quarter turn about x: the half angle is 45 degrees, whose cosine and sine are both H.
const Quat UPRIGHT{H, H, 0.0f, 0.0f};  // top edge tilted up by 90 degrees
// The left factor is applied last, about the sensor's vertical z axis, so the phone stays upright
// while it turns.
const Quat UPRIGHT_TURNED_LEFT = Quat{H, 0.0f, 0.0f, H} * UPRIGHT;  // then a quarter turn left

// Compares whole vectors by the distance between them, so a flipped sign fails by about 2 for unit
// directions.
void expectDirection(const Vec3& got, const Vec3& want, const char* what) {
  EXPECT_NEAR(glm::distance(got, want), 0.0f, 1e-4f)
      << what << " is (" << got.x << ", " << got.y << ", " << got.z << ")";
}

struct LanternTest : ItemTest {
  // The gyroscope's state is static and tests change it, so each test sets it anew. This body runs
  // after the members below have been initialised.
  LanternTest() {
    Gyroscope::setSupported(true);
    Gyroscope::setAttitude(UPRIGHT);
  }
  SceneObject& camera = scene.createObject("ARCamera");
  // Uses the camera as its parent, so it must stay declared after it: members are initialised in
  // order of declaration.
  SceneObject& anchor = [this]() -> SceneObject& {
    auto& a = scene.createObject("AirAnchor", &camera.transform());
    a.transform().setLocalPosition({0.0f, -0.1f, 0.6f});
    return a;
  }();
};

TEST_F(LanternTest, DeviceRotationTurnsTheSensorAttitudeIntoTheCameraPoseInWorldAxes) {
  struct Case {
    const char* pose;
    Quat attitude;
    Vec3 forward, up;
  };
  // The expected vectors are in world axes with y up. Turning left from -x leads to -z while up
  // stays +y; lying flat, the view points along -y.
  const Case cases[] = {
      {"flat, screen up: the camera looks down", FLAT, {0, -1, 0}, {-1, 0, 0}},
      {"upright: level, top edge up", UPRIGHT, {-1, 0, 0}, {0, 1, 0}},
      {"upright, turned a quarter left", UPRIGHT_TURNED_LEFT, {0, 0, -1}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pose);
    Gyroscope::setAttitude(c.attitude);
    const Quat q = DeviceRotation::Get();
    expectDirection(q * engine::VEC_FORWARD, c.forward, "forward");
    expectDirection(q * engine::VEC_UP, c.up, "up");
  }
  EXPECT_TRUE(Gyroscope::enabled()) << "the first use switches the gyroscope on";
  EXPECT_DOUBLE_EQ(Gyroscope::updateInterval(), 0.0167);

  // The attitude is still the turned one from the last case, so an identity result can't come from
  // the sensor value.
  Gyroscope::setSupported(false);
  EXPECT_EQ(DeviceRotation::Get(), engine::identityQuat()) << "no gyroscope, no rotation";
}

TEST_F(LanternTest, AHeldLanternTurnsWithThePhoneAndFliesByItsTransformNotByPhysics) {
  auto& obj = hold(skyLanternTemplate(), &anchor);
  auto& lantern = *obj.getComponent<SkyLantern>();
  // Read before the first tick, because the lantern derives its limits from the height it starts
  // at: 2 below and 1000 above.
  const float height = obj.transform().position().y;
  scene.tick(1.0 / 60);
  EXPECT_TRUE(lantern.lanternRigidBody->isKinematic());
  EXPECT_FALSE(lantern.lanternRigidBody->useGravity());
  EXPECT_FALSE(lantern.constantForceComponent->enabled());
  EXPECT_TRUE(Gyroscope::enabled());
  EXPECT_EQ(lantern.direction, engine::VEC_UP);
  EXPECT_FLOAT_EQ(lantern.min, height - 2.0f);
  EXPECT_FLOAT_EQ(lantern.max, height + 1000.0f);

  // The lantern takes the inverse of the device rotation. Several attitudes in a row show that it
  // is updated each frame and not just at the start.
  for (Quat attitude : {UPRIGHT, UPRIGHT_TURNED_LEFT, FLAT}) {
    Gyroscope::setAttitude(attitude);
    scene.tick(1.0 / 60);
    EXPECT_LT(engine::angleBetween(obj.transform().rotation(), glm::inverse(DeviceRotation::Get())),
              0.01f);
  }
  // Taken after the turning, so the comparison covers the two seconds of rest alone.
  const Vec3 before = obj.transform().position();
  run(2.0, 1.0 / 60);
  EXPECT_NEAR(glm::distance(obj.transform().position(), before), 0.0f, 1e-5f)
      << "held, it stays on its anchor: no gravity, no force";
}

TEST_F(LanternTest, AReleasedLanternDriftsAlongItsOwnUpAndRightAxesWhateverTheFrameRate) {
  for (double fps : {20.0, 30.0, 60.0, 144.0}) {
    SCOPED_TRACE(::testing::Message() << fps << " fps");
    const double dt = 1.0 / fps;
    Gyroscope::setAttitude(UPRIGHT_TURNED_LEFT);
    auto& obj = hold(skyLanternTemplate(), &anchor);
    auto& lantern = *obj.getComponent<SkyLantern>();
    run(0.5, dt);
    // Position and rotation are both recorded just before the release, since the whole drift is
    // predicted from them.
    const Vec3 releasedAt = obj.transform().position();
    const Quat pose = obj.transform().rotation();
    lightUp(obj);
    EXPECT_TRUE(lantern.isSkyLanternReleased);
    EXPECT_EQ(obj.transform().parent(), nullptr);
    // Leaving the anchor must keep the world position: a local position carried over unchanged
    // would make the lantern jump.
    EXPECT_NEAR(glm::distance(obj.transform().position(), releasedAt), 0.0f, 1e-5f);
    ARFireworksManager::objectInstancePlaced = {};  // the manager forgets a lit lantern

    Gyroscope::setAttitude(FLAT);  // no longer followed
    // Moving the camera would drag the lantern along if it were still attached to the anchor
    // beneath it.
    camera.transform().setPosition({3.0f, 0.0f, 0.0f});
    run(6.0, dt);
    EXPECT_FLOAT_EQ(lantern.speed, 1.0f / 12.0f);
    EXPECT_LT(engine::angleBetween(obj.transform().rotation(), pose), 0.01f);
    // Six seconds at 1/12 per second give 0.5 along the lantern's own up axis, and at 1/8 per
    // second 0.75 along its right axis. The release pose then turns this offset into world axes.
    const Vec3 expected =
        releasedAt + pose * (Vec3(0, 1, 0) * (6.0f / 12.0f) + Vec3(1, 0, 0) * (6.0f / 8.0f));
    EXPECT_NEAR(glm::distance(obj.transform().position(), expected), 0.0f, 2e-3f);

    lantern.ReleaseSkyLantern();  // again: only detaches again
    EXPECT_EQ(obj.transform().parent(), nullptr);
    EXPECT_TRUE(reports.empty()) << "a lantern never reports an end";
    scene.destroy(obj);
    // The next frame rate reuses the same anchor, so the camera goes back to where it was.
    camera.transform().setPosition({0.0f, 0.0f, 0.0f});
    scene.tick(dt);
  }
}

TEST_F(LanternTest, TheStandAloneLanternLiftsTheSceneGravityAndRecordsItsSpeed) {
  auto& obj = scene.instantiate(standaloneLanternTemplate());
  auto& lantern = *obj.getComponent<Sky_Lantern>();
  auto& body = *lantern.lanternRigidBody->getComponent<fx::Rigidbody>();
  const double dt = 1.0 / 60;
  scene.tick(dt);
  // Gravity belongs to the whole scene, not to this body: a small upward value replaces it for
  // everything that falls by it.
  EXPECT_EQ(fx::Physics::gravity(), Vec3(0.0f, 0.04f, 0.0f));
  EXPECT_FLOAT_EQ(body.maxAngularVelocity(), 0.3f);
  run(3.0, dt);
  // Constant acceleration from rest gives speed = 0.04 x time, about 0.12 after three seconds. The
  // scene clock can serve as the time because the lantern was made before the first tick.
  EXPECT_NEAR(body.velocity().y, 0.04f * static_cast<float>(now()), 1e-4f) << "it floats up";
  EXPECT_LE(glm::length(body.angularVelocity()), 0.3f + 1e-5f);
  // Read during the frame's update, before that frame's physics step.
  EXPECT_NEAR(lantern.lanternFloatSpeed, 0.04f * static_cast<float>(now() - dt), 1e-4f);
}

}  // namespace
}  // namespace glimora::crackers::testing
