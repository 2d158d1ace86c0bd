// The desktop host in a real window: under an Xvfb display of its own, the window opens and
// draws, traces where its buttons are, a click on one taps it, Escape quits with status 0, and
// the record button records what the camera shows with the game's sound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/media/mp4_probe.h"

// Starts a private X server and the real game binary as child processes, then drives the game's
// window with xdotool and follows its progress by polling the trace and log files. The click
// position comes from laying out the same scene in a headless host inside the test process. The
// fixture owns both process ids and the scratch directory, and a process id of -1 means there is
// nothing to stop. A separate test at the end checks how window size text is parsed.
extern char** environ;

namespace glimora::host {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Starts a program found through PATH, with this process's environment followed by extraEnv, and
// sends its output and errors to one file. Returns the process id, which the caller must wait for,
// or -1 if the start failed.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            const fs::path& output) {
  // The pointers borrow the strings in args, which outlive the spawn call, and the list must end
  // in a null pointer.
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e)
    envStrings.emplace_back(*e);
  for (auto& e : extraEnv)
    envStrings.push_back(e);
  // Pointers are taken only once envStrings is complete, because growing that vector moves its
  // strings and would leave earlier pointers dangling.
  std::vector<char*> envp;
  for (auto& e : envStrings)
    envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // This must follow the open: descriptor 2 becomes a copy of descriptor 1, so both streams share
  // one file and one write position.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  // The call returns an error number instead of setting errno, and the value of pid is unspecified
  // after a failure, so it is put back to -1.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string readAll(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Polls `done` every 20 ms until it holds or `seconds` pass.
template <class F>
bool waitFor(F done, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look, so a condition that came true during the final sleep still counts.
  return done();
}

// Gives the shell's exit status, or -1 when the command was ended by a signal or could not be
// started, so 0 means success alone.
int run(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct DesktopWindow : ::testing::Test {
  void SetUp() override {
    if (run("command -v Xvfb > /dev/null && command -v xdotool > /dev/null") != 0) {
      GTEST_SKIP() << "Xvfb and xdotool are installed by scripts/setup";
    }
    dir = fs::temp_directory_path() / ("glimora-window-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (int n = 90; n < 400; ++n) {
      if (!fs::exists("/tmp/.X" + std::to_string(n) + "-lock") &&
          !fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
        display = ":" + std::to_string(n);
        xvfb = spawn({"Xvfb", display, "-screen", "0", "1100x1950x24", "-nolisten", "tcp"}, {},
                     dir / "xvfb.log");
        const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(n);
        // Another test may have taken the same number a moment earlier: the display is ours
        // only when its lock file names our server (the lock is taken atomically).
        const fs::path lock = "/tmp/.X" + std::to_string(n) + "-lock";
        auto ours = [&] {
          std::ifstream in(lock);
          long owner = 0;
          return (in >> owner) && owner == xvfb;
        };
        if (xvfb > 0 && waitFor([&] { return fs::exists(socket) && fs::exists(lock); }, 10.0) &&
            waitFor(ours, 1.0)) {
          return;
        }
        if (xvfb > 0) stop(xvfb);
        xvfb = -1;
      }
    }
    FAIL() << "no Xvfb display could be started";
  }
  void TearDown() override {
    if (game > 0) stop(game);
    if (xvfb > 0) stop(xvfb);
    if (!std::getenv("GLIMORA_KEEP_WINDOW_TEST")) fs::remove_all(dir);
  }
  static void stop(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  std::string x(const std::string& args) {
    return "DISPLAY=" + display + " xdotool " + args + " > /dev/null 2>&1";
  }

  fs::path dir;
  std::string display;
  pid_t xvfb = -1, game = -1;
};

// The gallery is laid out for a phone screen of 1080 x 1920.
constexpr int W = 1080, H = 1920;

// The recording the gallery holds under `videos`, or empty.
fs::path videoIn(const fs::path& videos) {
  fs::path file;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(videos, ec); !ec && it != fs::end(it);
       it.increment(ec))
    if (it->path().extension() == ".mp4") file = it->path();
  return file;
}

// The trace's rect events so far, in order.
std::vector<nlohmann::json> rectEvents(const fs::path& trace) {
  std::vector<nlohmann::json> out;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    auto e = nlohmann::json::parse(line, nullptr, false);
    if (!e.is_discarded() && e.value("k", "") == "ui" && e.value("op", "") == "rect")
      out.push_back(e);
  }
  return out;
}

