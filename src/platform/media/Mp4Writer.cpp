/*
 * Records H.264 video and AAC sound into an MP4 file through FFmpeg, encoding on a worker thread
 * owned by each writer. Creating a writer opens the encoders, writes the header and starts the
 * worker. Commits check their input and queue jobs under one mutex, and the worker encodes them in
 * order. The first encoding error is kept and refuses later commits. Finishing queues a last job
 * that drains the encoders, writes the index and posts the result to the main thread. A writer
 * destroyed without being finished abandons its queue and deletes its file.
 */
#include "platform/media/Mp4Writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/engine/MainThread.h"

namespace glimora::media {
namespace {

std::string avError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// Returns the first setting that is out of range, or empty. The lower bounds also keep later
// divisions by the frame rate and the sample rate away from zero.
std::string checkSettings(const Mp4Settings& s) {
  auto bad = [](const char* what, long long v) {
    return std::string("MP4 writer: ") + what + " " + std::to_string(v) + " is out of range";
  };
  // Both sides must be even because YUV 4:2:0 keeps one colour sample for each 2 x 2 block: a 640
  // x 480 frame has 320 x 240 colour planes.
  if (s.width < 16 || s.width > 4096 || s.width % 2) return bad("width (even, 16-4096)", s.width);
  if (s.height < 16 || s.height > 4096 || s.height % 2)
    return bad("height (even, 16-4096)", s.height);
  if (s.frameRate < 1 || s.frameRate > 240) return bad("frame rate (1-240)", s.frameRate);
  if (s.sampleRate < 8000 || s.sampleRate > 96000)
    return bad("sample rate (8000-96000)", s.sampleRate);
  if (s.channelCount < 1 || s.channelCount > 2) return bad("channel count (1-2)", s.channelCount);
  if (s.bitRate < 20000 || s.bitRate > 100000000) return bad("bit rate", s.bitRate);
  if (s.keyframeInterval < 1 || s.keyframeInterval > 60)
    return bad("key-frame interval (1-60 s)", s.keyframeInterval);
  if (s.encoderThreads < 1 || s.encoderThreads > 16)
    return bad("encoder threads (1-16)", s.encoderThreads);
  if (s.queueFrames < 1 || s.queueFrames > 64)
    return bad("queue length (1-64)", static_cast<long long>(s.queueFrames));
  return {};
}

// Writers asked to finish whose answer is not posted yet.
struct Finishing {
  std::mutex mutex;
  std::condition_variable changed;
  // Raised when a finish is accepted and lowered after its answer is posted.
  int count = 0;
};
Finishing& finishingWriters() {
  static Finishing f;
  return f;
}

}  // namespace

struct Mp4Writer::Impl {
  // One unit of work for the worker: `rgb` and `pts` matter for a Video job, `samples` for an
  // Audio job, and Finish carries nothing.
  struct Job {
    enum Kind { Video, Audio, Finish } kind;
    std::vector<std::uint8_t> rgb;
    std::vector<float> samples;
    std::int64_t pts = 0;
  };

  Mp4Settings settings;
  std::filesystem::path path;

  // --- Output file (worker thread after create) ---
  std::FILE* file = nullptr;
  // Where the next write lands. The muxer may seek back to patch earlier bytes, so this can be
  // below `fileSize`, which holds the furthest end reached.
  std::int64_t filePos = 0;
  std::int64_t fileSize = 0;
  // Set by `writePacket` so that `writeError` can name the cause instead of giving FFmpeg's
  // general text.
  bool diskFull = false;
  AVIOContext* avio = nullptr;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* venc = nullptr;
  AVCodecContext* aenc = nullptr;
  AVStream* vst = nullptr;
  AVStream* ast = nullptr;
  SwsContext* sws = nullptr;
  AVFrame* vframe = nullptr;
  AVFrame* aframe = nullptr;
  AVPacket* packet = nullptr;
  std::vector<float> pendingAudio;  // interleaved, not yet a whole encoder frame
  // Counts samples per channel handed to the encoder so far; it is both the next sound frame's
  // time and the length of the sound.
  std::int64_t audioPts = 0;
  std::int64_t framesWritten = 0;
  // In frame periods; -1 makes the video's length come out as 0 when no frame was written.
  std::int64_t lastWrittenPts = -1;
  bool headerWritten = false;

