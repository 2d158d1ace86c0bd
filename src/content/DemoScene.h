// The headless demo: a festival calendar that watches the device clock and reports each
// firework as it unlocks at local midnight, and a bomb lit on the floor. It is what `glimora` runs
// until the game's window exists, and it exercises the scene loop end to end (first run, per-frame
// countdowns, a timed routine, a repeating scene timer and the preferences store).
#pragma once

namespace glimora::content {

inline constexpr int DEMO_SCENE_INDEX = 100;
inline constexpr const char* DEMO_SCENE_NAME = "FestivalCalendar";

// Registers the demo scene with the scene registry.
void registerDemoScene();

}  // namespace glimora::content