// The centre of the last rectangle traced for an element whose path ends in `name` (window
// points), if any.
std::optional<std::pair<int, int>> centreOf(const fs::path& trace, const std::string& name) {
  std::optional<std::pair<int, int>> at;
  for (const auto& e : rectEvents(trace)) {
    const std::string path = e["path"];
    if (path == name || path.ends_with("/" + name)) {
      const auto& v = e["value"];
      at = std::make_pair(v[0].get<int>() + v[2].get<int>() / 2,
                          v[1].get<int>() + v[3].get<int>() / 2);
    }
  }
  return at;
}

TEST_F(DesktopWindow, OpensDrawsTakesAClickAndQuitsOnEscape) {
  const fs::path trace = dir / "trace.jsonl";
  game = spawn(
      {GLIMORA_BINARY, "--window", std::to_string(W) + "x" + std::to_string(H), "--scene",
       "PopupGallery", "--data-dir", (dir / "data").string(), "--trace", trace.string(), "--log"},
      // The X11, D-Bus and GL driver libraries keep allocations for the life of the process;
      // a sanitizer build would report them as leaks of ours at exit.
      {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "LP_NUM_THREADS=2",
       "ASAN_OPTIONS=detect_leaks=0"},
      dir / "game.log");
  ASSERT_GT(game, 0);
  ASSERT_TRUE(waitFor(
      [&] { return readAll(trace).find("Window: 120 frames drawn") != std::string::npos; }, 60.0))
      << readAll(dir / "game.log");
  // An outside driver finds the buttons through the trace: each one on screen has its rectangle
  // in window points, where a click lands on it.
  std::optional<nlohmann::json> target;
  for (const auto& e : rectEvents(trace)) {
    const auto& v = e["value"];
    if (e["kind"] == "button" && v[0] >= 0 && v[1] >= 0 && v[0].get<int>() + v[2].get<int>() <= W &&
        v[1].get<int>() + v[3].get<int>() <= H) {
      target = e;
      break;
    }
  }
  ASSERT_TRUE(target) << "the gallery's buttons are traced with their rectangles";
  const auto& v = (*target)["value"];
  const int bx = v[0].get<int>() + v[2].get<int>() / 2, by = v[1].get<int>() + v[3].get<int>() / 2;
  const std::string before = readAll(trace);
  ASSERT_EQ(run(x("search --sync --name Glimora mousemove --window %1 " + std::to_string(bx) + " " +
                  std::to_string(by) + " click 1")),
            0);
  EXPECT_TRUE(waitFor(
      [&] {
        const std::string now = readAll(trace);
        for (const char* kind : {"\"k\":\"popup\"", "\"op\":\"text\"", "\"op\":\"active\""})
          if (now.find(kind, before.size()) != std::string::npos) return true;
        return false;
      },
      20.0))
      << "the click at (" << bx << ", " << by << ") on " << (*target)["path"] << " did something";
  ASSERT_EQ(run(x("search --name Glimora key --window %1 Escape")), 0);
  int status = 0;
  ASSERT_TRUE(waitFor([&] { return waitpid(game, &status, WNOHANG) == game; }, 20.0));
  game = -1;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << readAll(dir / "game.log");
  EXPECT_NE(readAll(dir / "game.log").find("Audio underruns: "), std::string::npos);
}