  // --- Shared with the committing threads (under `mutex`) ---
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable room;  // a queued frame was taken
  std::deque<Job> jobs;
  // Counts frames still in `jobs`; the one the worker is encoding is no longer included.
  std::size_t queuedFrames = 0;
  std::size_t queuedSamples = 0;  // sound values waiting for the encoder
  std::int64_t dropped = 0;
  // Minus infinity lets any valid first timestamp pass the order check, 0 included.
  double lastVideoTs = -INFINITY;
  double lastAudioTs = -INFINITY;
  // Starts below 0 so that a frame at pts 0 is accepted.
  std::int64_t lastQueuedPts = -1;
  bool finishing = false;
  bool abandon = false;
  bool finished = false;  // the file is complete and closed
  // Empty while all is well. Once set it refuses further commits and makes the worker skip
  // everything but a finish.
  std::string error;
  std::vector<std::vector<std::uint8_t>> pool;  // encoded frames' buffers, for reuse
  Done done;
  std::thread worker;

  ~Impl() { release(); }

  // Each pointer is null after it is freed, so this can run again from `complete`, the writer's
  // destructor and `~Impl`. The muxer context goes before the I/O context it points to.
  void release() {
    if (sws) sws_freeContext(sws), sws = nullptr;
    av_frame_free(&vframe);
    av_frame_free(&aframe);
    av_packet_free(&packet);
    avcodec_free_context(&venc);
    avcodec_free_context(&aenc);
    if (fmt) avformat_free_context(fmt), fmt = nullptr;
    if (avio) {
      // Freed through the context, because FFmpeg may have replaced the buffer that `open`
      // allocated.
      av_freep(&avio->buffer);
      avio_context_free(&avio);
    }
    if (file) std::fclose(file), file = nullptr;
  }

  static int writePacket(void* opaque, std::uint8_t* buf, int size) {
    auto* self = static_cast<Impl*>(opaque);
    std::uint64_t limit = self->settings.maxFileBytes;
    // A limit of 0 means none. With a limit of 1000 and a position of 900, a write of 200 bytes is
    // refused as if the disk were full.
    if (limit && static_cast<std::uint64_t>(self->filePos + size) > limit) {
      self->diskFull = true;
      return AVERROR(ENOSPC);
    }
    if (std::fwrite(buf, 1, static_cast<std::size_t>(size), self->file) !=
        static_cast<std::size_t>(size)) {
      self->diskFull = errno == ENOSPC;
      return AVERROR(errno ? errno : EIO);
    }
    self->filePos += size;
    if (self->filePos > self->fileSize) self->fileSize = self->filePos;
    return size;
  }

  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<Impl*>(opaque);
    // FFmpeg asks for the size this way; the position must not move.
    if (whence & AVSEEK_SIZE) return self->fileSize;
    // The force flag is only a hint, and must be cleared before `whence` is compared with the
    // plain seek modes.
    whence &= ~AVSEEK_FORCE;
    std::int64_t target = offset;
    if (whence == SEEK_CUR)
      target = self->filePos + offset;
    else if (whence == SEEK_END)
      target = self->fileSize + offset;
    else if (whence != SEEK_SET)
      return AVERROR(EINVAL);
    if (target < 0 || std::fseek(self->file, static_cast<long>(target), SEEK_SET) != 0)
      return AVERROR(EIO);
    self->filePos = target;
    return target;
  }

  // Runs on the creating thread before the worker exists. On failure it leaves what it has built
  // so far, and `create` calls `release` and removes the file.
  std::string open() {
    file = std::fopen(path.c_str(), "wb");
    if (!file) return "MP4 writer: cannot create " + path.string() + ": " + std::strerror(errno);
    constexpr int AVIO_BUFFER = 1 << 16;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(AVIO_BUFFER));
    if (!buffer) return "MP4 writer: out of memory";
    avio =
        avio_alloc_context(buffer, AVIO_BUFFER, 1, this, nullptr, &Impl::writePacket, &Impl::seek);
    if (!avio) {
      av_free(buffer);
      return "MP4 writer: out of memory";
    }
    int rc = avformat_alloc_output_context2(&fmt, nullptr, "mp4", nullptr);
    if (rc < 0 || !fmt) return "MP4 writer: no MP4 muxer: " + avError(rc);
    fmt->pb = avio;
    // Tells FFmpeg that the I/O context belongs to the caller; `release` frees it.
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;

