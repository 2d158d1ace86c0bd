// Process-wide services: preferences, settings, random, device clock, statics, math.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/engine/Engine.h"

namespace glimora::engine {
namespace {

// These tests exercise the engine's process-wide services through their static calls, then the
// rotation maths and the scene's transform hierarchy. Preferences and settings read from the
// folder given to setDataDir, so their tests create an empty one here, point the service at it,
// and then call Prefs::close or Settings::reload before reading anything. The process id in the
// folder name keeps parallel test processes apart. Service state outlives a test: the settings
// tests end by removing their file and reloading, and the clock test ends by returning to the
// system clock.
std::filesystem::path freshDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("glimora-test-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

TEST(PrefsTest, TypedValuesWithDefaults) {
  setDataDir(freshDir("prefs"));
  Prefs::close();
  EXPECT_EQ(Prefs::getInt("coins", 7), 7);
  Prefs::setInt("coins", 250);
  Prefs::setFloat("volume", 0.5f);
  Prefs::setString("user_geohash", "ttnf");
  EXPECT_EQ(Prefs::getInt("coins"), 250);
  EXPECT_FLOAT_EQ(Prefs::getFloat("volume"), 0.5f);
  EXPECT_EQ(Prefs::getString("user_geohash"), "ttnf");
  EXPECT_EQ(Prefs::getString("coins", "none"), "none") << "another type reads as the default";
  Prefs::setString("coins", "many");  // writing another type replaces it
  EXPECT_EQ(Prefs::getInt("coins", -1), -1);
  Prefs::deleteKey("coins");
  EXPECT_FALSE(Prefs::hasKey("coins"));
  // The dump holds the two surviving keys, since "coins" was deleted above. 0.5 is exact in
  // binary, so the float written earlier equals the double in the expected JSON; a value such as
  // 0.1 could differ after the conversion.
  EXPECT_EQ(Prefs::dump(), (nlohmann::json{{"user_geohash", "ttnf"}, {"volume", 0.5}}));
}

TEST(PrefsTest, AValueWrittenIsThereAfterTheProcessDiesAndRestarts) {
  auto dir = freshDir("prefs-restart");
  setDataDir(dir);
  // Closing before the fork means neither process carries an open store across it. The parent next
  // touches Prefs after the child is dead, so the values it reads cannot come from its own memory.
  Prefs::close();
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child makes no assertions, because its copy of the test state is lost with it. SIGKILL
  // cannot be caught, so no destructors or exit handlers run and the child never reaches the
  // checks below.
  if (child == 0) {
    Prefs::setInt("sign_in_done", 1);
    Prefs::setString("pp_ravan_lat", "28.6");
    ::raise(SIGKILL);  // no orderly shutdown: only what was durable survives
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Waiting first guarantees the child's writes are over before the parent reads. This check then
  // proves it died from a signal and did not exit normally, which could have flushed data.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Prefs::getInt("sign_in_done"), 1);
  EXPECT_EQ(Prefs::getString("pp_ravan_lat"), "28.6");
}

TEST(SettingsTest, LayersAndBadFiles) {
  auto dir = freshDir("settings");
  setDataDir(dir);
  Settings::reload();
  EXPECT_EQ(Settings::getInt("headless_fps"), 60) << "shipped default";
  { std::ofstream(dir / "settings.json") << R"({"headless_fps": 30, "name": "x"})"; }
  Settings::reload();
  EXPECT_EQ(Settings::getInt("headless_fps"), 30) << "the data folder's file wins";
  { std::ofstream(dir / "mine.json") << R"({"headless_fps": 25})"; }
  Settings::setOverrideFile(dir / "mine.json");
  Settings::reload();
  EXPECT_EQ(Settings::getInt("headless_fps"), 25) << "the command line's file wins";
  EXPECT_EQ(Settings::getString("name"), "x") << "the other files still count";
  // Naming an absent file is accepted here; the failure comes from the reload. The override is
  // then cleared so that the next reload succeeds.
  Settings::setOverrideFile(dir / "absent.json");
  EXPECT_THROW(Settings::reload(), std::runtime_error) << "a named file must exist";
  Settings::setOverrideFile(std::nullopt);
  Settings::reload();
  ::setenv("GLIMORA_HEADLESS_FPS", "24", 1);
  // No reload follows the setenv, so the environment is consulted at the time of the read. The
  // file still says 30 at this point.
  EXPECT_EQ(Settings::getInt("headless_fps"), 24) << "the environment wins over files";
  Settings::set("headless_fps", 12);
  EXPECT_EQ(Settings::getInt("headless_fps"), 12) << "run-time values win over everything";
  ::unsetenv("GLIMORA_HEADLESS_FPS");
  // A key that exists with the wrong type throws, while a key that is absent yields the caller's
  // fallback.
  EXPECT_THROW(Settings::getInt("name"), std::runtime_error);
  EXPECT_EQ(Settings::getString("missing", "fallback"), "fallback");
  { std::ofstream(dir / "settings.json") << "{not json"; }
  try {
    Settings::reload();
    FAIL() << "a malformed settings file must be refused";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("settings.json is not valid JSON"), std::string::npos);
  }
  std::filesystem::remove(dir / "settings.json");
  Settings::reload();
}

// A settings file is bounded before it is parsed, and numbers are read only when they fit.
TEST(SettingsTest, HostileFilesAndValuesAreRefusedWithAMessage) {
  auto dir = freshDir("settings-hostile");
  setDataDir(dir);
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  // Each text breaks one limit: 100000 nested brackets against 64 levels, 2 << 20 = 2097152
  // characters against 1048576 bytes, 1e400 against the largest double of about 1.8e308, and an
  // array where an object is needed.
  const Case files[] = {
      {"deep", "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
       "is nested deeper than 64 levels"},
      {"large", "{\"a\": \"" + std::string(2 << 20, 'x') + "\"}", "is larger than 1048576 bytes"},
      {"huge number", R"({"a": 1e400})", "holds a number too large"},
      {"not an object", "[1]", "must hold a JSON object"},
  };
  for (const auto& c : files) {
    { std::ofstream(dir / "settings.json") << c.text; }
    try {
      Settings::reload();
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
  {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before reload opens it.
    std::ofstream(dir / "settings.json")
        << R"({"big": 1e300, "frac": 2.5, "u": 18446744073709551615,
                                              "fps": 5000, "text": "x"})";
  }
  Settings::reload();
  // The file itself loads; it is the reads that fail. 1e300 and 18446744073709551615 do not fit an
  // int, 2.5 is not whole, and "x" is not a number.
  for (const char* key : {"big", "frac", "u", "text"})
    EXPECT_THROW(Settings::getInt(key), std::runtime_error) << key;
  // A value outside the given bounds throws and is not clamped to 1000.
  EXPECT_THROW(Settings::getInt("fps", 60, 1, 1000), std::runtime_error);
  EXPECT_EQ(Settings::getInt("absent", 60, 1, 1000), 60);
  // This repeats the call to look at its message. The assertion above already proves that it
  // throws, so no failure is needed after the call.
  try {
    Settings::getInt("fps", 60, 1, 1000);
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("'fps' must be a whole number from 1 to 1000, not 5000"),
              std::string::npos)
        << e.what();
  }
  std::filesystem::remove(dir / "settings.json");
  Settings::reload();
}

TEST(RandomTest, SeededSequencesRepeatAndRangesKeepTheirEnds) {
  Random::setSeed(7);
  std::vector<float> a;
  for (int i = 0; i < 5; ++i)
    a.push_back(Random::range(0.0f, 1.0f));
  // Seeding again restarts the sequence, so the next five draws must match the first five bit for
  // bit, hence the exact comparison.
  Random::setSeed(7);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Random::range(0.0f, 1.0f), a[static_cast<std::size_t>(i)]);
  std::set<int> seen;
  // With 2000 draws, missing one of three equally likely values is practically impossible. The
  // float check admits the upper end, unlike the int one.
  for (int i = 0; i < 2000; ++i) {
    float f = Random::range(2.0f, 3.0f);
    ASSERT_GE(f, 2.0f);
    ASSERT_LE(f, 3.0f);
    seen.insert(Random::range(0, 3));
  }
  EXPECT_EQ(seen, (std::set<int>{0, 1, 2})) << "the upper end of an int range is excluded";
  // An empty int range returns its lower bound.
  EXPECT_EQ(Random::range(5, 5), 5);
}

TEST(DeviceClockTest, ParsesAdvancesAndConvertsToUnixTime) {
  auto t = LocalDateTime::parse("2020-10-25T07:00:30");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->toString(), "2020-10-25T07:00:30.000");
  EXPECT_EQ(t->dayOfWeek(), 0);  // a Sunday
  // In order: a day February lacks, a space in place of the T, an hour past 23, a fraction (which
  // toString prints but parse refuses), and plain text.
  for (const char* bad : {"2020-02-30T00:00:00", "2020-10-25 07:00:30", "2020-10-25T24:00:00",
                          "2020-10-25T07:00:30.5", "yesterday"}) {
    EXPECT_FALSE(LocalDateTime::parse(bad)) << bad;
  }
  // The offset is in minutes: 330 is +05:30. Adding 1.5 s to 23:59:59 carries through the minute,
  // hour, day, month and year.
  DeviceClock::simulate(*LocalDateTime::parse("2020-12-31T23:59:59"), 330);
  DeviceClock::advance(1.5);
  EXPECT_EQ(DeviceClock::now().toString(), "2021-01-01T00:00:00.500");
  // 2021-01-01T00:00:00.500 at +05:30 is 2020-12-31T18:30:00.500Z.
  EXPECT_EQ(DeviceClock::unixMillis(), 1609439400500);
  // The arguments are day, month, year. 2021 is not a leap year, so the result is empty.
  EXPECT_FALSE(LocalDateTime::midnight(29, 2, 2021));
  EXPECT_TRUE(LocalDateTime::midnight(29, 2, 2020));
  DeviceClock::useSystemClock();
}

