// The decorative screen components: spinner, delayed hide, bobbing.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/ui_test_support.h"
#include "shell/HideOnDelay.h"
#include "shell/LoadingCircle.h"
#include "shell/UpDownAnimation.h"

namespace glimora {
namespace {

// Fixture shared by tests that attach one component to a scene object, advance frames of 1/60 s
// with tick, and compare the outcome with a value worked out by hand.
class DecorationsTest : public ui::testing::UiTest {};

TEST_F(DecorationsTest, TheSpinnerTurnsClockwiseAt200DegreesASecond) {
  auto& spinner = box(*makeCanvas().rectTransform(), "Spinner", {0, 0}, {100, 100});
  auto& circle = spinner.object().addComponent<LoadingCircle>();
  EXPECT_EQ(circle.rotateSpeed, -200.0f);
  tick(30);  // the first frame finds the rectangle and turns it
  EXPECT_EQ(circle.rectComponent.get(), &spinner);
  // 30 frames make 0.5 s, so the turn is -200 * 0.5 = -100 degrees, which reads back as 260.
  EXPECT_NEAR(spinner.localRotationZ(), 360.0f - 100.0f, 1e-2);
  // Clockwise on screen: the right edge's midpoint moves down.
  auto c = spinner.worldCorners();
  EXPECT_LT((c[2].y + c[3].y) / 2, 960.0f);
}

TEST_F(DecorationsTest, HideOnDelaySwitchesItsObjectOffAfterEachEnable) {
  auto& notice = box(*makeCanvas().rectTransform(), "Notice", {0, 0}, {100, 100});
  // The object is off while the component is added, so the 0.5 s delay is already set at the first
  // enable. Frame 29 (0.483 s) is too early; frame 30 hides it.
  notice.object().setActive(false);
  auto& hide = notice.object().addComponent<HideOnDelay>();
  hide.delayToHide = 0.5f;
  notice.object().setActive(true);
  tick(29);
  EXPECT_TRUE(notice.object().activeSelf());
  tick(1);
  EXPECT_FALSE(notice.object().activeSelf());
  notice.object().setActive(true);
  tick(29);
  EXPECT_TRUE(notice.object().activeSelf()) << "the delay starts again at each enable";
  tick(1);
  EXPECT_FALSE(notice.object().activeSelf());
}

TEST_F(DecorationsTest, UpDownAnimationBobsAboutItsStartingHeight) {
  auto& star = scene.createObject("Star");
  star.transform().setPosition({1, 2, 3});
  auto& bob = star.addComponent<UpDownAnimation>();
  bob.floatStrength = 0.25f;
  bob.MoveSpeed = 2.0f;
  tick(45);
  EXPECT_EQ(bob.originalY, 2.0f);
  const float t = 45 / 60.0f;
  EXPECT_NEAR(star.transform().position().y, 2.0f + 0.25f * std::sin(t * 2.0f), 1e-5);
  EXPECT_EQ(star.transform().position().x, 1.0f);
  EXPECT_EQ(star.transform().position().z, 3.0f);

  // On an interface element the move shows in its layout.
  auto& badge = box(*makeCanvas().rectTransform(), "Badge", {0, 0}, {50, 50});
  badge.object().addComponent<UpDownAnimation>().floatStrength = 10.0f;
  tick(30);
  // The sine follows the scene's running time, not the component's age: 45 earlier frames plus
  // these 30 give 1.25 s. At the default speed of 0.5 that is 10 * sin(0.625), about 5.85 above
  // the centre.
  const float now = 75 / 60.0f;
  EXPECT_NEAR(badge.worldCenter().y, 960.0f + 10.0f * std::sin(now * 0.5f), 1e-3);
}

}  // namespace
}  // namespace glimora