    const Mp4Settings& s = settings;
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) return "MP4 writer: FFmpeg has no libx264 encoder";
    venc = avcodec_alloc_context3(h264);
    if (!venc) return "MP4 writer: out of memory";
    venc->width = s.width;
    venc->height = s.height;
    venc->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame period, which is the unit of a job's `pts`.
    venc->time_base = AVRational{1, s.frameRate};
    venc->framerate = AVRational{s.frameRate, 1};
    venc->bit_rate = s.bitRate;
    // Counted in frames: an interval of 2 s at 30 frames a second gives 60.
    venc->gop_size = s.keyframeInterval * s.frameRate;
    // Without B-frames, packets leave the encoder in the order the frames went in.
    venc->max_b_frames = 0;
    venc->thread_count = s.encoderThreads;
    // MP4 keeps the codec's setup data in the file header, not in the packets. The flag has to be
    // set before the encoder is opened.
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The speed the recording needs in real time on a phone-class budget; the bit rate, not
    // the preset, sets the quality at this size.
    av_opt_set(venc->priv_data, "preset", "ultrafast", 0);
    av_opt_set(venc->priv_data, "tune", "zerolatency", 0);
    if ((rc = avcodec_open2(venc, h264, nullptr)) < 0)
      return "MP4 writer: cannot open the H.264 encoder: " + avError(rc);

    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac) return "MP4 writer: FFmpeg has no AAC encoder";
    aenc = avcodec_alloc_context3(aac);
    if (!aenc) return "MP4 writer: out of memory";
    aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    aenc->sample_rate = s.sampleRate;
    av_channel_layout_default(&aenc->ch_layout, s.channelCount);
    aenc->bit_rate = 64000 * s.channelCount;
    aenc->time_base = AVRational{1, s.sampleRate};
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((rc = avcodec_open2(aenc, aac, nullptr)) < 0)
      return "MP4 writer: cannot open the AAC encoder: " + avError(rc);

    vst = avformat_new_stream(fmt, nullptr);
    ast = avformat_new_stream(fmt, nullptr);
    if (!vst || !ast) return "MP4 writer: out of memory";
    vst->time_base = venc->time_base;
    vst->avg_frame_rate = venc->framerate;
    ast->time_base = aenc->time_base;
    // Must follow the opening of both encoders, which fills in the setup data copied here.
    if ((rc = avcodec_parameters_from_context(vst->codecpar, venc)) < 0 ||
        (rc = avcodec_parameters_from_context(ast->codecpar, aenc)) < 0)
      return "MP4 writer: " + avError(rc);

    sws = sws_getContext(s.width, s.height, AV_PIX_FMT_RGB24, s.width, s.height, AV_PIX_FMT_YUV420P,
                         SWS_BILINEAR, nullptr, nullptr, nullptr);
    vframe = av_frame_alloc();
    aframe = av_frame_alloc();
    packet = av_packet_alloc();
    if (!sws || !vframe || !aframe || !packet) return "MP4 writer: out of memory";
    // The format and size must be set before `av_frame_get_buffer`, which works out the planes
    // from them.
    vframe->format = AV_PIX_FMT_YUV420P;
    vframe->width = s.width;
    vframe->height = s.height;
    if ((rc = av_frame_get_buffer(vframe, 0)) < 0) return "MP4 writer: " + avError(rc);
    aframe->format = AV_SAMPLE_FMT_FLTP;
    aframe->sample_rate = s.sampleRate;
    // Known only once the AAC encoder is open; it is the number of samples per channel in a full
    // frame.
    aframe->nb_samples = aenc->frame_size;
    if ((rc = av_channel_layout_copy(&aframe->ch_layout, &aenc->ch_layout)) < 0 ||
        (rc = av_frame_get_buffer(aframe, 0)) < 0)
      return "MP4 writer: " + avError(rc);

    if ((rc = avformat_write_header(fmt, nullptr)) < 0) return writeError("header", rc);
    headerWritten = true;
    return {};
  }

  std::string writeError(const char* what, int rc) {
    if (diskFull) return std::string("MP4 writer: the disk is full (writing the ") + what + ")";
    return std::string("MP4 writer: writing the ") + what + " failed: " + avError(rc);
  }

  // Sends one frame (or null to drain) and writes every packet that comes out.
  std::string encode(AVCodecContext* enc, AVStream* st, AVFrame* frame) {
    int rc = avcodec_send_frame(enc, frame);
    if (rc < 0) return std::string("MP4 writer: the encoder failed: ") + avError(rc);
    // Taking packets until the encoder wants more input (EAGAIN) also leaves it ready for the next
    // frame. After a null frame the loop ends with EOF.
    while (true) {
      rc = avcodec_receive_packet(enc, packet);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
      if (rc < 0) return std::string("MP4 writer: the encoder failed: ") + avError(rc);
      // The muxer may choose another time base for the stream when it writes the header. From 1/30
      // to 1/15360, for example, a pts of 2 becomes 1024.
      av_packet_rescale_ts(packet, enc->time_base, st->time_base);
      packet->stream_index = st->index;
      // Takes over the packet's data and leaves the packet blank, even on an error, so it can be
      // reused without an unref.
      rc = av_interleaved_write_frame(fmt, packet);
      if (rc < 0) return writeError(st == vst ? "video" : "sound", rc);
    }
  }

  std::string encodeVideo(const Job& job) {
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame
    // its own copy before it is overwritten.
    int rc = av_frame_make_writable(vframe);
    if (rc < 0) return "MP4 writer: " + avError(rc);
    const std::uint8_t* src[1] = {job.rgb.data()};
    const int stride[1] = {settings.width * 3};
    // Input and output have the same size, so only the pixel format changes. Rows are tightly
    // packed, 1920 bytes each at a width of 640, and keep their order.
    sws_scale(sws, src, stride, 0, settings.height, vframe->data, vframe->linesize);
    vframe->pts = job.pts;
    std::string err = encode(venc, vst, vframe);
    if (err.empty()) {
      ++framesWritten;
      lastWrittenPts = job.pts;
    }
    return err;
  }

  void recycle(std::vector<std::uint8_t>&& buffer) {
    std::lock_guard lock(mutex);
    // Keeps at most as many spare buffers as the queue can hold; a surplus one is freed by its
    // owner.
    if (pool.size() < settings.queueFrames) pool.push_back(std::move(buffer));
  }

  // Cuts the pending sound into encoder frames and keeps the remainder for the next call. With
  // stereo and 1024-sample frames, 2500 values give one frame of 2048 values and leave 452; a
  // flush sends those as a short last frame of 226 samples.
  std::string encodeAudioFrames(bool flush) {
    const int ch = settings.channelCount;
    const std::size_t frameSize = static_cast<std::size_t>(aenc->frame_size);
    std::size_t offset = 0;
    while (pendingAudio.size() - offset >= frameSize * ch ||
           (flush && pendingAudio.size() > offset)) {
      // Never 0 inside the loop, because `commitSamples` accepts only whole frames of all
      // channels; a stray value would make a flush loop forever.
      std::size_t n = std::min(frameSize, (pendingAudio.size() - offset) / ch);
      int rc = av_frame_make_writable(aframe);
      if (rc < 0) return "MP4 writer: " + avError(rc);
      aframe->nb_samples = static_cast<int>(n);
      for (int c = 0; c < ch; ++c) {
        auto* plane = reinterpret_cast<float*>(aframe->data[c]);
        for (std::size_t i = 0; i < n; ++i) {
          float v = pendingAudio[offset + i * ch + c];
          // Splits interleaved sound into one plane per channel. Infinities and NaN become
          // silence, and the rest is limited to -1 to 1.
          plane[i] = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        }
      }
      // Sound is laid end to end from 0; the timestamps given to `commitSamples` serve only its
      // order check and do not place the samples.
      aframe->pts = audioPts;
      audioPts += static_cast<std::int64_t>(n);
      offset += n * ch;
      std::string err = encode(aenc, ast, aframe);
      if (!err.empty()) return err;
    }
    pendingAudio.erase(pendingAudio.begin(), pendingAudio.begin() + static_cast<long>(offset));
    return {};
  }

  // The order matters: leftover sound goes in first, then both encoders are drained, and only then
  // can the trailer index every packet. Each later step runs only if the earlier ones succeeded.
  std::string finish() {
    std::string err = encodeAudioFrames(true);
    if (err.empty()) err = encode(venc, vst, nullptr);
    if (err.empty()) err = encode(aenc, ast, nullptr);
    if (err.empty()) {
      int rc = av_write_trailer(fmt);
      if (rc < 0) err = writeError("index", rc);
    }
    if (err.empty()) {
      // Buffered bytes may fail to reach the disk only now, so the I/O context, the flush and the
      // close are each checked.
      avio_flush(avio);
      if (avio->error < 0) err = writeError("end", avio->error);
    }
    if (err.empty() && std::fflush(file) != 0)
      err = std::string("MP4 writer: cannot write ") + path.string() + ": " + std::strerror(errno);
    // Cleared before the close so that `release` does not close the file a second time.
    std::FILE* f = std::exchange(file, nullptr);
    if (std::fclose(f) != 0 && err.empty())
      err = std::string("MP4 writer: cannot close ") + path.string() + ": " + std::strerror(errno);
    return err;
  }

  void run() {
    std::string err;
    while (true) {
      Job job;
      {
        std::unique_lock lock(mutex);
        // Being abandoned wins over queued jobs: the worker leaves without encoding them and
        // without posting an answer.
        wake.wait(lock, [&] { return abandon || !jobs.empty(); });
        if (abandon) return;
        job = std::move(jobs.front());
        jobs.pop_front();
        if (job.kind == Job::Video) {
          --queuedFrames;
          // Room appears when a frame is taken, not when it is encoded, so a waiting `commitFrame`
          // can go on while the worker is busy.
          room.notify_all();
        } else if (job.kind == Job::Audio) {
          queuedSamples -= job.samples.size();
        }
        if (!error.empty() && job.kind != Job::Finish) continue;  // failed: only wait to finish
      }
      if (job.kind == Job::Finish) {
        bool alreadyFailed;
        {
          std::lock_guard lock(mutex);
          alreadyFailed = !error.empty();
          err = error;
        }
        if (!alreadyFailed) err = finish();
        complete(err);
        return;
      }
      if (job.kind == Job::Video) {
        // Encoding runs without the mutex, so commits are not held up by it.
        err = encodeVideo(job);
        recycle(std::move(job.rgb));
      } else {
        pendingAudio.insert(pendingAudio.end(), job.samples.begin(), job.samples.end());
        err = encodeAudioFrames(false);
      }
      if (!err.empty()) {
        std::lock_guard lock(mutex);
        error = err;
        // Drop the queued work, but not a finish already asked for: it still has to answer.
        std::erase_if(jobs, [](const Job& j) { return j.kind != Job::Finish; });
        queuedFrames = 0;
        queuedSamples = 0;
        // Wakes a `commitFrame` waiting for room, which then sees the error and returns it.
        room.notify_all();
      }
    }
  }

  // Runs on the worker as its last act, after a finish that succeeded or failed.
  void complete(const std::string& err) {
    Mp4Result result;
    result.ok = err.empty();
    result.error = err;
    result.path = path;
    result.framesWritten = framesWritten;
    // The longer of sound and video. At 48000 Hz, 96000 samples last 2 s; at 30 frames a second a
    // last pts of 59 also gives 2 s, since that frame lasts one period.
    result.durationSeconds = std::max(static_cast<double>(audioPts) / settings.sampleRate,
                                      static_cast<double>(lastWrittenPts + 1) / settings.frameRate);
    Done cb;
    {
      std::lock_guard lock(mutex);
      result.framesDropped = dropped;
      finished = result.ok;
      if (!result.ok && error.empty()) error = err;
      cb = std::move(done);
    }
    if (!result.ok) {
      // Still open when the recording had failed before the finish, because `finish` was then
      // never called.
      if (file) std::fclose(file), file = nullptr;
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
    // Done before the answer is posted, so the callback finds the file closed.
    release();
    engine::MainThread::post([cb = std::move(cb), result = std::move(result)]() mutable {
      if (cb) cb(std::move(result));
    });
    std::lock_guard lock(finishingWriters().mutex);
    // Lowered only after the post, so whoever waits for a count of 0 finds the answer already
    // queued.
    --finishingWriters().count;
    finishingWriters().changed.notify_all();
  }

  // REQUIRES: `mutex` held.
  std::string refuseIfClosed(const char* what) const {
    // Checked before the error, so a commit after a finish gets this message even if the recording
    // also failed.
    if (finishing) return std::string("MP4 writer: ") + what + " after the recording was finished";
    if (!error.empty()) return std::string("MP4 writer: ") + what + " refused: " + error;
    return {};
  }
};

