/*
 * Turns an MP4 file into pictures in a render texture, paced by a clock that grows with scene
 * time. The decoder reads the file through its own callbacks, checks the header, then decodes one
 * frame at a time. It works one frame ahead: one picture is on the texture while the next waits
 * with its time, so an update mainly compares that time with the clock. Preparing, stopping and
 * looping each start the stream from its beginning. A failure on the way drops the decoder, clears
 * the texture and tells the listeners.
 */
#include "platform/media/VideoPlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/engine/Time.h"
#include "platform/engine/Trace.h"

namespace glimora::media {

// --- RenderTexture ---------------------------------------------------------------------------

RenderTexture::RenderTexture(int width, int height, int depth, RenderTextureFormat format)
    : width_(width), height_(height), depth_(depth), format_(format) {
  if (width < 1 || width > 4096 || height < 1 || height > 4096)
    throw std::invalid_argument("RenderTexture: width and height must be 1 to 4096");
  if (depth != 0 && depth != 16 && depth != 24)
    throw std::invalid_argument("RenderTexture: depth must be 0, 16 or 24");
  texture_ = std::make_shared<engine::Texture>();
  texture_->name = "RenderTexture";
  texture_->width = width;
  texture_->height = height;
  // Four bytes a pixel, all zero, so alpha is 0 and the picture starts transparent; 256 x 256
  // takes 262144 bytes.
  texture_->rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
}

void RenderTexture::writeRgb565(std::span<const std::uint16_t> pixels) {
  if (format_ != RenderTextureFormat::RGB565)
    throw std::invalid_argument("RenderTexture: RGB565 pixels for a texture of another format");
  const auto w = static_cast<std::size_t>(width_), h = static_cast<std::size_t>(height_);
  if (pixels.size() != w * h) throw std::invalid_argument("RenderTexture: wrong picture size");
  auto& out = texture_->rgba;
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint16_t* src = pixels.data() + y * w;
    // The source starts at the top row and the texture at the bottom one, so with h = 4 source row
    // 0 lands in row 3.
    std::uint8_t* dst = out.data() + (h - 1 - y) * w * 4;  // rows bottom to top
    for (std::size_t x = 0; x < w; ++x) {
      const unsigned p = src[x];
      const unsigned r = (p >> 11) & 31u, g = (p >> 5) & 63u, b = p & 31u;
      // The top bits are repeated in the low ones so that the full range is reached: red 31
      // becomes 248 | 7 = 255, where a plain shift would stop at 248. Red 16 becomes 128 | 4 =
      // 132, and 0 stays 0.
      dst[x * 4 + 0] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
      dst[x * 4 + 1] = static_cast<std::uint8_t>((g << 2) | (g >> 4));
      dst[x * 4 + 2] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
      dst[x * 4 + 3] = 255;
    }
  }
  ++version_;
}

void RenderTexture::writeRgba(std::span<const std::uint8_t> pixels) {
  if (format_ != RenderTextureFormat::ARGB32)
    throw std::invalid_argument("RenderTexture: RGBA pixels for a texture of another format");
  const auto row = static_cast<std::size_t>(width_) * 4, h = static_cast<std::size_t>(height_);
  if (pixels.size() != row * h) throw std::invalid_argument("RenderTexture: wrong picture size");
  auto& out = texture_->rgba;
  for (std::size_t y = 0; y < h; ++y)
    std::copy_n(pixels.data() + y * row, row, out.data() + (h - 1 - y) * row);
  ++version_;
}

// Counts as a write too, so a caller comparing versions notices that the picture has gone.
void RenderTexture::clear() {
  std::fill(texture_->rgba.begin(), texture_->rgba.end(), std::uint8_t{0});
  ++version_;
}

// --- The decoder -----------------------------------------------------------------------------

namespace {

std::string averror(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

constexpr int IO_BUFFER = 32 * 1024;
// Frames decoded in one update at most; a player that falls further behind (a very long
// frame) skips ahead instead of decoding the whole gap at once.
constexpr int MAX_DECODES_PER_UPDATE = 64;

}  // namespace

// Owns the open file and the FFmpeg objects for one source. After open, callers alternate
// decodeNext, which fills `frame`, and present, which puts it on a texture. The I/O context keeps
// a pointer to this object, so it must stay at one address while the file is open.
struct VideoPlayer::Decoder {
  std::FILE* file = nullptr;
  std::int64_t fileSize = 0;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* sws = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  AVRational timeBase{1, 1};
  VideoInfo info;
  VideoLimits limits;

