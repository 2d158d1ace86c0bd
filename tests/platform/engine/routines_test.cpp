// Timed routines and scene timers: when they resume and fire, and that stopping sticks.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/Engine.h"

namespace glimora::engine {
namespace {

// Checks when routines resume and when timers and posted work fire, and that stopping or
// destroying ends what was pending. The routine and timer tests put one host component in a scene,
// start work on it and advance time by ticking with a fixed step. Bodies record the frame number
// or time at which they run, so assertions can name exact moments. A routine's first step runs
// inside startRoutine; everything later needs a tick.
class Host : public Component {};

struct Fixture {
  Scene scene;
  // Must stay below scene: members are initialised in declaration order, and this initialiser
  // creates its object in the scene.
  Host& host = scene.createObject("Host").addComponent<Host>();
};

TEST(Routines, FirstStepRunsAtOnceAndWaitResumesInFirstFrameAtOrAfterIt) {
  struct Case {
    int fps;
    double wait;
    std::int64_t expectedFrame;
  };
  // The expected frame is the first n with n / fps at or past the wait: 0.3 * 60 = 18, while 0.31
  // * 30 = 9.3 gives 10. A wait of zero still suspends, and resumes in frame 1.
  for (Case c : {Case{60, 0.3, 18}, Case{30, 0.3, 9}, Case{60, 0.25, 15}, Case{30, 0.31, 10},
                 Case{60, 0.0, 1}}) {
    Fixture f;
    const double dt = 1.0 / c.fps;
    std::int64_t resumedAt = -1;
    bool firstStep = false;
    auto routine = [&]() -> Routine {
      firstStep = true;
      co_await wait(c.wait);
      resumedAt = Time::frameCount();
    };
    f.host.startRoutine(routine());
    EXPECT_TRUE(firstStep) << "first step runs inside startRoutine";
    // The limit of two simulated seconds ends the loop if the routine never resumes; resumedAt
    // then stays -1 and the check fails.
    for (int i = 0; i < 2 * c.fps && resumedAt < 0; ++i)
      f.scene.tick(dt);
    EXPECT_EQ(resumedAt, c.expectedFrame) << c.fps << " fps, wait " << c.wait;
    EXPECT_GE(resumedAt * dt + 1e-9, c.wait);
  }
}

TEST(Routines, WaitStartedMidSceneCountsFromItsStart) {
  Fixture f;
  for (int i = 0; i < 7; ++i)
    f.scene.tick(1.0 / 30);  // t = 7/30
  double startedAt = Time::time(), resumedAt = -1;
  auto routine = [&]() -> Routine {
    co_await wait(0.3);
    resumedAt = Time::time();
  };
  f.host.startRoutine(routine());
  while (resumedAt < 0)
    f.scene.tick(1.0 / 30);
  // Started at 7/30 s, a wait of 0.3 s, or nine frames, ends at 16/30 s. Measured from the start
  // of the scene it would have ended after only two more frames.
  EXPECT_NEAR(resumedAt - startedAt, 0.3, 1e-9);
}

TEST(Routines, NextFrameWaitUntilAndNestedRoutines) {
  Fixture f;
  std::vector<std::string> log;
  bool flag = false;
  auto inner = [&]() -> Routine {
    log.push_back("inner:start@" + std::to_string(Time::frameCount()));
    co_await nextFrame();
    log.push_back("inner:end@" + std::to_string(Time::frameCount()));
  };
  auto outer = [&]() -> Routine {
    co_await nextFrame();
    log.push_back("next@" + std::to_string(Time::frameCount()));
    // The named local lives in the routine's frame, so the condition outlasts the suspension.
    auto raised = waitUntil([&] { return flag; });
    co_await raised;
    log.push_back("until@" + std::to_string(Time::frameCount()));
    // No frame is lost on either side: inner starts in frame 3, where the condition was met, and
    // the outer routine goes on in frame 4, where inner ends.
    co_await inner();
    log.push_back("after-inner@" + std::to_string(Time::frameCount()));
  };
  f.host.startRoutine(outer());
  f.scene.tick(0.1);  // frame 1
  f.scene.tick(0.1);  // frame 2: condition still false
  flag = true;
  f.scene.tick(0.1);  // frame 3
  f.scene.tick(0.1);  // frame 4
  EXPECT_EQ(log, (std::vector<std::string>{"next@1", "until@3", "inner:start@3", "inner:end@4",
                                           "after-inner@4"}));
}

// Awaiting a waitUntil temporary is refused at compile time; a named one is accepted.
template <class T>
concept AwaitableAsTemporary = requires(T&& t) {
  // For T = WaitUntil the cast yields an rvalue and for WaitUntil& an lvalue, so one expression
  // tests both ways of awaiting.
  static_cast<T&&>(t).operator co_await();
};
static_assert(!AwaitableAsTemporary<WaitUntil>);
static_assert(AwaitableAsTemporary<WaitUntil&>);

TEST(Routines, NestedRoutineAwaitedAsATemporaryKeepsItsFrameUntilBothEnd) {
  Fixture f;
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> weak = alive;
  std::vector<std::string> log;
  auto inner = [](std::string name, std::shared_ptr<int> keep,
                  std::vector<std::string>& log) -> Routine {
    co_await nextFrame();
    co_await nextFrame();
    log.push_back(name + ":" + std::to_string(*keep));
  };
  // The outer lambda is a temporary that is gone before the routine first resumes, so it captures
  // nothing. What it needs comes in as parameters, which live in the coroutine's frame.
  f.host.startRoutine(
      "outer", [](auto inner, std::shared_ptr<int> keep, std::vector<std::string>& log) -> Routine {
        co_await inner("inner", keep, log);
        // The outer routine gives up its own share here, so at the final check a surviving nested
        // frame is what could still keep the pointer alive.
        keep.reset();
        log.push_back("outer");
        co_await wait(1.0);
        log.push_back("late");
      }(inner, std::move(alive), log));
  // The inner routine ends in frame 2, at 0.2 s, and the outer one then waits until about 1.2 s.
  // Three ticks therefore stop it mid-wait, well before "late".
  for (int i = 0; i < 3; ++i)
    f.scene.tick(0.1);
  EXPECT_EQ(log, (std::vector<std::string>{"inner:0", "outer"}));
  f.host.stopRoutine("outer");
  EXPECT_TRUE(weak.expired()) << "stopping the outer routine frees the nested frame too";
}

TEST(Routines, StoppedByNameOrHandleNeverResumes) {
  Fixture f;
  int resumedA = 0, resumedB = 0, resumedC = 0;
  auto body = [](int& counter) -> Routine {
    co_await wait(0.1);
    ++counter;
  };
  f.host.startRoutine("fuse", body(resumedA));
  RoutineHandle b = f.host.startRoutine(body(resumedB));
  f.host.startRoutine("other", body(resumedC));
  f.scene.tick(0.05);
  // At 0.05 s all three routines are halfway through their waits. The third is left alone, and its
  // count of 1 shows that the wait did run out.
  f.host.stopRoutine("fuse");
  f.host.stopRoutine(b);
  EXPECT_FALSE(f.host.isRoutineRunning(b));
  for (int i = 0; i < 10; ++i)
    f.scene.tick(0.05);
  EXPECT_EQ(resumedA, 0);
  EXPECT_EQ(resumedB, 0);
  EXPECT_EQ(resumedC, 1);
}

TEST(Routines, RoutineMayStopItselfAndItsLocalsAreDestroyed) {
  Fixture f;
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> weak = alive;
  bool after = false;
  f.host.startRoutine("self", [](Host& h, std::shared_ptr<int> keep, bool& after) -> Routine {
    co_await nextFrame();
    // The routine is running while it stops itself, so its frame has to last until the next
    // co_await. It is not resumed from there, and the frame with its share of keep is freed.
    h.stopRoutine("self");
    co_await nextFrame();
    after = true;
    (void)keep;
  }(f.host, std::move(alive), after));
  for (int i = 0; i < 3; ++i)
    f.scene.tick(0.1);
  EXPECT_FALSE(after);
  EXPECT_TRUE(weak.expired()) << "the stopped routine's frame was destroyed";
}

TEST(Routines, StopWithTheirObjectDestroyedOrDeactivated) {
  for (bool destroy : {true, false}) {
    Fixture f;
    int resumed = 0;
    auto forever = [&]() -> Routine {
      for (;;) {
        co_await nextFrame();
        ++resumed;
      }
    };
    f.host.startRoutine(forever());
    f.scene.tick(0.1);
    EXPECT_EQ(resumed, 1);
    if (destroy) {
      f.scene.destroy(f.host.object());
    } else {
      f.host.object().setActive(false);
    }
    f.scene.tick(0.1);
    // The count is taken after this tick because a destroyed object lives to the end of it, and
    // its routine may resume once more.
    int atStop = resumed;
    if (!destroy) f.host.object().setActive(true);  // coming back does not restart them
    for (int i = 0; i < 3; ++i)
      f.scene.tick(0.1);
    EXPECT_LE(resumed, atStop + 1) << (destroy ? "destroyed" : "deactivated");
    EXPECT_EQ(f.scene.routineCount(), 0u);
  }
}

TEST(Routines, NotStartedOnAnInactiveObject) {
  Fixture f;
  f.host.object().setActive(false);
  bool ran = false;
  auto body = [&]() -> Routine {
    ran = true;
    co_return;
  };
  // Calling body() only creates the routine. Its first step belongs to startRoutine, which refuses
  // here and returns an empty handle, so ran stays false.
  auto h = f.host.startRoutine(body());
  EXPECT_FALSE(h);
  EXPECT_FALSE(ran);
}

TEST(Timers, InvokeFiresOnceAfterDelayAndCancelledNeverFires) {
  Fixture f;
  int fired = 0, cancelled = 0;
  double firedAt = -1;
  f.host.invoke("hideObject", 0.5, [&] {
    ++fired;
    firedAt = Time::time();
  });
  f.host.invoke("other", 0.5, [&] { ++cancelled; });
  EXPECT_TRUE(f.host.isInvoking("other"));
  f.host.cancelInvoke("other");
  EXPECT_FALSE(f.host.isInvoking("other"));
  EXPECT_TRUE(f.host.isInvoking("hideObject"));
  // 60 ticks cover one second, twice the delay, so a second firing would be caught.
  for (int i = 0; i < 60; ++i)
    f.scene.tick(1.0 / 60);
  EXPECT_EQ(fired, 1);
  EXPECT_NEAR(firedAt, 0.5, 1e-9);
  EXPECT_EQ(cancelled, 0);
  EXPECT_FALSE(f.host.isInvoking());
}

TEST(Timers, RepeatingFiresEveryRateWithoutDriftAndReschedulingReplaces) {
  Fixture f;
  std::vector<double> times;
  f.host.invokeRepeating("CheckScene", 5.0, 1.0, [&] { times.push_back(Time::time()); });
  // 240 ticks end at 8 s, exactly when the fourth firing is due. Rounding in the summed steps must
  // not push it past the last tick.
  for (int i = 0; i < 8 * 30; ++i)
    f.scene.tick(1.0 / 30);
  ASSERT_EQ(times.size(), 4u);  // 5, 6, 7, 8
  for (std::size_t i = 0; i < times.size(); ++i)
    EXPECT_NEAR(times[i], 5.0 + i, 1e-6);

  int replaced = 0;
  f.host.invoke("CheckScene", 0.1, [&] { ++replaced; });  // the same name replaces it
  // These two seconds would have brought repeats at 9 and 10 s, yet times stays at four entries
  // because the new timer took over the name.
  for (int i = 0; i < 60; ++i)
    f.scene.tick(1.0 / 30);
  EXPECT_EQ(times.size(), 4u);
  EXPECT_EQ(replaced, 1);
}

TEST(Timers, StopWhenTheirComponentIsDestroyedButNotWhenDisabled) {
  Fixture f;
  int fired = 0;
  f.host.invokeRepeating("tick", 0.1, 0.1, [&] { ++fired; });
  // Disabling leaves timers running: three ticks of 0.1 s at a rate of 0.1 s still give three
  // firings.
  f.host.setEnabled(false);
  for (int i = 0; i < 3; ++i)
    f.scene.tick(0.1);
  EXPECT_EQ(fired, 3);
  f.scene.destroy(f.host.object());
  f.scene.tick(0.1);
  // Taken after the tick that carries out the destruction, as the timer may fire once more within
  // it.
  int atDestroy = fired;
  f.scene.tick(0.1);
  EXPECT_EQ(fired, atDestroy);
}

TEST(MainThreadQueue, PostedWorkRunsInALaterFrameInOrder) {
  Scene scene;
  MainThread::clear();
  std::vector<int> order;
  MainThread::post([&] {
    order.push_back(1);
    // Work posted while the queue is being run does not join the current batch, so a task that
    // keeps posting itself cannot hold up a frame for ever.
    MainThread::post([&] { order.push_back(3); });  // waits for the following frame
  });
  MainThread::post([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  scene.tick(0.1);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  scene.tick(0.1);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace glimora::engine