Mp4Writer::Mp4Writer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::shared_ptr<Mp4Writer> Mp4Writer::create(const std::filesystem::path& path,
                                             const Mp4Settings& settings, std::string* whyNot) {
  static std::once_flag quiet;
  // The log level is shared by the whole process, so it is set just once.
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
  auto fail = [&](std::string why) -> std::shared_ptr<Mp4Writer> {
    if (whyNot) *whyNot = std::move(why);
    return nullptr;
  };
  if (std::string why = checkSettings(settings); !why.empty()) return fail(why);
  if (path.empty()) return fail("MP4 writer: no file path given");
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  impl->path = path;
  if (std::string why = impl->open(); !why.empty()) {
    impl->release();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return fail(why);
  }
  // The `Impl` stays at the same address when its `unique_ptr` moves into the writer, so the
  // worker and FFmpeg's I/O callbacks can keep a plain pointer to it.
  Impl* raw = impl.get();
  // Started last, so the worker finds the file and encoders fully set up.
  impl->worker = std::thread([raw] { raw->run(); });
  return std::shared_ptr<Mp4Writer>(new Mp4Writer(std::move(impl)));
}

Mp4Writer::~Mp4Writer() {
  if (!impl_) return;
  bool complete;
  {
    std::lock_guard lock(impl_->mutex);
    complete = impl_->finished;
    // A writer already asked to finish is not abandoned: its worker still goes through the
    // remaining jobs and answers.
    if (!impl_->finishing) impl_->abandon = true;
  }
  impl_->wake.notify_all();
  if (impl_->worker.joinable()) impl_->worker.join();
  if (!complete) {
    impl_->release();
    std::error_code ec;
    std::filesystem::remove(impl_->path, ec);
  }
}

