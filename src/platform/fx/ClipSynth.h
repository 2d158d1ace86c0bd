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
// The fireworks' own voices, built from layers of filtered noise, envelopes and random pops:
//   fuseHiss:       a burning fuse: a bright hiss that sputters and crackles (loops);
//   chakriWhirl:    a spinning wheel: a band of hiss swung up and down and pulsed at the spin
//                   rate over a buzzing whirr (loops);
//   fountainRoar:   a fountain: a dark, broad rush with a rumble and a soft sizzle (loops);
//   sparklerCrackle: a sparkler: a dense fizz of tiny bright pops over a thin hiss (loops);
//   rocketWhistle:  a climbing rocket: the lift charge's puff, then a whistle rising from
//                   `fromHz` to `toHz` with its breath, fading as the rocket recedes;
//   rocketWhoosh:   a climbing rocket without a whistle: a rising band of rushing noise with
//                   a sizzling trail;
//   boom:           a burst: a sharp report, a deep thump falling to `bodyHz`, a rumble and,
//                   for a `tail` above 0, a tail of crackles that swells and dies away;
//   ignition:       a lit fuse that catches: `fuse` seconds of fuse hiss (at `gain`) handing
//                   over to the looping clip `then`, whose last part it ends with, so that
//                   `then` played right after it runs on without a seam.
// Looping generators make clips whose end runs straight into their start.
// Throws std::invalid_argument for a length that is not above 0 (or over 60 s) or a rate
// outside 8000..192000 Hz.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

std::shared_ptr<AudioClip> fuseHiss(std::string name, double seconds, std::uint32_t seed,
                                    float gain = 0.4f, int rate = SYNTH_RATE);
std::shared_ptr<AudioClip> chakriWhirl(std::string name, double seconds, std::uint32_t seed,
                                       double spinHz = 6.5, float gain = 0.55f,
                                       int rate = SYNTH_RATE);
std::shared_ptr<AudioClip> fountainRoar(std::string name, double seconds, std::uint32_t seed,
                                        float gain = 0.6f, int rate = SYNTH_RATE);
std::shared_ptr<AudioClip> sparklerCrackle(std::string name, double seconds, std::uint32_t seed,
                                           float gain = 0.4f, int rate = SYNTH_RATE);
std::shared_ptr<AudioClip> rocketWhistle(std::string name, double seconds, std::uint32_t seed,
                                         double fromHz, double toHz, float gain = 0.55f,
                                         int rate = SYNTH_RATE);
std::shared_ptr<AudioClip> rocketWhoosh(std::string name, double seconds, std::uint32_t seed,
                                        float gain = 0.55f, int rate = SYNTH_RATE);
std::shared_ptr<AudioClip> boom(std::string name, double seconds, std::uint32_t seed,
                                double bodyHz = 50.0, double tail = 0.6, float gain = 1.0f,
                                int rate = SYNTH_RATE);
// REQUIRES: `then` is mono at `rate` and at least `seconds` long (std::invalid_argument).
std::shared_ptr<AudioClip> ignition(std::string name, double seconds, double fuse,
                                    std::uint32_t seed, const AudioClip& then, float gain,
                                    int rate = SYNTH_RATE);

// Registers the default clips in engine::Resources under "Audio/<name>" (names below) and
// returns their paths. Content may register its own clips under the same paths afterwards.
//   bomb_explosion, ground_slam, fuse_fizz, fuse_hiss, chakri_start, chakri_middle, chakri_end,
//   chakri_fire_tornado, anar_start, anar_middle, anar_end, sparkler_fizz,
//   rocket_launch_01, rocket_launch_02, firework_explode_01 .. firework_explode_05,
//   firework_crackle, fire_roar, effigy_ash, wand_whoosh
std::vector<std::string> registerDefaultClips();

}  // namespace glimora::fx