  bool pending = false;  // `frame` holds a decoded frame not shown yet
  // Seconds from the first frame of the stream, on the same scale as the player's clock.
  double pendingTime = 0.0;
  bool drained = false;  // the decoder has given its last frame
  // The decoder has been told that no more packets come; frames it still holds may follow.
  bool flushing = false;
  // Timestamp of the first frame, taken as time zero. A rewind keeps it, so frames get the same
  // times in each loop.
  std::int64_t firstPts = AV_NOPTS_VALUE;
  // Frames decoded since the start or the last rewind; `shown` in contrast runs on across loops.
  std::int64_t decodedThisPass = 0;
  std::int64_t shown = 0;
  double lastShownTime = 0.0;
  // Scratch pictures for present, kept between frames to save an allocation for each one.
  std::vector<std::uint16_t> rgb565;
  std::vector<std::uint8_t> rgba;

  // Also cleans up after an open that failed halfway, since the unset pointers are null. The
  // format context is closed before the I/O context because it reads through it and, with custom
  // I/O, does not free it. The file goes last, as the callbacks use it.
  ~Decoder() {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (io) {
      // FFmpeg may have replaced the buffer passed in at creation, so the one the context holds
      // now is freed.
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    if (file) std::fclose(file);
  }

  static int readPacket(void* opaque, std::uint8_t* buf, int size) {
    auto* d = static_cast<Decoder*>(opaque);
    std::size_t n = std::fread(buf, 1, static_cast<std::size_t>(size), d->file);
    // Zero bytes must be turned into a code, as FFmpeg expects an explicit end-of-file value. A
    // short read is fine and returns its count.
    if (n == 0) return std::ferror(d->file) ? AVERROR(EIO) : AVERROR_EOF;
    return static_cast<int>(n);
  }
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* d = static_cast<Decoder*>(opaque);
    // With this flag FFmpeg asks for the size of the file and wants no move.
    if (whence & AVSEEK_SIZE) return d->fileSize;
    // The force flag is only a hint and would make the comparisons below fail if it stayed in.
    whence &= ~AVSEEK_FORCE;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    if (std::fseek(d->file, static_cast<long>(offset), whence) != 0) return -1;
    return std::ftell(d->file);
  }