const Mp4Settings& Mp4Writer::settings() const {
  return impl_->settings;
}
const std::filesystem::path& Mp4Writer::path() const {
  return impl_->path;
}

// Gives a buffer of the exact frame size, 921600 bytes for 640 x 480. A reused one still holds an
// old picture, so the caller must fill all of it.
std::vector<std::uint8_t> Mp4Writer::frameBuffer() {
  Impl& m = *impl_;
  const std::size_t size = static_cast<std::size_t>(m.settings.width) * m.settings.height * 3;
  {
    std::lock_guard lock(m.mutex);
    if (!m.pool.empty()) {
      std::vector<std::uint8_t> b = std::move(m.pool.back());
      m.pool.pop_back();
      b.resize(size);
      return b;
    }
  }
  return std::vector<std::uint8_t>(size);
}

std::string Mp4Writer::commitFrame(std::span<const std::uint8_t> rgb, double timestamp) {
  // Copies the pixels; the overload taking a vector avoids that, and its buffer can return to the
  // pool after encoding.
  return commitFrame(std::vector<std::uint8_t>(rgb.begin(), rgb.end()), timestamp);
}

std::string Mp4Writer::commitFrame(std::vector<std::uint8_t>&& rgb, double timestamp) {
  Impl& m = *impl_;
  const std::size_t expected = static_cast<std::size_t>(m.settings.width) * m.settings.height * 3;
  if (rgb.size() != expected)
    return "MP4 writer: a frame of " + std::to_string(rgb.size()) + " bytes, expected " +
           std::to_string(expected) + " (" + std::to_string(m.settings.width) + " x " +
           std::to_string(m.settings.height) + " RGB)";
  if (!std::isfinite(timestamp) || timestamp < 0)
    return "MP4 writer: a frame with an invalid timestamp";
  std::unique_lock lock(m.mutex);
  // Waiting releases the mutex so the worker can take frames. An error ends the wait too, or the
  // caller could hang on a worker that has stopped encoding.
  if (m.settings.waitWhenFull)
    m.room.wait(lock, [&] { return m.queuedFrames < m.settings.queueFrames || !m.error.empty(); });
  if (std::string why = m.refuseIfClosed("a frame"); !why.empty()) return why;
  if (timestamp < m.lastVideoTs)
    return "MP4 writer: a frame at " + std::to_string(timestamp) + " s arrived after one at " +
           std::to_string(m.lastVideoTs) + " s";
  // Recorded even when the frame is then skipped or dropped, so the order check covers those
  // frames too.
  m.lastVideoTs = timestamp;
  // Rounds to the nearest frame period. At 30 frames a second, 0.034 s and 0.040 s both give 1, so
  // the second is skipped without being counted as dropped.
  auto pts = static_cast<std::int64_t>(std::llround(timestamp * m.settings.frameRate));
  // Frames closer together than one frame period: the first one of the period stands.
  if (pts <= m.lastQueuedPts) return {};
  // Reached with a full queue only when `waitWhenFull` is off. `lastQueuedPts` is left alone, so
  // another frame for the same period may still be taken.
  if (m.queuedFrames >= m.settings.queueFrames) {
    ++m.dropped;
    return {};
  }
  m.lastQueuedPts = pts;
  Impl::Job job{Impl::Job::Video, std::move(rgb), {}, pts};
  m.jobs.push_back(std::move(job));
  ++m.queuedFrames;
  m.wake.notify_one();
  return {};
}

