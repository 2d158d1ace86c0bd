// The process-wide audio: the mixer, its clock (`dspTime`), the listener it hears through, the
// session recording and the trace of sounds.
//
// Offline clock. The effects systems of the current scene call `advanceTo(Time::time())` once
// a frame (after every update, routine and timer of the frame), and the mixer mixes exactly
// the frames that bring the audio clock to the scene time: dspTime() is frames mixed / rate.
// So during a frame's updates the clock reads the end of the previous frame, and anything
// started or scheduled in the frame is mixed in that same frame, at its exact frame. The
// desktop host's audio device will pull from the same mixer later.
//
// Sessions. A new scene (a new effects world) starts a new session: the clock goes back to 0
// and every voice stops. A recording and the taps carry on across sessions.
//
// Recording (the scenario runner's `--audio OUT.wav`): `startRecording(path)` after the host
// exists and before the first frame; `stopRecording()` at the end of the run writes the
// header. The file is 16-bit PCM stereo at outputRate().
//
// Trace: "sound" events {op: "play" | "schedule" | "stop", source: object path, clip: clip name,
// at: audio-clock seconds}; one-shots add {oneshot: true}; a stop is traced only when something
// was sounding or waiting to. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/Status.h"
#include "platform/fx/AudioMixer.h"

namespace glimora::fx {

class AudioSystem {
 public:
  static constexpr int OUTPUT_RATE = 48000;
  static constexpr int OUTPUT_CHANNELS = 2;
  // The resolution of the level history that peakLevel reads.
  static constexpr int LEVEL_WINDOW_FRAMES = 480;  // 10 ms

  static AudioMixer& mixer();
  static int outputRate() { return OUTPUT_RATE; }
  // The audio clock in seconds.
  static double dspTime();
  // The audio clock as an output frame index.
  static std::int64_t clockFrames();
  // The output frame a time of the audio clock falls on.
  static std::int64_t frameAt(double dspTime);

  // Mixes up to `sceneTime` with the listener as given (called by the effects systems).
  static void advanceTo(double sceneTime, const ListenerState& listener);

  // An error naming the file when it cannot be written. Also makes sure the current scene's
  // effects systems run, so a scene without sounds still records its silence. Stopping
  // reports a recording that could not be written completely (a full disk).
  static Status startRecording(const std::filesystem::path& file);
  static Status stopRecording();
  static bool isRecording();

  // The largest absolute sample mixed between two audio-clock times (10 ms resolution);
  // 0 for a span not mixed yet.
  static float peakLevel(double from, double to);

  // Sees every mixed block: the output frame it starts at and its interleaved stereo samples.
  using Tap = std::function<void(std::int64_t firstFrame, std::span<const float> samples)>;
  static int addTap(Tap tap);
  static void removeTap(int id);

  // Starts a new session for a new effects world; the same world again changes nothing.
  static void beginSession(std::uint64_t world);
  static std::uint64_t session();
  // Clock to 0, no voices, no level history (the recording and taps stay).
  static void reset();

  // Emits a "sound" trace event.
  static void trace(std::string_view op, std::string_view source, std::string_view clip, double at,
                    bool oneShot = false);
};

}  // namespace glimora::fx
