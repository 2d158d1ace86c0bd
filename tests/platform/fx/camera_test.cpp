// The scene camera: which one is main, and how world points and screen points map.
#include <gtest/gtest.h>

#include "FxFixtures.h"
#include "platform/engine/Device.h"
#include "platform/fx/Camera.h"

namespace glimora::fx::testing {
namespace {

using engine::Vec2;
using engine::Vec3;

struct CameraTest : FxTest {
  Camera& camera(const char* name, const char* tag = "") {
    auto& obj = scene.createObject(name);
    obj.setTag(tag);
    return obj.addComponent<Camera>();
  }
};

TEST_F(CameraTest, TheTaggedCameraIsMainElseTheFirstEnabledOne) {
  EXPECT_EQ(Camera::mainOf(scene), nullptr);
  auto& first = camera("First");
  auto& tagged = camera("Tagged", "MainCamera");
  EXPECT_EQ(Camera::mainOf(scene), &tagged);
  tagged.setEnabled(false);
  EXPECT_EQ(Camera::mainOf(scene), &first);
}

TEST_F(CameraTest, WorldPointsAndScreenRaysAgreeAndBehindIsNotOnScreen) {
  engine::Screen::setSize(1080, 1920);
  auto& cam = camera("Cam");
  cam.transform().setPosition({0, 1.4f, 0});
  cam.transform().setRotation(engine::euler(30, 0, 0));  // pitched down

  // Straight ahead lands in the middle of the screen.
  auto centre =
      cam.worldToScreenPoint(cam.transform().position() + cam.transform().forward() * 3.0f);
  ASSERT_TRUE(centre);
  EXPECT_NEAR(centre->x, 540, 0.01);
  EXPECT_NEAR(centre->y, 960, 0.01);
  EXPECT_NEAR(centre->z, 3.0, 1e-4);

  // A point on the floor to the right and ahead maps to a screen point whose ray comes back to it.
  Vec3 floor(0.4f, 0.0f, 1.5f);
  auto screen = cam.worldToScreenPoint(floor);
  ASSERT_TRUE(screen);
  EXPECT_GT(screen->x, 540);
  EXPECT_LT(screen->y, 960);  // below the middle: the floor is below the view axis here
  Ray ray = cam.screenPointToRay(Vec2(screen->x, screen->y));
  float t = -ray.origin.y / ray.direction.y;
  Vec3 hit = ray.origin + ray.direction * t;
  EXPECT_NEAR(hit.x, floor.x, 1e-3);
  EXPECT_NEAR(hit.z, floor.z, 1e-3);

  EXPECT_FALSE(cam.worldToScreenPoint({0, 1.4f, -2.0f}));
}

}  // namespace
}  // namespace glimora::fx::testing