  // Opens and checks the file from its header; nothing is decoded here.
  bool open(const std::filesystem::path& path, const VideoLimits& lim, std::string* why) {
    limits = lim;
    const std::string name = path.string();
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) {
      *why = name + " cannot be read: " + ec.message();
      return false;
    }
    // Checked before the file is opened, so an oversized one costs no more than a size lookup.
    if (size > limits.maxFileBytes) {
      *why = name + " is " + std::to_string(size) + " bytes, more than the " +
             std::to_string(limits.maxFileBytes) + " a video may have";
      return false;
    }
    fileSize = static_cast<std::int64_t>(size);
    file = std::fopen(name.c_str(), "rb");
    if (!file) {
      *why = name + " cannot be opened: " + std::generic_category().message(errno);
      return false;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER));
    io = buffer ? avio_alloc_context(buffer, IO_BUFFER, 0, this, &Decoder::readPacket, nullptr,
                                     &Decoder::seek)
                : nullptr;
    if (!io) {
      // Without an I/O context nobody else owns the buffer; av_free accepts null, which covers the
      // case where the buffer itself was not allocated.
      av_free(buffer);
      *why = "out of memory opening " + name;
      return false;
    }
    format = avformat_alloc_context();
    if (!format) {
      *why = "out of memory opening " + name;
      return false;
    }
    // The I/O context has to be in place before avformat_open_input, which then reads through it
    // instead of opening a name; that is why the name passed there is null.
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Only the MP4 family and H.264; the file reaches nothing but itself (no protocols, so no
    // references to other files or addresses).
    format->format_whitelist = av_strdup("mov,mp4,m4a,3gp,3g2,mj2");
    // The whitelists are duplicated with av_strdup because the format context frees them itself
    // when it is closed.
    format->codec_whitelist = av_strdup("h264");
    format->protocol_whitelist = av_strdup("none");
    const AVInputFormat* mp4 = av_find_input_format("mp4");
    int rc = avformat_open_input(&format, nullptr, mp4, nullptr);
    if (rc < 0) {
      format = nullptr;  // freed by avformat_open_input
      *why = name + " is not a readable MP4 file (" + averror(rc) + ")";
      return false;
    }
    stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) {
      *why = name + " has no video stream";
      return false;
    }
    AVStream* st = format->streams[stream];
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_id != AV_CODEC_ID_H264) {
      *why = name + " is not H.264 video (" + avcodec_get_name(par->codec_id) + ")";
      return false;
    }
    if (par->width <= 0 || par->height <= 0 || par->width > limits.maxWidth ||
        par->height > limits.maxHeight) {
      *why = name + " has dimensions " + std::to_string(par->width) + " x " +
             std::to_string(par->height) + ", outside 1 x 1 to " + std::to_string(limits.maxWidth) +
             " x " + std::to_string(limits.maxHeight);
      return false;
    }
    // Frame times are timestamps multiplied by this fraction, so a zero or negative part would
    // make them meaningless.
    timeBase = st->time_base;
    if (timeBase.num <= 0 || timeBase.den <= 0) {
      *why = name + " has no valid time base";
      return false;
    }
    double duration = 0.0;
    if (st->duration > 0 && st->duration != AV_NOPTS_VALUE)
      duration = static_cast<double>(st->duration) * av_q2d(timeBase);
    else if (format->duration > 0)
      duration = static_cast<double>(format->duration) / AV_TIME_BASE;
    AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate
                                                                               : st->r_frame_rate;
    double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
    // The finite test comes first in importance: a NaN duration would pass both comparisons that
    // follow.
    if (!std::isfinite(duration) || duration < 0.0 || duration > limits.maxDurationSeconds) {
      *why = name + " lasts " + std::to_string(duration) + " s, more than the " +
             std::to_string(limits.maxDurationSeconds) + " s a video may last";
      return false;
    }
    std::int64_t frames = st->nb_frames;
    // Without a stored count it is estimated and rounded up: 2.51 s at 30 frames a second gives
    // 75.3, so 76. It stays 0 when the rate is unknown too.
    if (frames <= 0 && fps > 0.0) frames = static_cast<std::int64_t>(std::ceil(duration * fps));
    if (frames > limits.maxFrames) {
      *why = name + " has " + std::to_string(frames) + " frames, more than the " +
             std::to_string(limits.maxFrames) + " a video may have";
      return false;
    }
    // The rate must end up positive, since decodeNext and frameLength divide by it. With no usable
    // rate, 50 frames in 2 s give 25; with no count or duration either, 30 is assumed.
    if (fps <= 0.0 || fps > 1000.0) fps = duration > 0 && frames > 0 ? frames / duration : 30.0;
    info = {par->width, par->height, fps, duration, frames};

    const AVCodec* decoderCodec = avcodec_find_decoder(AV_CODEC_ID_H264);
    codec = decoderCodec ? avcodec_alloc_context3(decoderCodec) : nullptr;
    if (!codec) {
      *why = "no H.264 decoder for " + name;
      return false;
    }
    if ((rc = avcodec_parameters_to_context(codec, par)) < 0) {
      *why = name + ": " + averror(rc);
      return false;
    }
    // One thread: frames come out as soon as they are fed, and the stream in the file, not
    // the header, is what the decoder allocates for, so it is held to the same bounds.
    codec->thread_count = 1;
    // The cast makes the product 64-bit; the default limits give 4096 x 4096 = 16777216 pixels.
    codec->max_pixels = static_cast<std::int64_t>(limits.maxWidth) * limits.maxHeight;
    if ((rc = avcodec_open2(codec, decoderCodec, nullptr)) < 0) {
      *why = name + ": the decoder refused the stream (" + averror(rc) + ")";
      return false;
    }
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (!packet || !frame) {
      *why = "out of memory opening " + name;
      return false;
    }
    return true;
  }

  // Decodes the next frame into `frame` (pending). False at the end of the stream (`drained`)
  // or on an error (`why` set).
  bool decodeNext(std::string* why) {
    pending = false;
    if (drained) return false;
    while (true) {
      int rc = avcodec_receive_frame(codec, frame);
      if (rc == 0) {
        // The stream may change its size midway; the header's size is the one that was checked and
        // reported.
        if (frame->width != info.width || frame->height != info.height) {
          *why = "a frame of " + std::to_string(frame->width) + " x " +
                 std::to_string(frame->height) + " in a video of " + std::to_string(info.width) +
                 " x " + std::to_string(info.height);
          return false;
        }
        // Counted as frames arrive and held to limits.maxFrames, so a wrong count in the header
        // cannot stretch the stream beyond the limit.
        if (++decodedThisPass > limits.maxFrames) {
          *why = "more frames than the header announced";
          return false;
        }
        std::int64_t pts = frame->best_effort_timestamp;
        // Without a timestamp the position in this pass decides: the third frame at 30 frames a
        // second is at 2 / 30, about 0.067 s.
        if (pts == AV_NOPTS_VALUE) {
          pendingTime = static_cast<double>(decodedThisPass - 1) / info.frameRate;
        } else {
          if (firstPts == AV_NOPTS_VALUE) firstPts = pts;
          // With a time base of 1/15360, a first timestamp of 1024 and this one at 1536, the time
          // is 512 / 15360, about 0.033 s.
          pendingTime = static_cast<double>(pts - firstPts) * av_q2d(timeBase);
        }
        pending = true;
        return true;
      }
      if (rc == AVERROR_EOF) {
        drained = true;
        return false;
      }
      if (rc != AVERROR(EAGAIN)) {
        *why = "the video cannot be decoded (" + averror(rc) + ")";
        return false;
      }
      if (flushing) {
        drained = true;
        return false;
      }
      rc = av_read_frame(format, packet);
      if (rc == AVERROR_EOF) {
        flushing = true;
        // A null packet starts draining: the decoder may hold back frames to put them in display
        // order, and the next passes of the loop collect them.
        avcodec_send_packet(codec, nullptr);
        continue;
      }
      if (rc < 0) {
        *why = "the file cannot be read (" + averror(rc) + ")";
        return false;
      }
      // Packets of sound or other streams are dropped, but still have to be released.
      if (packet->stream_index != stream) {
        av_packet_unref(packet);
        continue;
      }
      rc = avcodec_send_packet(codec, packet);
      // The decoder keeps its own reference to the data, so the packet is emptied here whether or
      // not it was accepted.
      av_packet_unref(packet);
      if (rc < 0 && rc != AVERROR(EAGAIN)) {
        *why = "the video cannot be decoded (" + averror(rc) + ")";
        return false;
      }
    }
  }

  // Returns to the start of the stream but decodes nothing: the caller must call decodeNext before
  // there is a frame to show.
  bool rewind(std::string* why) {
    int rc = av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
    // Some files refuse the plain seek, so a second try accepts any position up to timestamp 0.
    if (rc < 0) rc = avformat_seek_file(format, stream, INT64_MIN, 0, 0, 0);
    if (rc < 0) {
      *why = "the video cannot go back to its start (" + averror(rc) + ")";
      return false;
    }
    // Drops frames left from before the seek and ends draining; a drained decoder would otherwise
    // go on reporting the end of the stream.
    avcodec_flush_buffers(codec);
    pending = drained = flushing = false;
    decodedThisPass = 0;
    return true;
  }

  // Converts the pending frame into the texture.
  bool present(RenderTexture& target, std::string* why) {
    const bool is565 = target.format() == RenderTextureFormat::RGB565;
    const AVPixelFormat out = is565 ? AV_PIX_FMT_RGB565 : AV_PIX_FMT_RGBA;
    // The context is reused while sizes and formats stay the same and rebuilt when they change,
    // for example after a new target texture was set.
    sws = sws_getCachedContext(sws, frame->width, frame->height,
                               static_cast<AVPixelFormat>(frame->format), target.width(),
                               target.height(), out, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) {
      *why = "the video's pictures cannot be converted";
      return false;
    }
    const auto pixels = static_cast<std::size_t>(target.width()) * target.height();
    std::uint8_t* dst[4] = {};
    int stride[4] = {};
    if (is565) {
      rgb565.resize(pixels);
      dst[0] = reinterpret_cast<std::uint8_t*>(rgb565.data());
      // Bytes in a row, not pixels: two a pixel here, four for RGBA.
      stride[0] = target.width() * 2;
    } else {
      rgba.resize(pixels * 4);
      dst[0] = rgba.data();
      stride[0] = target.width() * 4;
    }
    // sws_scale returns the number of rows written, so a smaller number means an incomplete
    // picture.
    if (sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride) !=
        target.height()) {
      *why = "the video's pictures cannot be converted";
      return false;
    }
    if (is565)
      target.writeRgb565(rgb565);
    else
      target.writeRgba(rgba);
    // onUpdate uses this time to work out when the last frame has been seen long enough.
    lastShownTime = pendingTime;
    ++shown;
    pending = false;
    return true;
  }

  double frameLength() const { return info.frameRate > 0 ? 1.0 / info.frameRate : 1.0 / 30.0; }
};