TEST_F(DesktopWindow, RecordsTheCameraWithTheGamesSound) {
  if (run("command -v xwininfo > /dev/null && command -v ffprobe > /dev/null") != 0)
    GTEST_SKIP() << "xwininfo and ffprobe are installed by scripts/setup";
  const fs::path trace = dir / "trace.jsonl";
  const fs::path videos = dir / "videos";
  // A small window keeps the software renderer quick; the video is the recorder's own size.
  game = spawn({GLIMORA_BINARY, "--window", "270x480", "--scene", "FestivalCalendar", "--data-dir",
                (dir / "data").string(), "--trace", trace.string()},
               {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "LP_NUM_THREADS=2",
                "ASAN_OPTIONS=detect_leaks=0", "XDG_VIDEOS_DIR=" + videos.string()},
               dir / "game.log");
  ASSERT_GT(game, 0);
  std::optional<std::pair<int, int>> button;
  ASSERT_TRUE(waitFor([&] { return (button = centreOf(trace, "RecordButton")).has_value(); }, 60))
      << readAll(dir / "game.log");
  auto click = [&] {
    return run(x("search --sync --name Glimora mousemove --window %1 " +
                 std::to_string(button->first) + " " + std::to_string(button->second) +
                 " click 1"));
  };
  ASSERT_EQ(click(), 0);
  // The microphone's permission: the desktop asks in a dialog; Return allows.
  if (!waitFor([&] { return readAll(trace).find("recording_started") != std::string::npos; }, 3)) {
    // xdotool does not match the dialog's UTF-8 title; xwininfo lists it.
    std::string id;
    ASSERT_TRUE(waitFor(
        [&] {
          id = glimora::testing::runCommand("DISPLAY=" + display +
                                            " xwininfo -root -tree 2>/dev/null | awk "
                                            "'/\"Permission\"/ {print $1; exit}'");
          while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back())))
            id.pop_back();
          return !id.empty();
        },
        20))
        << "the permission dialog";
    ASSERT_EQ(run(x("key --window " + id + " Return")), 0);
    ASSERT_TRUE(
        waitFor([&] { return readAll(trace).find("\"granted\"") != std::string::npos; }, 20))
        << readAll(dir / "game.log");
    ASSERT_EQ(click(), 0);
  }
  ASSERT_TRUE(
      waitFor([&] { return readAll(trace).find("recording_started") != std::string::npos; }, 20))
      << readAll(dir / "game.log");
  // Until the bomb has gone off, so the sound has its bang.
  ASSERT_TRUE(waitFor(
      [&] {
        const std::string t = readAll(trace);
        return t.find("\"clip\":\"bomb_explosion\"", t.find("recording_started")) !=
               std::string::npos;
      },
      60))
      << readAll(dir / "game.log");
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ASSERT_EQ(click(), 0);
  ASSERT_TRUE(
      waitFor([&] { return readAll(trace).find("recording_saved") != std::string::npos; }, 60))
      << readAll(dir / "game.log");

  const fs::path file = videoIn(videos);
  ASSERT_FALSE(file.empty()) << "the gallery copy under " << videos;
  auto probed = glimora::testing::probe(file);
  ASSERT_FALSE(probed.is_null());
  auto video = glimora::testing::streamOf(probed, "video");
  ASSERT_FALSE(video.is_null());
  EXPECT_EQ(video["codec_name"], "h264");
  EXPECT_EQ(video["width"], 1080);
  EXPECT_EQ(video["height"], 1920);
  EXPECT_GE(std::stoi(video["nb_read_frames"].get<std::string>()), 10);
  // The camera's picture: the lit room, not a blank frame.
  auto rgb = glimora::testing::decodeFrame(file, 0.3);
  ASSERT_EQ(rgb.size(), 1080u * 1920u * 3u);
  long long sum = 0, sumSq = 0;
  for (std::uint8_t b : rgb) {
    sum += b;
    sumSq += static_cast<long long>(b) * b;
  }
  const double n = static_cast<double>(rgb.size()), mean = sum / n;
  EXPECT_GT(mean, 8.0) << "not black";
  EXPECT_GT(sumSq / n - mean * mean, 100.0) << "not one flat colour";
  auto sound = glimora::testing::streamOf(probed, "audio");
  ASSERT_FALSE(sound.is_null());
  EXPECT_EQ(sound["codec_name"], "aac");
  float peak = 0.0f;
  for (float v : glimora::testing::decodeSound(file))
    peak = std::max(peak, std::abs(v));
  EXPECT_GT(peak, 0.05f) << "the bang is heard";
}

