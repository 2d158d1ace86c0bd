// The desktop host in a real window: under an Xvfb display of its own, the window opens and
// draws, a click on a button taps it, and Escape quits with status 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "content/Content.h"
#include "content/ui/PopupGallery.h"
#include "platform/engine/Engine.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"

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
    // Tries display numbers from 90 up, passing over those that have a lock file or a socket. If
    // the server does not come up, for instance because another process took the number first, the
    // loop goes on to the next one.
    for (int n = 90; n < 400; ++n) {
      if (!fs::exists("/tmp/.X" + std::to_string(n) + "-lock") &&
          !fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
        display = ":" + std::to_string(n);
        xvfb = spawn({"Xvfb", display, "-screen", "0", "1100x1950x24", "-nolisten", "tcp"}, {},
                     dir / "xvfb.log");
        // The socket's appearance is the sign that the server can be reached; a started process
        // alone does not show that.
        const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (xvfb > 0 && waitFor([&] { return fs::exists(socket); }, 10.0)) return;
        if (xvfb > 0) stop(xvfb);
        // The process has been waited for by now, so its id must not reach TearDown, where it
        // could belong to another process.
        xvfb = -1;
      }
    }
    FAIL() << "no Xvfb display could be started";
  }
  void TearDown() override {
    // TearDown also runs after a skipped or failed SetUp, so each id is checked first; kill with
    // -1 would signal every process this user may signal. The game goes before the server it draws
    // on.
    if (game > 0) stop(game);
    if (xvfb > 0) stop(xvfb);
    fs::remove_all(dir);
  }
  // Blocks until the process has ended, so no zombie stays behind and its files can be removed
  // afterwards.
  static void stop(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  // Only builds the shell command; the caller passes it to run and judges it by exit status, as
  // the output is thrown away.
  std::string x(const std::string& args) {
    return "DISPLAY=" + display + " xdotool " + args + " > /dev/null 2>&1";
  }

  fs::path dir;
  std::string display;
  pid_t xvfb = -1, game = -1;
};

// The gallery is laid out for a phone screen of 1080 x 1920.
constexpr int W = 1080, H = 1920;

// Where a tappable button of the gallery is on the screen (window points from the
// top left), laid out by the same code the game runs.
std::pair<int, int> buttonOnScreen() {
  content::registerAll();
  HeadlessHost::Options o;
  o.dataDir = fs::temp_directory_path() / ("glimora-layout-" + std::to_string(::getpid()));
  HeadlessHost host(o);
  // The same size is passed to the game with --window, so a position found here holds there too.
  engine::Screen::setSize(W, H);
  host.scene().loadScene(content::POPUP_GALLERY_SCENE_NAME);
  host.frame();
  for (ui::Button* b : host.scene().findObjectsOfType<ui::Button>()) {
    auto* rect = b->object().getComponent<ui::RectTransform>();
    if (!rect) continue;
    auto c = rect->worldCenter();
    // The 10 point margin passes over buttons whose centre is off the screen or right at its edge.
    if (c.x > 10 && c.x < W - 10 && c.y > 10 && c.y < H - 10) {
      fs::remove_all(*o.dataDir);
      // World y grows upwards and window y downwards: a centre at y 1500 becomes 420 from the top.
      return {static_cast<int>(c.x), H - static_cast<int>(c.y)};
    }
  }
  fs::remove_all(*o.dataDir);
  return {-1, -1};
}

TEST_F(DesktopWindow, OpensDrawsTakesAClickAndQuitsOnEscape) {
  auto [bx, by] = buttonOnScreen();
  ASSERT_GE(bx, 0) << "the gallery has a button on screen";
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
  // Waiting for drawn frames, not just for the process, makes sure the window is up and the game
  // loop is running before input is sent.
  ASSERT_TRUE(waitFor(
      [&] { return readAll(trace).find("Window: 120 frames drawn") != std::string::npos; }, 60.0))
      << readAll(dir / "game.log");
  // The later search starts at this offset, so ui events written before the click cannot satisfy
  // it.
  const std::size_t before = readAll(trace).size();
  // With --sync the search waits for the window to appear, and %1 stands for the first window
  // found.
  ASSERT_EQ(run(x("search --sync --name Glimora mousemove --window %1 " + std::to_string(bx) + " " +
                  std::to_string(by) + " click 1")),
            0);
  EXPECT_TRUE(waitFor(
      [&] { return readAll(trace).find("\"k\":\"ui\"", before) != std::string::npos; }, 20.0))
      << "a ui event after the click at (" << bx << ", " << by << ")";
  ASSERT_EQ(run(x("search --name Glimora key --window %1 Escape")), 0);
  int status = 0;
  // WNOHANG keeps each poll from blocking, so a game that ignores Escape fails after 20 s instead
  // of hanging the test.
  ASSERT_TRUE(waitFor([&] { return waitpid(game, &status, WNOHANG) == game; }, 20.0));
  // The wait above has reaped the process, so TearDown must not signal or wait for this id again.
  game = -1;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << readAll(dir / "game.log");
  EXPECT_NE(readAll(dir / "game.log").find("Audio underruns: "), std::string::npos);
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
