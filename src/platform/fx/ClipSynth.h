// Deterministic sound synthesis: the effects' clips are generated, not shipped. The same
// arguments always give the same samples (each generator has its own seeded random numbers).
//
// Every clip is mono at `rate` (44100 Hz unless given), peak-normalised to `gain`.
//   noiseBurst:     a noise hit with a fast attack and an exponential decay (bangs, ash);
//   crackle:        sparse random pops of decaying noise, `popsPerSecond` on average (fire);
//   whoosh:         filtered noise that swells and fades with a rising tone (launches, swirls);
//   fizzLoop:       bright hissing noise with a flutter, seamless when looped (fuses, fountains);
//   explosionThump: a falling low sine with a noise transient and a long decay (explosions);
//   tone:           a plain sine (tests and cues).
// Throws std::invalid_argument for a length that is not above 0 (or over 60 s) or a rate
// outside 8000..192000 Hz.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/fx/AudioClip.h"

namespace glimora::fx {

constexpr int SYNTH_RATE = 44100;

std::shared_ptr<AudioClip> noiseBurst(std::string name, double seconds, std::uint32_t seed,
                                      double decayPerSecond = 8.0, float gain = 0.9f,
                                      int rate = SYNTH_RATE);
std::shared_ptr<AudioClip> crackle(std::string name, double seconds, std::uint32_t seed,
                                   double popsPerSecond = 30.0, float gain = 0.8f,
                                   int rate = SYNTH_RATE);
std::shared_ptr<AudioClip> whoosh(std::string name, double seconds, std::uint32_t seed,
                                  float gain = 0.7f, int rate = SYNTH_RATE);
std::shared_ptr<AudioClip> fizzLoop(std::string name, double seconds, std::uint32_t seed,
                                    float gain = 0.5f, int rate = SYNTH_RATE);
std::shared_ptr<AudioClip> explosionThump(std::string name, double seconds, std::uint32_t seed,
                                          float gain = 1.0f, int rate = SYNTH_RATE);
std::shared_ptr<AudioClip> tone(std::string name, double hz, double seconds, float gain = 0.5f,
                                int rate = SYNTH_RATE);

// Registers the default clips in engine::Resources under "Audio/<name>" (names below) and
// returns their paths. Content may register its own clips under the same paths afterwards.
//   bomb_explosion, ground_slam, fuse_fizz, chakri_start, chakri_middle, chakri_end,
//   chakri_fire_tornado, anar_start, anar_middle, anar_end, sparkler_fizz,
//   rocket_launch_01, rocket_launch_02, firework_explode_01 .. firework_explode_05,
//   firework_crackle, fire_roar, effigy_ash
std::vector<std::string> registerDefaultClips();

}  // namespace glimora::fx
