// The tween engine: timing to the frame, easing, completion, cancelling, delays, and tweens of
// destroyed targets.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/Tween.h"
#include "ui_test_support.h"

namespace glimora::ui::testing {
namespace {

// Checks the easing curves as plain functions, then runs tweens on a card frame by frame. The loop
// takes every value from 0 up to InOutBounce, so a curve placed after that one in the enum would
// not be covered. The tween tests start a tween, tick a set number of frames at 60 a second, and
// compare the card's state and a completion counter. A tween of 0.5 s therefore takes 30 ticks.
TEST(Easing, EveryCurveStartsAtZeroAndEndsAtOne) {
  for (int k = 0; k <= static_cast<int>(Ease::InOutBounce); ++k) {
    auto e = static_cast<Ease>(k);
    EXPECT_FLOAT_EQ(ease(e, 0.0f), 0.0f) << toString(e);
    EXPECT_NEAR(ease(e, 1.0f), 1.0f, 1e-6) << toString(e);
    EXPECT_FLOAT_EQ(ease(e, -1.0f), 0.0f) << toString(e) << " clamps below";
    EXPECT_FLOAT_EQ(ease(e, 2.0f), 1.0f) << toString(e) << " clamps above";
  }
  struct Point {
    Ease e;
    float t, value;
  };
  // Hand-calculated points: InOutExpo at 0.25 is 2^-5 / 2 = 0.015625, and OutBounce touches 1 at
  // the end of its first arc, 1 / 2.75.
  const Point points[] = {
      {Ease::Linear, 0.25f, 0.25f},          {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},          {Ease::InOutQuad, 0.25f, 0.125f},
      {Ease::InOutExpo, 0.5f, 0.5f},         {Ease::InOutExpo, 0.25f, 0.015625f},
      {Ease::OutCubic, 0.5f, 0.875f},        {Ease::InOutSine, 0.5f, 0.5f},
      {Ease::OutBounce, 1.0f / 2.75f, 1.0f},
  };
  for (const auto& p : points)
    EXPECT_NEAR(ease(p.e, p.t), p.value, 1e-5) << toString(p.e) << " at " << p.t;
  EXPECT_GT(ease(Ease::OutBack, 0.7f), 1.0f) << "overshoots";
}

class TweenTest : public UiTest {
 protected:
  void SetUp() override {
    canvas = makeCanvas().rectTransform();
    card = &box(*canvas, "Card", {0, 0}, {100, 100});
    image = card->object().getComponent<Image>();
  }
  RectTransform* canvas = nullptr;
  RectTransform* card = nullptr;
  Image* image = nullptr;
};

TEST_F(TweenTest, ALinearMoveArrivesInTheFrameItsDurationEnds) {
  int done = 0;
  Tween::move(*card, {0, -960}, 0.2).setEase(Ease::Linear).setOnComplete([&] { ++done; });
  // 0.2 s is 12 frames, split 6 + 5 + 1 so that the callback is pinned to the last one.
  tick(6);
  EXPECT_NEAR(card->anchoredPosition().y, -960 * 0.5f, 1e-2) << "halfway at 0.1 s";
  tick(5);
  EXPECT_EQ(done, 0);
  tick(1);
  EXPECT_EQ(done, 1);
  // An exact comparison: the last frame has to land on the target itself, without a rounding
  // remainder.
  EXPECT_EQ(card->anchoredPosition(), Vec2(0, -960));
  tick(3);
  EXPECT_EQ(done, 1) << "once";
  EXPECT_EQ(Tween::activeCount(scene), 0u);
}

TEST_F(TweenTest, ScaleRotateAndFade) {
  Tween::scale(*card, {2, 2, 1}, 0.5);
  Tween::rotateBy(*card, 720, 0.5);
  Tween::alpha(*image, 0.0f, 0.5);
  tick(15);
  EXPECT_NEAR(card->localScale().x, 1.5f, 1e-4);
  EXPECT_NEAR(image->alpha(), 0.5f, 1e-4);
  tick(15);
  EXPECT_NEAR(card->localScale().x, 2.0f, 1e-5);
  EXPECT_NEAR(image->alpha(), 0.0f, 1e-6);
  // Two whole turns may read as 0 or just under 360, so the cosine is compared instead of the
  // angle.
  EXPECT_NEAR(std::cos(glm::radians(card->localRotationZ())), 1.0f, 1e-5) << "two whole turns";

  Tween::rotateZ(*card, 350.0f, 0.5);  // from 0 the short way: -10 degrees
  tick(15);
  // Halfway along the short way is -5 degrees, which is read back as 355.
  EXPECT_NEAR(card->localRotationZ(), 355.0f, 1e-2);
}

TEST_F(TweenTest, AFadeAtARateTakesItsDistanceOverTheRate) {
  image->setAlpha(0.0f);
  // From 0 to 0.8 at 1 per second takes 0.8 s, that is 48 frames, checked in two halves.
  auto h = Tween::alphaAtRate(*image, 0.8f, 1.0f);
  EXPECT_NEAR(h.duration(), 0.8, 1e-6);
  tick(24);
  EXPECT_NEAR(image->alpha(), 0.4f, 1e-4);
  tick(24);
  EXPECT_NEAR(image->alpha(), 0.8f, 1e-6);
  EXPECT_FALSE(h.active());
  // Dividing by a zero rate gives no usable duration, so the handle that comes back is not active.
  EXPECT_FALSE(Tween::alphaAtRate(*image, 0.0f, 0.0f).active()) << "a rate of zero is refused";
}

TEST_F(TweenTest, CancelledAndDestroyedTweensStopWithoutCallbacks) {
  int done = 0;
  auto h = Tween::move(*card, {300, 0}, 0.5).setOnComplete([&] { ++done; });
  tick(3);
  h.cancel();
  float x = card->anchoredPosition().x;
  // 40 frames is longer than the full 0.5 s, so a tween still running would have finished and
  // called back.
  tick(40);
  EXPECT_EQ(card->anchoredPosition().x, x);
  EXPECT_EQ(done, 0);

  auto& other = box(*canvas, "Other", {0, 0}, {10, 10});
  Tween::move(other, {300, 0}, 0.5).setOnComplete([&] { ++done; });
  // The two tweens drive different components of one object; destroying the object has to end
  // both.
  Tween::alpha(*other.object().getComponent<Image>(), 0.0f, 0.5).setOnComplete([&] { ++done; });
  EXPECT_TRUE(Tween::isTweening(other.object()));
  tick(3);
  scene.destroy(other.object());
  tick(40);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(Tween::activeCount(scene), 0u);

  Tween::move(*card, {0, 300}, 0.5).setOnComplete([&] { ++done; });
  Tween::scale(*card, {3, 3, 1}, 0.5);
  Tween::cancelAll(card->object());
  EXPECT_FALSE(Tween::isTweening(card->object()));
  tick(40);
  EXPECT_EQ(done, 0);
}

TEST_F(TweenTest, ADelayedTweenTakesItsStartWhenTheDelayEnds) {
  int done = 0;
  Tween::move(*card, {100, 0}, 0.1).setDelay(0.5).setOnComplete([&] { ++done; });
  tick(10);
  // Shows when the start is taken. Read at creation it would be 0, and the card would be at 50
  // halfway; read after the 30 frames of delay it is 50, which gives 75.
  card->setAnchoredPosition({50, 0});  // moved by something else during the delay
  tick(20);
  EXPECT_EQ(card->anchoredPosition().x, 50.0f) << "still waiting";
  tick(3);
  EXPECT_NEAR(card->anchoredPosition().x, 75.0f, 1e-3) << "from 50, halfway";
  tick(3);
  EXPECT_EQ(done, 1);

  // A completion may start the next tween; it begins from where the first one ended.
  Tween::move(*card, {0, 0}, 0.1).setOnComplete([&] {
    Tween::move(*card, {0, 200}, 0.1).setOnComplete([&] { ++done; });
  });
  // The second tween is created in the frame that ends the first but does not move the card in
  // that frame, so the position is exactly the first target.
  tick(6);
  EXPECT_EQ(card->anchoredPosition(), Vec2(0, 0));
  tick(6);
  EXPECT_EQ(card->anchoredPosition(), Vec2(0, 200));
  EXPECT_EQ(done, 2);
}

}  // namespace
}  // namespace glimora::ui::testing