// What an outside driver knows of the window from the trace: where each element is now (rect
// events, forgotten on "hidden") and the texts labels show.
struct Screen {
  std::map<std::string, std::array<int, 4>> rects;
  std::map<std::string, std::string> texts;
  std::string all;

  static Screen read(const fs::path& trace) {
    Screen s;
    s.all = readAll(trace);
    std::istringstream in(s.all);
    for (std::string line; std::getline(in, line);) {
      auto e = nlohmann::json::parse(line, nullptr, false);
      if (e.is_discarded() || e.value("k", "") != "ui") continue;
      const std::string op = e.value("op", ""), path = e.value("path", "");
      if (op == "rect") {
        const auto& v = e["value"];
        s.rects[path] = {v[0].get<int>(), v[1].get<int>(), v[2].get<int>(), v[3].get<int>()};
      } else if (op == "hidden") {
        s.rects.erase(path);
      } else if (op == "text" && e["value"].is_string()) {
        s.texts[path] = e["value"];
      }
    }
    return s;
  }
  // The element whose path ends in `name`, when it is on screen.
  std::optional<std::array<int, 4>> find(const std::string& name) const {
    for (const auto& [path, r] : rects)
      if (path == name || path.ends_with("/" + name)) return r;
    return std::nullopt;
  }
};