std::string Mp4Writer::commitSamples(std::span<const float> samples, double timestamp) {
  Impl& m = *impl_;
  if (samples.size() % static_cast<std::size_t>(m.settings.channelCount) != 0)
    return "MP4 writer: a sample buffer of " + std::to_string(samples.size()) +
           " values is not whole frames of " + std::to_string(m.settings.channelCount) +
           " channels";
  if (!std::isfinite(timestamp) || timestamp < 0)
    return "MP4 writer: a sample buffer with an invalid timestamp";
  std::lock_guard lock(m.mutex);
  if (std::string why = m.refuseIfClosed("a sample buffer"); !why.empty()) return why;
  if (timestamp < m.lastAudioTs)
    return "MP4 writer: a sample buffer at " + std::to_string(timestamp) +
           " s arrived after one at " + std::to_string(m.lastAudioTs) + " s";
  m.lastAudioTs = timestamp;
  // An empty buffer still moves the last timestamp forward, but queues nothing.
  if (samples.empty()) return {};
  // A stalled encoder must not let the sound pile up without end.
  const std::size_t backlogLimit = static_cast<std::size_t>(MAX_SOUND_BACKLOG_SECONDS) *
                                   m.settings.sampleRate * m.settings.channelCount;
  // Measured in single values: a second of stereo at 48000 Hz counts as 96000.
  if (m.queuedSamples + samples.size() > backlogLimit)
    return "MP4 writer: the encoder is " + std::to_string(MAX_SOUND_BACKLOG_SECONDS) +
           " s of sound behind; a sample buffer was dropped";
  m.queuedSamples += samples.size();
  m.jobs.push_back(
      Impl::Job{Impl::Job::Audio, {}, std::vector<float>(samples.begin(), samples.end()), 0});
  m.wake.notify_one();
  return {};
}