// --- VideoPlayer -----------------------------------------------------------------------------

VideoPlayer::VideoPlayer() = default;
// Defined here, where Decoder is a complete type, because the unique_ptr needs that to delete it.
VideoPlayer::~VideoPlayer() = default;

// Compares names, so assigning another clip or url makes the open decoder count as outdated
// without any call to the player.
bool VideoPlayer::isPrepared() const {
  return decoder_ != nullptr && preparedFor_ == sourceName();
}

std::int64_t VideoPlayer::framesShown() const {
  return decoder_ ? decoder_->shown : 0;
}

// Without a decoder this refers to a shared empty value. With one, the reference is good only
// until the decoder is replaced or dropped.
const VideoInfo& VideoPlayer::info() const {
  static const VideoInfo none;
  return decoder_ ? decoder_->info : none;
}

std::string VideoPlayer::sourceName() const {
  if (clip) return clip->name.empty() ? clip->file.string() : clip->name;
  return url;
}

std::filesystem::path VideoPlayer::sourceFile() const {
  if (clip) return clip->file;
  std::string_view u = url;
  // Only the seven characters of the prefix go, so an absolute path keeps its leading slash.
  if (u.starts_with("file://")) u.remove_prefix(7);
  return std::filesystem::path(std::string(u));
}