TEST(StaticsTest, ResetAllRunsEveryRegisteredReset) {
  // Static storage lets the captureless lambda reach the counter and keeps it alive for as long as
  // the registration can be run.
  static int counter = 5;
  Statics::add("counter", [] { counter = 0; });
  Statics::resetAll();
  EXPECT_EQ(counter, 0);
}

void expectNear(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(MathTest, EulerAppliesZThenXThenYInALeftHandedFrame) {
  // Yaw 90 turns forward (z) to the right (x); pitch 90 turns forward down (-y).
  expectNear(euler(0, 90, 0) * VEC_FORWARD, VEC_RIGHT);
  expectNear(euler(90, 0, 0) * VEC_FORWARD, -VEC_UP);
  expectNear(euler(0, 0, 90) * VEC_RIGHT, VEC_UP);
  // Order: z first, then x, then y.
  Quat q = euler(30, 40, 50);
  // In a quaternion product the rightmost factor acts first, so this turns 50 about z, then 30
  // about x, then 40 about y.
  Quat manual = angleAxis(40, VEC_UP) * angleAxis(30, VEC_RIGHT) * angleAxis(50, VEC_FORWARD);
  EXPECT_NEAR(angleBetween(q, manual), 0.0f, 1e-3f);
  // Angles come back in the 0 to 360 range, so 350 must not return as -10.
  for (Vec3 e : {Vec3(30, 40, 50), Vec3(350, 10, 200), Vec3(0, 359, 0), Vec3(80, 120, 5)}) {
    expectNear(eulerAngles(euler(e)), e, 1e-2f);
  }
  // At a pitch of 90 yaw and roll turn about the same axis, so the angles are not unique. The
  // rotations are compared instead, with a looser tolerance.
  EXPECT_NEAR(angleBetween(euler(eulerAngles(euler(90, 30, 0))), euler(90, 30, 0)), 0.0f, 0.05f);
}

TEST(MathTest, LookRotationPointsForwardAndKeepsUp) {
  Quat q = lookRotation(Vec3(1, 0, 1));
  expectNear(q * VEC_FORWARD, glm::normalize(Vec3(1, 0, 1)));
  expectNear(q * VEC_UP, VEC_UP);
  EXPECT_NEAR(eulerAngles(q).y, 45.0f, 1e-3f);
  expectNear(lookRotation(Vec3(0, 1, 0)) * VEC_FORWARD, VEC_UP);  // parallel to up
  // A zero vector has no direction and yields the identity.
  EXPECT_NEAR(angleBetween(lookRotation(Vec3(0)), identityQuat()), 0.0f, 1e-4f);
}

TEST(MathTest, TransformsComposeAndReparentingKeepsTheWorldPose) {
  Scene scene;
  auto& parent = scene.createObject("Parent");
  parent.transform().setLocalPosition({10, 0, 0});
  parent.transform().setLocalEulerAngles({0, 90, 0});
  parent.transform().setLocalScale({2, 2, 2});
  auto& child = scene.createObject("Child", &parent.transform());
  child.transform().setLocalPosition({0, 0, 1});
  // The local (0, 0, 1) is scaled to (0, 0, 2), turned by the yaw to (2, 0, 0), then moved by 10
  // to (12, 0, 0).
  expectNear(child.transform().position(), {12, 0, 0});
  expectNear(child.transform().forward(), VEC_RIGHT);
  expectNear(parent.transform().inverseTransformPoint({12, 0, 0}), {0, 0, 1});

  // Detaching keeps the world pose by rewriting the local values, so the parent's scale of 2 moves
  // into the child's own.
  child.transform().setParent(nullptr);
  expectNear(child.transform().position(), {12, 0, 0});
  expectNear(child.transform().localScale(), {2, 2, 2});
  child.transform().setParent(&parent.transform(), false);
  // Local values kept: (12, 0, 0) under a parent turned 90 degrees and scaled 2 lands at z = -24.
  expectNear(child.transform().position(), {10, 0, -24});
}

TEST(TransformTest, ReparentingKeepsTheSceneRootsInStep) {
  Scene scene;
  auto& canvas = scene.createObject("Canvas");
  auto& page = scene.createObject("Page");  // made at the root, then moved under the canvas
  auto& label = scene.createObject("Label", &page.transform());
  auto roots = [&] { return scene.rootObjects(); };
  page.transform().setParent(&canvas.transform());
  EXPECT_EQ(roots(), std::vector<SceneObject*>{&canvas});
  label.transform().setParent(nullptr);
  EXPECT_EQ(roots(), (std::vector<SceneObject*>{&canvas, &label}));
  EXPECT_EQ(label.transform().siblingIndex(), 1);
  // Destroying the canvas takes the page with it and leaves no dangling root behind.
  scene.destroy(canvas);
  // The roots are checked after a tick, which gives a deferred destruction its chance to complete.
  scene.tick(1.0 / 60);
  EXPECT_EQ(roots(), std::vector<SceneObject*>{&label});
  EXPECT_EQ(scene.objectCount(), 1u);
}

TEST(TransformTest, SiblingOrder) {
  Scene scene;
  auto& root = scene.createObject("Canvas");
  auto& a = scene.createObject("A", &root.transform());
  auto& b = scene.createObject("B", &root.transform());
  auto& c = scene.createObject("C", &root.transform());
  c.transform().setAsFirstSibling();
  EXPECT_EQ(root.transform().child(0), &c.transform());
  a.transform().setAsLastSibling();
  EXPECT_EQ(a.transform().siblingIndex(), 2);
  // The order went from A B C to C A B and then C B A, so B already sits at index 1 and this call
  // must leave it there.
  b.transform().setSiblingIndex(1);
  EXPECT_EQ(root.transform().child(1), &b.transform());
}

}  // namespace
}  // namespace glimora::engine