void Mp4Writer::FinishWriting(Done done) {
  Impl& m = *impl_;
  {
    std::lock_guard lock(m.mutex);
    if (!m.finishing) {
      m.finishing = true;
      {
        std::lock_guard f(finishingWriters().mutex);
        // Counted before the job can be seen, so the worker cannot lower the count first. The
        // writer's mutex is taken before this one; `complete` never holds both, so the two cannot
        // deadlock.
        ++finishingWriters().count;
      }
      m.done = std::move(done);
      // Goes behind everything already queued, so earlier frames and sound are encoded first.
      m.jobs.push_back(Impl::Job{Impl::Job::Finish, {}, {}, 0});
      m.wake.notify_one();
      return;
    }
  }
  // A repeated finish gets its own failed result; the first call's callback and file are not
  // touched.
  Mp4Result result;
  result.path = m.path;
  result.error = "MP4 writer: the recording is already finished";
  engine::MainThread::post([done = std::move(done), result = std::move(result)]() mutable {
    if (done) done(std::move(result));
  });
}

void Mp4Writer::waitForFinishing() {
  std::unique_lock lock(finishingWriters().mutex);
  // Covers every writer in the process, and returns at once when none is finishing.
  finishingWriters().changed.wait(lock, [] { return finishingWriters().count == 0; });
}

bool Mp4Writer::failed() const {
  std::lock_guard lock(impl_->mutex);
  // Becomes true as soon as the worker meets an error, without waiting for a finish.
  return !impl_->error.empty();
}
std::string Mp4Writer::error() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->error;
}
std::int64_t Mp4Writer::framesDropped() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->dropped;
}

}  // namespace glimora::media