std::shared_ptr<RenderTexture> VideoPlayer::texture() const {
  return targetTexture ? targetTexture : own_;
}

// The player's state is settled before the event is raised, so a listener sees it stopped and
// unprepared, and may set another source and prepare again. Remembering the failed source lets
// Play ignore further requests for it.
void VideoPlayer::fail(const std::string& why) {
  decoder_.reset();
  preparedFor_.clear();
  playing_ = false;
  failed_ = true;
  failedFor_ = sourceName();
  lastError_ = why;
  // There is no texture yet when no target is set and nothing was ever prepared.
  if (auto t = texture()) t->clear();
  engine::Trace::emit("video", {{"op", "error"}, {"url", sourceName()}, {"error", why}});
  errorReceived.raise(*this, why);
}

// Builds the new decoder in a local variable and hands it over only when the first picture is
// shown, so a failure leaves no half-ready decoder behind. On success `playing_` is left alone: a
// player that was playing carries on with the new source from clock 0.
void VideoPlayer::Prepare() {
  decoder_.reset();
  preparedFor_.clear();
  failed_ = false;
  clock_ = 0.0;
  if (!clip && url.empty()) {
    fail("the video player has no clip or url to play");
    return;
  }
  auto d = std::make_unique<Decoder>();
  std::string why;
  if (!d->open(sourceFile(), limits, &why)) {
    fail(why);
    return;
  }
  if (!targetTexture) {
    // A texture of the right size is kept, so images that already show it need no update.
    if (!own_ || own_->width() != d->info.width || own_->height() != d->info.height)
      own_ = std::make_shared<RenderTexture>(d->info.width, d->info.height, 0,
                                             RenderTextureFormat::ARGB32);
  }
  const std::string file = sourceFile().string();
  // Shows the first frame at once. Reaching the end here leaves `why` empty, which means the
  // stream had no frame at all.
  if (!d->decodeNext(&why) || !d->present(*texture(), &why)) {
    fail(file + ": " + (why.empty() ? "the video holds no pictures" : why));
    return;
  }
  // Fetches the waiting second frame. An empty `why` is no failure here: the video simply has one
  // picture.
  if (!d->decodeNext(&why) && !why.empty()) {
    fail(file + ": " + why);
    return;
  }
  decoder_ = std::move(d);
  preparedFor_ = sourceName();
  prepareCompleted.raise(*this);
}

void VideoPlayer::Play() {
  if (!isPrepared()) {
    // A failed source stays failed until it changes or is prepared again: retrying on every
    // play would repeat the same error.
    if (failed_ && failedFor_ == sourceName()) return;
    Prepare();
    if (!isPrepared()) return;
  }
  if (playing_) return;
  // At the end of a clip that does not loop, playing again starts from the beginning.
  if (decoder_ && !decoder_->pending && decoder_->drained) Stop();
  // Stop can fail while rewinding, and then the decoder is gone.
  if (!decoder_) return;
  playing_ = true;
  engine::Trace::emit("video", {{"op", "play"}, {"url", sourceName()}});
}

