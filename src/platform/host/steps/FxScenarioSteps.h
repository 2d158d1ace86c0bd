// Scenario steps of the effects layer (registered once at start-up by the runner's owner):
//
//   {"expect_audio": [from, to], "min_peak": 0.05}
//       the mix between audio-clock times `from` and `to` (seconds) peaks at `min_peak` or
//       more (default 0.001: anything audible); fails naming the peak it found.
//   {"expect_audio": [from, to], "silent": true}
//       the mix stays below 0.001 there.
//   {"expect_particles": "Path/To/Object", "min": 1, "max": 500}
//       the particle system on that object (active objects only) has between `min` and `max`
//       live particles (either bound may be left out; with neither, at least 1).
//
// The span asked for must already be mixed: an `expect_audio` whose `to` lies beyond the audio
// clock fails and says so.
#pragma once

namespace glimora::fx {

void registerFxScenarioSteps();

}  // namespace glimora::fx
