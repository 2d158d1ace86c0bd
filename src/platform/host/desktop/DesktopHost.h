// The desktop host: an SDL2 window with OpenGL, the engine's frame loop at the real frame
// time, mouse and keyboard as touches and keys, and the mixed sound on the default audio
// device.
//
// Input: a left click (or a touch) is a tap where it lands, a press and move a drag, the
// wheel a short drag (scrolling); Escape or Backspace is the back key, and Escape also closes
// the window; W/A/S/D move the device camera and a right-button drag turns it; F12 saves a
// screenshot PNG under the data folder's "screenshots/" and logs its path.
//
// Sound: the mixer's blocks go to the audio device through a small queue; when the device
// wants samples that have not been mixed yet it plays silence and counts an underrun. With no
// audio device the game runs silently and says so once.
//
// Main thread only; one window at a time.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "platform/host/headless/ScenarioRunner.h"

namespace glimora::host {

struct DesktopOptions {
  int width = 540;  // window size in screen points, portrait by default
  int height = 960;
  bool printUnderruns = false;  // print the audio underrun count at exit
  // Stop after this many frames (tests and tools); unset runs until the window closes.
  std::optional<long long> maxFrames;
  std::optional<std::filesystem::path> tracePath;  // the trace of the session, JSON Lines
};

// "WxH" with each side 64..8192.
std::optional<std::pair<int, int>> parseWindowSize(const std::string& text);

// True when a window can be opened here (an X11 or Wayland display is set).
bool displayAvailable();

// Runs the app in a window: loads `firstScene` (a build index or name of a registered scene)
// and plays until the window closes. Returns the process exit code (0 when the player quit).
int runGameWindow(const std::string& firstScene, const DesktopOptions& options);

// Plays a scenario in a window at real speed (each frame is shown and paced by the display),
// so a person can watch what a test does. Closing the window stops the run as failed.
RunResult runScenarioInWindow(const std::filesystem::path& file, RunOptions options,
                              const DesktopOptions& desktop);

}  // namespace glimora::host
