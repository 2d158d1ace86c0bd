// The MP4 writer: H.264 video (libx264) and AAC sound (FFmpeg's own encoder) in an MP4 file.
//
// The caller commits RGB frames and interleaved float sample buffers with timestamps in
// seconds; encoding and muxing run on the writer's own worker thread (and the video encoder's
// threads), so a commit only copies the data into a bounded queue and returns. When the queue
// is full a video frame is dropped (and counted) rather than making the caller wait; the next
// frame's timestamp keeps the video in time. Under simulated time (`waitWhenFull`) the caller
// waits for room instead, so no frame is lost.
//
// Timestamps: a frame is shown at round(timestamp * frameRate) frames from 0; sound is laid
// end to end from 0, the timestamps only ordering it. Refused, with the reason, and never
// written: a frame or sample buffer whose timestamp is earlier than the last one of its kind,
// a frame of the wrong size, a buffer that is not whole sample frames, anything after
// `FinishWriting`, and anything once the writer has failed.
//
// Failures (an encoder error, a write that fails, the file growing past `maxFileBytes`, which
// is how a full disk behaves) stop the writer: `FinishWriting` then reports the error and the
// partial file is removed. A file is reported finished only after its index has been written
// and the file closed successfully.
//
// Thread safety: `commitFrame` and `commitSamples` may be called from any thread (the
// microphone's callback included); `FinishWriting` is called once, and its `done` runs on the
// main thread (engine::MainThread) in a later frame. Destroying an unfinished writer abandons
// the recording and removes its file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace glimora::media {

struct Mp4Settings {
  int width = 1280;             // REQUIRES: even, 16 to 4096
  int height = 720;             // REQUIRES: even, 16 to 4096
  int frameRate = 30;           // REQUIRES: 1 to 240
  int sampleRate = 48000;       // REQUIRES: 8000 to 96000
  int channelCount = 2;         // REQUIRES: 1 or 2
  int bitRate = 10'000'000;     // bits per second of the video; REQUIRES: 20000 to 100000000
  int keyframeInterval = 3;     // seconds between key frames; REQUIRES: 1 to 60
  int encoderThreads = 2;       // threads of the video encoder; REQUIRES: 1 to 16
  std::size_t queueFrames = 8;  // video frames waiting for the encoder at most
  // With a full queue: drop the frame (real time, where the caller must not wait), or wait for
  // room (simulated time, where every frame counts and waiting costs only run time).
  bool waitWhenFull = false;
  std::uint64_t maxFileBytes = 0;  // 0: no limit other than the disk's
};

struct Mp4Result {
  bool ok = false;
  std::filesystem::path path;  // the finished file
  std::string error;           // why it failed
  std::int64_t framesWritten = 0;
  std::int64_t framesDropped = 0;
  double durationSeconds = 0.0;
};

class Mp4Writer {
 public:
  // Sound waiting for the encoder beyond this is refused (the encoder has stalled).
  static constexpr int MAX_SOUND_BACKLOG_SECONDS = 10;

  // Opens the file and the encoders. Null, with the reason in `whyNot`, for bad settings or
  // when the file or an encoder cannot be opened (nothing is left behind).
  static std::shared_ptr<Mp4Writer> create(const std::filesystem::path& path,
                                           const Mp4Settings& settings, std::string* whyNot);
  ~Mp4Writer();
  Mp4Writer(const Mp4Writer&) = delete;
  Mp4Writer& operator=(const Mp4Writer&) = delete;

  const Mp4Settings& settings() const;
  const std::filesystem::path& path() const;

  // `rgb`: width * height * 3 bytes, rows top to bottom. Empty when taken, else the reason.
  std::string commitFrame(std::span<const std::uint8_t> rgb, double timestamp);
  // The same, handing the buffer over instead of copying it (the per-frame path): take the
  // buffer from `frameBuffer()`, fill it, commit it. Encoded buffers go back to the pool.
  std::string commitFrame(std::vector<std::uint8_t>&& rgb, double timestamp);
  std::vector<std::uint8_t> frameBuffer();
  // `samples`: interleaved, channelCount values per sample frame, nominally within -1..1.
  std::string commitSamples(std::span<const float> samples, double timestamp);

  // Ends the recording: whatever is queued is encoded, the encoders are drained and the file
  // is closed. `done` runs on the main thread. A second call reports an error through `done`.
  using Done = std::function<void(Mp4Result result)>;
  void FinishWriting(Done done);

  // Waits until every writer asked to finish has posted its answer (the headless host calls
  // it before each frame, so a recording's end lands in a frame that depends only on the
  // script, never on how fast the encoder ran).
  static void waitForFinishing();

  // Whether the writer has failed, and why (empty while it has not).
  bool failed() const;
  std::string error() const;
  std::int64_t framesDropped() const;

  struct Impl;

 private:
  explicit Mp4Writer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace glimora::media
