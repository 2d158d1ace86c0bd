// The video player: decodes an MP4 file (H.264 video) with FFmpeg into a render texture that
// interface images show, frame by frame as scene time passes.
//
//   player.clip = engine::Resources::load<media::VideoClip>("Videos/MultiShot/Gold");
//   player.targetTexture = std::make_shared<media::RenderTexture>(256, 256, 16,
//                                                                 media::RenderTextureFormat::RGB565);
//   rawImage.setTexture(player.targetTexture->texture());
//   player.Play();  // prepares first when needed
//
// The file is outside input and treated as hostile: it is read through the player's own file
// reader (no protocols, no other files), only the MP4 container and the H.264 decoder are
// accepted, and a file larger than `limits.maxFileBytes`, with dimensions outside
// `limits.maxWidth` x `limits.maxHeight`, or longer than `limits.maxDurationSeconds` or
// `limits.maxFrames` frames is refused from its header, before anything is decoded. A refusal,
// a missing file, or a stream that fails while decoding raises `errorReceived` with a message
// naming the file and the reason, stops the player and clears the target to transparent (the
// image shows nothing); the error is traced, and its listeners log it.
//
// Timing: while playing, the player's clock advances by the scene's frame time in each frame
// of the component, and the texture shows the last frame whose presentation time has been
// reached. At the end of the stream a looping player starts again from its first frame
// (`loopPointReached` is raised each time); a player that does not loop stops on its last
// frame, and playing it again starts from the first. Decoding runs on the main thread, one frame at
// a time as it becomes due, so what a scene shows depends only on scene time.
//
// Frames are scaled into the target's size. Without a target the player makes its own
// ARGB32 texture at the video's size when it is prepared (`texture()`).
//
// Play and pause are traced ({"k": "video", "op": "play" | "pause" | "error", "url", "error"}).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Sprite.h"

namespace glimora::media {

enum class RenderTextureFormat {
  RGB565,  // 16 bits a pixel: 5 red, 6 green, 5 blue
  ARGB32,  // 8 bits a channel
};

// A picture the player draws into and images show. It keeps the pixels in its own format and
// mirrors them into an engine texture (RGBA, rows bottom to top) for the renderer, which
// uploads it every frame it is drawn.
class RenderTexture {
 public:
  // REQUIRES: width and height 1 to 4096; depth 0, 16 or 24 (bits of the depth buffer, kept
  // for whoever renders into it; the player does not use one).
  RenderTexture(int width, int height, int depth, RenderTextureFormat format);

  int width() const { return width_; }
  int height() const { return height_; }
  int depth() const { return depth_; }
  RenderTextureFormat format() const { return format_; }

  // What a RawImage shows. Transparent until the first frame.
  const std::shared_ptr<engine::Texture>& texture() const { return texture_; }

  // Writes a whole picture, rows top to bottom: RGB565 values for an RGB565 texture, RGBA
  // bytes for an ARGB32 one. Sizes must match (else std::invalid_argument).
  void writeRgb565(std::span<const std::uint16_t> pixels);
  void writeRgba(std::span<const std::uint8_t> pixels);
  // Back to transparent.
  void clear();
  // Bumped on every write: lets a caller tell a new frame from the last one.
  std::uint64_t version() const { return version_; }

 private:
  int width_, height_, depth_;
  RenderTextureFormat format_;
  std::shared_ptr<engine::Texture> texture_;
  std::uint64_t version_ = 0;
};

// A video asset: the file behind a resource path ("Videos/SingleShot/skyshot_07").
struct VideoClip {
  std::string name;
  std::filesystem::path file;
};

// What the player accepts at most.
struct VideoLimits {
  std::uint64_t maxFileBytes = 256ull << 20;
  int maxWidth = 4096;
  int maxHeight = 4096;
  double maxDurationSeconds = 15.0 * 60.0;
  std::int64_t maxFrames = 15 * 60 * 240;
};

// What a prepared video is, from its header.
struct VideoInfo {
  int width = 0;
  int height = 0;
  double frameRate = 0.0;
  double durationSeconds = 0.0;
  std::int64_t frameCount = 0;
};

class VideoPlayer : public engine::Component {
 public:
  VideoPlayer();
  ~VideoPlayer() override;

  // The source: the clip when set, else `url` (a file path; "file://" is taken off).
  std::shared_ptr<VideoClip> clip;
  std::string url;
  bool isLooping = true;
  bool playOnAwake = false;  // plays when it first runs
  std::shared_ptr<RenderTexture> targetTexture;
  VideoLimits limits;

  engine::Event<VideoPlayer&, const std::string&> errorReceived;
  engine::Event<VideoPlayer&> prepareCompleted;
  engine::Event<VideoPlayer&> loopPointReached;

  // Opens and checks the source and makes the decoder; on success `isPrepared`, the first
  // frame is shown and `prepareCompleted` raised, else `errorReceived`. Preparing again (after
  // the source changed) starts over.
  void Prepare();
  // Prepares first when needed, then advances with scene time. Does nothing after an error
  // until the source changes (or Prepare is asked again).
  void Play();
  void Pause();
  // Pauses and goes back to the start.
  void Stop();

  bool isPrepared() const;
  bool isPlaying() const { return playing_; }
  // The player's clock, seconds from the start of the video.
  double time() const { return clock_; }
  // Frames shown since prepared (counts across loops).
  std::int64_t framesShown() const;
  const VideoInfo& info() const;
  // The source as the trace names it: the clip's name, else the url.
  std::string sourceName() const;
  // The last error's message (empty when none).
  const std::string& lastError() const { return lastError_; }
  // Where frames go: the target, else the player's own texture (null before prepared).
  std::shared_ptr<RenderTexture> texture() const;

  // Checks a file as Prepare would, without a scene: its info, or empty with the reason.
  static bool probe(const std::filesystem::path& file, const VideoLimits& limits, VideoInfo* info,
                    std::string* whyNot);

  struct Decoder;

 protected:
  void onFirstRun() override;
  void onUpdate() override;
  void onDestroyed() override;

 private:
  void fail(const std::string& why);
  std::filesystem::path sourceFile() const;

  std::unique_ptr<Decoder> decoder_;
  std::shared_ptr<RenderTexture> own_;
  std::string preparedFor_;  // the source the decoder was opened for
  std::string failedFor_;    // the source of the last error
  bool playing_ = false;
  bool failed_ = false;
  double clock_ = 0.0;
  std::string lastError_;
};

}  // namespace glimora::media
