// Keyframed curves, gradients and particle values: evaluation, tangents and refusals.
#include <gtest/gtest.h>

#include "platform/fx/AnimationCurve.h"
#include "platform/fx/Gradient.h"
#include "platform/fx/MinMaxCurve.h"

namespace glimora::fx {
namespace {

// Curves, gradients and particle values are built from literal keys and evaluated at chosen times,
// with no scene or clock involved. A curve key is written as time, value, incoming tangent and
// outgoing tangent. Tangents can also be set afterwards by key index, which changes the path
// between keys but not the values at them. Outside its keys a curve keeps its end value.
TEST(Curves, PassThroughKeysHoldTheEndsAndFollowTangents) {
  AnimationCurve c{{0, 0, 0, 0}, {1, 1, 0, 0}, {3, -1, 0, 0}};
  struct Case {
    float t, v;
  };
  for (Case k : {Case{-5, 0}, Case{0, 0}, Case{0.5f, 0.5f}, Case{1, 1}, Case{2, 0}, Case{3, -1},
                 Case{9, -1}}) {
    EXPECT_NEAR(c.evaluate(k.t), k.v, 1e-6) << "t " << k.t;
  }
  // Flat tangents make an S between keys: slow at the ends, quick in the middle.
  EXPECT_LT(c.evaluate(0.1f), 0.1f);
  EXPECT_GT(c.evaluate(0.9f), 0.9f);
  // A linear curve is straight; an infinite tangent holds the left key.
  EXPECT_NEAR(AnimationCurve::linear(0, 2, 4, 10).evaluate(1), 4.0f, 1e-5);
  AnimationCurve step{{0, 1, 0, INFINITY}, {1, 5, 0, 0}};
  EXPECT_EQ(step.evaluate(0.99f), 1.0f);
  EXPECT_EQ(AnimationCurve().evaluate(3), 0.0f);
}

TEST(Curves, SmoothedTangentsBlendTheNeighbouringSlopesByWeight) {
  AnimationCurve c{{0, 0}, {1, 2}, {3, 3}};  // slopes 2 in, 0.5 out
  struct Case {
    float weight, tangent;
  };
  // The tangent is 1.25 + 0.75 · weight, the mean slope plus half the difference of the slopes. So
  // 0.025 gives 1.26875, and 7 is clamped to 1 and gives 2. Each call starts from the key values,
  // so one curve serves all cases.
  for (Case k : {Case{0, 1.25f}, Case{1, 2}, Case{-1, 0.5f}, Case{0.025f, 1.26875f}, Case{7, 2}}) {
    c.smoothTangents(1, k.weight);
    EXPECT_NEAR(c[1].inTangent, k.tangent, 1e-5) << "weight " << k.weight;
    EXPECT_EQ(c[1].inTangent, c[1].outTangent);
  }
  c.smoothTangents(0, 0);
  EXPECT_FLOAT_EQ(c[0].outTangent, 2.0f) << "an end key takes its only secant";
  c.setFlatTangents(1);
  EXPECT_EQ(c[1].inTangent, 0.0f);
}

TEST(Curves, TheDistanceCurveOfFarBangsFallsThroughItsKeys) {
  // Keys at min, a quarter of the way and max, flat ends, smoothed middle (min 20, max 250).
  AnimationCurve c{{20, 1}, {77.5f, 0.35f}, {250, 0}};
  c.setFlatTangents(0);
  c.setFlatTangents(2);
  c.smoothTangents(1, 0.025f);
  EXPECT_FLOAT_EQ(c.evaluate(20), 1.0f);
  EXPECT_FLOAT_EQ(c.evaluate(77.5f), 0.35f);
  EXPECT_FLOAT_EQ(c.evaluate(250), 0.0f);
  EXPECT_FLOAT_EQ(c.evaluate(5), 1.0f);
  float previous = 1.0f;
  // The tangent at 77.5 is about -0.0068. With cubic Hermite interpolation that is steep enough to
  // dip just under 0 near 220 and climb back to 0 at 250, so steady falling does not hold up to
  // the last key.
  for (float d = 20; d <= 200; d += 5) {
    EXPECT_LE(c.evaluate(d), previous + 1e-6f) << "at " << d;
    previous = c.evaluate(d);
  }
}

TEST(Curves, KeysAreKeptInOrderOnePerTimeAndBadOnesRefused) {
  AnimationCurve c;
  EXPECT_EQ(c.addKey(2, 20), 0);
  EXPECT_EQ(c.addKey(1, 10), 0);
  EXPECT_EQ(c.addKey(3, 30), 2);
  EXPECT_EQ(c.addKey(2, 99), -1) << "a second key at the same time is not added";
  EXPECT_EQ(c[1].value, 20);
  // Moving the key from time 1 to 5 sorts it behind 2 and 3, so its index becomes 2.
  EXPECT_EQ(c.moveKey(0, {5, 50}), 2);
  EXPECT_EQ(c.keys().back().value, 50);
  // Time 3 is taken, so the move is refused and the key stays. That is why one removal leaves two
  // keys.
  EXPECT_EQ(c.moveKey(0, {3, 1}), -1);
  c.removeKey(0);
  EXPECT_EQ(c.length(), 2);
  EXPECT_THROW(c.addKey(NAN, 1), std::invalid_argument);
  EXPECT_THROW(c[7], std::out_of_range);
  EXPECT_THROW((AnimationCurve{{1, 1}, {1, 2}}), std::invalid_argument);
}

TEST(Curves, GradientsBlendKeysAndParticleValuesPickTheirMode) {
  // Colour and alpha have separate key lists. Alpha reaches 0 at 0.5 while the colour is still
  // halfway.
  Gradient g({{Color(1, 0, 0, 1), 0}, {Color(0, 0, 1, 1), 1}}, {{1, 0}, {0, 0.5f}});
  Color mid = g.evaluate(0.5f);
  EXPECT_NEAR(mid.r, 0.5f, 1e-6);
  EXPECT_NEAR(mid.b, 0.5f, 1e-6);
  EXPECT_NEAR(mid.a, 0.0f, 1e-6);
  EXPECT_NEAR(g.evaluate(0.25f).a, 0.5f, 1e-6);
  EXPECT_EQ(g.evaluate(7).b, 1.0f);
  // Fixed mode takes the next key's colour without blending, so 0.4 already shows the key at 1.
  g.mode = GradientMode::Fixed;
  EXPECT_EQ(g.evaluate(0.4f).b, 1.0f);
  EXPECT_EQ(Gradient().evaluate(0.3f), COLOR_WHITE);
  EXPECT_THROW(Gradient({{COLOR_WHITE, 1.5f}}, {}), std::invalid_argument);

  MinMaxCurve constant = 3.0f, range(1.0f, 5.0f), curve(2.0f, AnimationCurve::linear(0, 0, 1, 1));
  EXPECT_EQ(constant.evaluate(0.7f, 0.9f), 3.0f);
  // The second argument picks within the range: 1 + 0.25 · (5 - 1) = 2.
  EXPECT_EQ(range.evaluate(0.0f, 0.25f), 2.0f);
  EXPECT_EQ(range.constant, 5.0f);
  EXPECT_NEAR(curve.evaluate(0.5f, 0.0f), 1.0f, 1e-6);
}

}  // namespace
}  // namespace glimora::fx
