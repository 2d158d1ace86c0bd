// Looping and one-shot countdowns: firing, overshoot carry and the one-refill-per-call rule.
#include <gtest/gtest.h>

#include <vector>

#include "util/Countdown.h"

namespace glimora {
namespace {

// Feeds fixed time steps into a Countdown and compares what Progress returns, and where given
// TimeLeft, with a table. The steps and expected results of a row are matched by index, so the
// lists must be equally long; an empty left skips that check. The other tests cover the
// constructors, refills and resets, duration functions and the property variants.
struct Sequence {
  const char* name;
  bool loop;
  float duration;
  std::vector<float> steps;
  std::vector<bool> fired;
  std::vector<float> left = {};  // time left after each call, where the row checks it
};

TEST(CountdownTest, FiringSequences) {
  // A loop refills at the start of the call after it fired, not when it fires. With 1 s and steps
  // of 0.375, the third call leaves -0.125 and fires; the fourth gives -0.125 + 1 - 0.375 = 0.5.
  // Landing exactly on 0 fires too.
  const Sequence cases[] = {
      {"one-shot 2 s in 0.5 s steps",
       false,
       2.0f,
       {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
       {false, false, false, true, false, false}},
      {"loop 1 s in 0.375 s steps carries the overshoot",
       true,
       1.0f,
       {0.375f, 0.375f, 0.375f, 0.375f, 0.375f, 0.375f, 0.375f, 0.375f},
       {false, false, true, false, false, true, false, true},
       {0.625f, 0.25f, -0.125f, 0.5f, 0.125f, -0.25f, 0.375f, 0.0f}},
      {"loop 1 s overshot by 2.5 s catches up one period per call",
       true,
       1.0f,
       {2.5f, 0.1f, 0.1f},
       {true, true, false},
       {-1.5f, -0.6f, 0.3f}},
      {"loop of zero length never fires", true, 0.0f, {0.1f, 0.1f, 1.0f}, {false, false, false}},
  };
  for (const auto& c : cases) {
    Countdown cd(c.loop, c.duration);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(cd.Progress(c.steps[i]), c.fired[i]) << c.name << ", call " << i + 1;
      if (!c.left.empty()) {
        EXPECT_FLOAT_EQ(cd.TimeLeft, c.left[i]) << c.name << ", call " << i + 1;
      }
    }
  }
}

TEST(CountdownTest, ConstructorsAndDerivedValues) {
  Countdown loopOnly(false);
  EXPECT_EQ(loopOnly.TimeLeft, 0.0f);
  EXPECT_FALSE(loopOnly.Progress(0.1f)) << "created with loop only it starts at zero";
  // With a duration of zero the share is defined as 0 left and 1 elapsed, not the result of a
  // division by zero.
  EXPECT_EQ(loopOnly.PercentLeft(), 0.0f);
  EXPECT_EQ(loopOnly.PercentElapsed(), 1.0f);

  int calls = 0;
  Countdown fromFn(true, [&] { return static_cast<float>(++calls); });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(fromFn.Duration, 1.0f);
  Countdown withStart(
      true, [&] { return 9.0f; }, 3.0f);
  EXPECT_EQ(withStart.TimeLeft, 3.0f);
  withStart.Reset();
  EXPECT_EQ(withStart.TimeLeft, 9.0f) << "a reset asks the duration function afresh";

  Countdown cd(false, 4.0f);
  cd.Progress(1.0f);
  EXPECT_FLOAT_EQ(cd.TimePassed(), 1.0f);
  EXPECT_FLOAT_EQ(cd.PercentLeft(), 0.75f);
  EXPECT_TRUE(cd.IsRunning());
  cd.Progress(5.0f);
  EXPECT_TRUE(cd.ReachedZero());
  EXPECT_EQ(cd.PercentLeft(), 0.0f) << "clamped";
  // Refill adds to what is left, so the overshoot of 3 - 5 = -2 counts; Reset discards it.
  cd.Refill(2.0f);
  EXPECT_FLOAT_EQ(cd.TimeLeft, 0.0f);  // -2 + 2
  EXPECT_EQ(cd.Duration, 2.0f);
  cd.Reset(5.0f);
  EXPECT_EQ(cd.TimeLeft, 5.0f);
  EXPECT_EQ(cd.Duration, 5.0f);
}

TEST(CountdownTest, LoopWhoseFunctionReturnsZeroNeverFiresOnceAtZero) {
  float period = 0.5f;
  Countdown cd(true, [&] { return period; });
  EXPECT_TRUE(cd.Progress(0.5f));
  // The function is asked again at the refill, so the loop stops firing although it stands at
  // zero.
  period = 0.0f;
  for (int i = 0; i < 5; ++i)
    EXPECT_FALSE(cd.Progress(0.1f));
}

TEST(CountdownTest, PropertyVariantsResetToTheirSettingOnce) {
  CountdownPropertyLoop loop;
  EXPECT_TRUE(loop.Loop);
  EXPECT_EQ(loop.TimeLeft, 0.0f);
  loop.time = 10.0f;
  loop.OnAfterDeserialize();
  EXPECT_TRUE(loop.initialized);
  EXPECT_EQ(loop.TimeLeft, 10.0f);
  loop.Progress(4.0f);
  // A second copy of the setting would put 10 back and lose the 4 s already elapsed.
  loop.OnAfterDeserialize();  // only the first time
  EXPECT_EQ(loop.TimeLeft, 6.0f);
  CountdownPropertyOnce once;
  EXPECT_FALSE(once.Loop);
}

}  // namespace
}  // namespace glimora