// A new player, in a window from a fresh data folder, with the mouse and keyboard only: the
// onboarding pager, the camera's permission, the desktop's account picker with an account they
// add, the login bonus, then an anar placed on the floor and lit, whose price leaves the
// balance on the profile strip; a recording of it is a video with the anar's sound.
TEST_F(DesktopWindow, AFirstTimePlayerClicksThroughToABurningAnarAndRecordsIt) {
  if (run("command -v xwininfo > /dev/null && command -v ffprobe > /dev/null") != 0)
    GTEST_SKIP() << "xwininfo and ffprobe are installed by scripts/setup";
  const fs::path trace = dir / "trace.jsonl";
  const fs::path videos = dir / "videos";
  constexpr int WW = 540, WH = 960;
  game = spawn({GLIMORA_BINARY, "--data-dir", (dir / "data").string(), "--trace", trace.string()},
               {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "LP_NUM_THREADS=2",
                "ASAN_OPTIONS=detect_leaks=0", "XDG_VIDEOS_DIR=" + videos.string()},
               dir / "game.log");
  ASSERT_GT(game, 0);
  auto log = [&] { return "\n--- game log ---\n" + readAll(dir / "game.log"); };
  auto clickAt = [&](int cx, int cy) {
    return run(x("search --sync --name Glimora mousemove --window %1 " + std::to_string(cx) + " " +
                 std::to_string(cy) + " click 1"));
  };
  // Waits for the element to be on screen and at rest (a popup slides in), then clicks its
  // middle.
  auto click = [&](const std::string& name, double seconds = 30.0) {
    std::optional<std::array<int, 4>> r, before;
    auto settled = Clock::now();
    const bool shown = waitFor(
        [&] {
          r = Screen::read(trace).find(name);
          if (r != before) {
            before = r;
            settled = Clock::now();
          }
          return r && Clock::now() - settled > std::chrono::milliseconds(400);
        },
        seconds);
    if (!shown) return ::testing::AssertionFailure() << name << " never showed" << log();
    if (clickAt((*r)[0] + (*r)[2] / 2, (*r)[1] + (*r)[3] / 2) != 0)
      return ::testing::AssertionFailure() << "xdotool could not click " << name;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return ::testing::AssertionSuccess();
  };
  auto type = [&](const std::string& text) {
    return run(
        x("search --sync --name Glimora windowfocus --sync %1 type --delay 30 '" + text + "'"));
  };
  auto textIs = [&](const std::string& path, const std::string& value, double seconds) {
    return waitFor([&] { return Screen::read(trace).texts[path] == value; }, seconds);
  };
  // Clicks `name` until `done` holds: a click that lands while the screen is still changing
  // (a page gliding in, a machine busy elsewhere) is repeated, as a player would.
  auto clickUntil = [&](const std::string& name, auto done) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (auto clicked = click(name); !clicked) return clicked;
      if (waitFor(done, 6)) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "clicking " << name << " changed nothing" << log();
  };
  auto shows = [&](const std::string& name) {
    return [&trace, name] { return Screen::read(trace).find(name).has_value(); };
  };
  std::string dialog;
  auto permissionDialog = [&] {
    // xdotool does not match the dialog's UTF-8 title; xwininfo lists it.
    dialog = glimora::testing::runCommand("DISPLAY=" + display +
                                          " xwininfo -root -tree 2>/dev/null | awk "
                                          "'/\"Permission\"/ {print $1; exit}'");
    while (!dialog.empty() && std::isspace(static_cast<unsigned char>(dialog.back())))
      dialog.pop_back();
    return !dialog.empty();
  };

  // The pager: Next, then "Accept & continue" on the camera's page.
  ASSERT_TRUE(clickUntil("Canvas/Onboarding/Next", shows("Canvas/Onboarding/Accept")));
  ASSERT_TRUE(clickUntil("Canvas/Onboarding/Accept", permissionDialog));
  // The camera's permission: the desktop asks in a dialog of its own, which Return allows.
  ASSERT_EQ(run(x("key --window " + dialog + " Return")), 0);

  // The account picker has no account yet: add one, which signs in.
  ASSERT_TRUE(clickUntil("List/AddAccount", shows("Form/NameField")));
  const std::string form = "AccountPicker/Panel/Card/Form/";
  for (auto [field, value] :
       {std::pair{"NameField", "Priya Nair"}, std::pair{"EmailField", "priya@example.com"}}) {
    // A field shows a caret once it has the keyboard.
    ASSERT_TRUE(clickUntil(std::string("Form/") + field, [&, field = std::string(field)] {
      return Screen::read(trace).texts[form + field + "/Text"].ends_with("|");
    }));
    ASSERT_EQ(type(value), 0);
    ASSERT_TRUE(textIs(form + field + "/Text", std::string(value) + "|", 10)) << log();
  }
  ASSERT_TRUE(clickUntil("Form/Save", shows("ClaimButton")));
  ASSERT_TRUE(clickUntil("ClaimButton", [&] {
    return Screen::read(trace).texts["Canvas/ProfileStrip/Coins"] == "10000";
  }));

  // The Diwali scene: the balance is on the profile strip.
  EXPECT_EQ(Screen::read(trace).texts["Canvas/ProfileStrip/Name"], "Priya Nair");
  // Bring the anar into view along the carousel, as a player taps the buttons at its edge.
  // The main strip's buttons on screen, once it has been at rest for a second (the scene may
  // open by gliding to an item of its choosing).
  auto stripAtRest = [&] {
    using Buttons = std::map<std::string, std::array<int, 4>>;
    auto buttons = [&] {
      Buttons out;
      const std::string strip = "Carousel/Main/Content/";
      for (const auto& [path, r] : Screen::read(trace).rects) {
        const auto at = path.find(strip);
        if (at != std::string::npos && path.find('/', at + strip.size()) == std::string::npos)
          out[path] = r;
      }
      return out;
    };
    Buttons now, before;
    auto still = Clock::now();
    waitFor(
        [&] {
          now = buttons();
          if (now != before) {
            before = now;
            still = Clock::now();
          }
          return !now.empty() && Clock::now() - still > std::chrono::milliseconds(1000);
        },
        20);
    return now;
  };
  auto onScreen = [&](const std::array<int, 4>& r) { return r[0] >= 0 && r[0] + r[2] <= WW; };
  for (int i = 0; i < 8; ++i) {
    const auto buttons = stripAtRest();
    ASSERT_FALSE(buttons.empty()) << "the carousel's buttons are on screen" << log();
    std::optional<std::pair<int, std::string>> leftmost;
    bool anar = false;
    for (const auto& [path, r] : buttons) {
      if (!onScreen(r)) continue;
      anar = anar || path.ends_with("/3_Anar");
      if (!leftmost || r[0] < leftmost->first) leftmost = std::make_pair(r[0], path);
    }
    if (anar) break;
    ASSERT_TRUE(leftmost) << "the carousel's buttons are on screen" << log();
    ASSERT_TRUE(click(leftmost->second));
  }
  ASSERT_TRUE(clickUntil("Main/Content/3_Anar", [&] {
    return Screen::read(trace).texts["Canvas/Carousel/ItemPanel/ItemName"] == "Anar";
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));

  // The floor: a tap takes the hint away, the next places the anar, the one after lights it.
  const int fx = WW / 2, fy = WH * 47 / 100;
  ASSERT_EQ(clickAt(fx, fy), 0);
  for (int i = 0; i < 5 && Screen::read(trace).all.find("firework_place_anar") == std::string::npos;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ASSERT_EQ(clickAt(fx, fy), 0);
  }
  ASSERT_TRUE(waitFor(
      [&] { return Screen::read(trace).all.find("firework_place_anar") != std::string::npos; }, 5))
      << log();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ASSERT_EQ(clickAt(fx + 30, fy - 30), 0);
  ASSERT_TRUE(waitFor(
      [&] { return Screen::read(trace).all.find("firework_fire_anar") != std::string::npos; }, 10))
      << log();
  EXPECT_TRUE(textIs("Canvas/ProfileStrip/Coins", "9800", 10)) << "the anar's price is paid";
  EXPECT_EQ(Screen::read(trace).texts["Canvas/ProfileStrip/CoinDeduct"], "-200");

  // Recorded while it burns.
  auto traced = [&](const std::string& what) {
    return [&trace, what] { return Screen::read(trace).all.find(what) != std::string::npos; };
  };
  ASSERT_TRUE(clickUntil("RecordButton", traced("recording_started")));
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  ASSERT_TRUE(clickUntil("RecordButton", traced("recording_stopped")));
  ASSERT_TRUE(waitFor(traced("recording_saved"), 60)) << log();

  const fs::path file = videoIn(videos);
  ASSERT_FALSE(file.empty()) << "the gallery copy under " << videos;
  auto probed = glimora::testing::probe(file);
  ASSERT_FALSE(probed.is_null());
  auto video = glimora::testing::streamOf(probed, "video");
  ASSERT_FALSE(video.is_null());
  EXPECT_EQ(video["codec_name"], "h264");
  auto rgb = glimora::testing::decodeFrame(file, 1.0);
  ASSERT_FALSE(rgb.empty());
  double luma = 0.0;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    luma += 0.299 * rgb[i] + 0.587 * rgb[i + 1] + 0.114 * rgb[i + 2];
  luma /= static_cast<double>(rgb.size() / 3);
  EXPECT_GT(luma, 20.0) << "the room and the anar, not a blank frame";
  auto sound = glimora::testing::streamOf(probed, "audio");
  ASSERT_FALSE(sound.is_null());
  EXPECT_EQ(sound["codec_name"], "aac");
  float peak = 0.0f;
  for (float v : glimora::testing::decodeSound(file))
    peak = std::max(peak, std::abs(v));
  EXPECT_GT(peak, 0.02f) << "the anar's fountain is heard";

  ASSERT_EQ(run(x("search --name Glimora key --window %1 Escape")), 0);
  int status = 0;
  ASSERT_TRUE(waitFor([&] { return waitpid(game, &status, WNOHANG) == game; }, 20.0));
  game = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log();
}

}  // namespace
}  // namespace glimora::host

#include "platform/host/desktop/DesktopHost.h"

namespace glimora::host {
namespace {

TEST(WindowSize, ReadsWidthByHeightWithinBounds) {
  EXPECT_EQ(parseWindowSize("540x960"), std::make_pair(540, 960));
  EXPECT_EQ(parseWindowSize("1080x1920"), std::make_pair(1080, 1920));
  // Both numbers must be present, unsigned and free of spaces or trailing text. 10x960 and
  // 540x99999 have the right form and fail on range.
  for (const char* bad : {"", "540", "x960", "540x", "540x960x2", "-540x960", "10x960", "540x99999",
                          "540 x960", "0x0", "abcxdef"}) {
    EXPECT_FALSE(parseWindowSize(bad)) << bad;
  }
}

}  // namespace
}  // namespace glimora::host