void VideoPlayer::Pause() {
  if (!playing_) return;
  playing_ = false;
  engine::Trace::emit("video", {{"op", "pause"}, {"url", sourceName()}});
}

// Leaves the decoder as Prepare does: the first frame shown, the second waiting, the clock at 0. A
// one-picture video has no second frame, which is accepted as long as `why` is empty.
void VideoPlayer::Stop() {
  Pause();
  if (decoder_) {
    std::string why;
    if (!decoder_->rewind(&why) || !decoder_->decodeNext(&why) ||
        !decoder_->present(*texture(), &why) || (!decoder_->decodeNext(&why) && !why.empty()))
      fail(sourceFile().string() + ": " + why);
  }
  clock_ = 0.0;
}

void VideoPlayer::onFirstRun() {
  if (playOnAwake) Play();
}

// Runs until the next frame lies in the future, the stream rests on its last frame, or the pass
// limit is reached. With frames at 0.033, 0.067 and 0.100 s and the clock at 0.08, the first two
// are presented in turn and the third stays pending.
void VideoPlayer::onUpdate() {
  if (!playing_ || !decoder_) return;
  Decoder& d = *decoder_;
  clock_ += engine::Time::deltaTime();
  std::string why;
  const std::string file = sourceFile().string();
  for (int decodes = 0; decodes < MAX_DECODES_PER_UPDATE; ++decodes) {
    if (d.pending) {
      // The small tolerance keeps rounding in the summed clock from delaying a frame by a whole
      // update.
      if (d.pendingTime > clock_ + engine::Time::EPSILON) break;
      // The frame is due: show it only when the one after it is not due as well.
      if (!d.present(*texture(), &why)) return fail(file + ": " + why);
      if (!d.decodeNext(&why) && !why.empty()) return fail(file + ": " + why);
      continue;
    }
    // The stream has ended: the last frame stays until its time is up.
    const double end = std::max(d.info.durationSeconds, d.lastShownTime + d.frameLength());
    // The later of two ends counts: with a header duration of 2.0 s and a last frame at 2.0 s
    // lasting 0.04 s, the end is 2.04 s. This also covers a header without a duration.
    if (clock_ + engine::Time::EPSILON < end) break;
    if (!isLooping) {
      playing_ = false;
      // The clock rests exactly on the end, and the drained decoder tells Play to start over next
      // time.
      clock_ = end;
      return;
    }
    // The overrun is carried into the next round so loops do not drift: clock 2.02 with end 2.0
    // continues at 0.02. The max removes a tiny negative left by the tolerance.
    clock_ = std::max(0.0, clock_ - end);
    if (!d.rewind(&why) || !d.decodeNext(&why)) {
      return fail(file + ": " + (why.empty() ? "the video holds no pictures" : why));
    }
    loopPointReached.raise(*this);
    // `d` may refer to a deleted decoder after the listeners have run, so only its address is
    // compared before it is used again.
    if (decoder_.get() != &d || !playing_) return;  // a listener changed the source or stopped
  }
  // At 30 frames a second the margin is 64 / 30, about 2.13 s. With the clock at 10 and the next
  // frame at 5, the clock drops to 5; with the next frame at 8.5 it stays, and later updates catch
  // up.
  if (d.pending && d.pendingTime + d.frameLength() * MAX_DECODES_PER_UPDATE < clock_) {
    // Far behind: take up from the next frame instead of catching up over many frames.
    clock_ = d.pendingTime;
  }
}

// Closes the file at once instead of waiting for the component's memory to be released; the
// texture stays for images that hold it.
void VideoPlayer::onDestroyed() {
  decoder_.reset();
  playing_ = false;
}

// Uses a temporary decoder that closes the file on return. Only the header is checked, so a file
// accepted here can still fail in Prepare when its frames are decoded. Both output pointers may be
// null.
bool VideoPlayer::probe(const std::filesystem::path& file, const VideoLimits& limits,
                        VideoInfo* info, std::string* whyNot) {
  Decoder d;
  std::string why;
  if (!d.open(file, limits, &why)) {
    if (whyNot) *whyNot = why;
    return false;
  }
  if (info) *info = d.info;
  return true;
}

}  // namespace glimora::media
