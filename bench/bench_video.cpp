// Recording: H.264 + AAC encoding of 1080 x 1920 frames at the recorder's settings on two
// encoder threads (frames per second; real time needs 60), and what recording costs the main
// thread per frame (the frame source's commit, the renderer's readback excluded, and with a
// copy the size of a readback for comparison).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/engine/Engine.h"
#include "platform/engine/MainThread.h"
#include "platform/fx/Camera.h"
#include "platform/media/CameraFrameSource.h"
#include "platform/media/Mp4Writer.h"

namespace {

using namespace glimora;

constexpr int W = 1080, H = 1920;

media::Mp4Settings recorderSettings() {
  media::Mp4Settings s;
  s.width = W, s.height = H, s.frameRate = 60, s.sampleRate = 48000, s.channelCount = 2;
  s.bitRate = 10'000'000, s.keyframeInterval = 3, s.encoderThreads = 2;
  return s;
}

std::filesystem::path benchFile(const char* name) {
  return std::filesystem::temp_directory_path() /
         (std::string("glimora-bench-") + name + "-" + std::to_string(::getpid()) + ".mp4");
}

// A night scene with moving bright sparks: flat dark areas and detail that changes.
void paint(std::vector<std::uint8_t>& rgb, int frame) {
  for (int y = 0; y < H; ++y) {
    std::uint8_t* row = rgb.data() + static_cast<std::size_t>(y) * W * 3;
    const auto base = static_cast<std::uint8_t>(10 + y * 30 / H);
    std::memset(row, base, static_cast<std::size_t>(W) * 3);
  }
  for (int i = 0; i < 400; ++i) {
    int x = (i * 7919 + frame * (i % 13 + 1) * 3) % (W - 8);
    int y = (i * 104729 + frame * (i % 7 + 1) * 5) % (H - 8);
    for (int dy = 0; dy < 6; ++dy)
      std::memset(rgb.data() + (static_cast<std::size_t>(y + dy) * W + x) * 3, 240, 18);
  }
}

void drain(std::optional<media::Mp4Result>& result) {
  while (!result) {
    engine::MainThread::runPending();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// One second of video per iteration, finished file included.
void BM_Encode1080x1920TwoThreads(benchmark::State& state) {
  engine::Log::setEchoToStderr(false);
  std::vector<std::vector<std::uint8_t>> frames(8, std::vector<std::uint8_t>(W * H * 3));
  for (int i = 0; i < 8; ++i)
    paint(frames[i], i * 4);
  std::vector<float> sound(800 * 2, 0.1f);
  const auto path = benchFile("encode");
  std::int64_t total = 0;
  for (auto _ : state) {
    media::Mp4Settings s = recorderSettings();
    s.waitWhenFull = true;  // every frame is encoded; the loop runs at the encoder's pace
    std::string why;
    auto writer = media::Mp4Writer::create(path, s, &why);
    if (!writer) {
      state.SkipWithError(why.c_str());
      return;
    }
    for (int f = 0; f < 60; ++f) {
      writer->commitFrame(frames[f % 8], f / 60.0);
      writer->commitSamples(sound, f / 60.0);
    }
    std::optional<media::Mp4Result> result;
    writer->FinishWriting([&](media::Mp4Result r) { result = std::move(r); });
    drain(result);
    if (!result->ok) {
      state.SkipWithError(result->error.c_str());
      return;
    }
    total += 60;
  }
  std::filesystem::remove(path);
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Encode1080x1920TwoThreads)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

// A frame of a scene being recorded, as the main thread sees it: the frame itself and the
// frame source's commit. The writer runs as in a real-time recording (frames dropped, never
// waited for, when the encoder falls behind).
void recorderFrame(benchmark::State& state, bool copyReadback) {
  engine::Log::setEchoToStderr(false);
  engine::Scene scene;
  auto& camera = scene.createObject("Main Camera").addComponent<fx::Camera>();
  std::vector<std::uint8_t> rendered(W * H * 3);
  paint(rendered, 0);
  media::FrameCapture::setProvider(
      [&](const fx::Camera&, int w, int h, media::RgbImage& out) -> std::string {
        out.width = w, out.height = h;
        out.rgb.resize(static_cast<std::size_t>(w) * h * 3);
        if (copyReadback) std::memcpy(out.rgb.data(), rendered.data(), rendered.size());
        return {};
      });
  double t = 0;
  media::RealtimeClock::setSource([&] { return t; });
  const auto path = benchFile(copyReadback ? "frame-copy" : "frame");
  std::string why;
  auto writer = media::Mp4Writer::create(path, recorderSettings(), &why);
  if (!writer) {
    state.SkipWithError(why.c_str());
    return;
  }
  auto clock = std::make_shared<media::RealtimeClock>();
  media::CameraFrameSource source(scene, writer, clock, {camera.handleAs<fx::Camera>()});
  for (auto _ : state) {
    scene.tick(1.0 / 60);
    t += 1.0 / 60;
  }
  source.Dispose();
  std::optional<media::Mp4Result> result;
  writer->FinishWriting([&](media::Mp4Result r) { result = std::move(r); });
  drain(result);
  std::filesystem::remove(path);
  media::FrameCapture::reset();
}

void BM_RecorderMainThreadPerFrame(benchmark::State& state) {
  recorderFrame(state, false);
}
void BM_RecorderMainThreadPerFrameWithReadbackCopy(benchmark::State& state) {
  recorderFrame(state, true);
}
BENCHMARK(BM_RecorderMainThreadPerFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(240)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RecorderMainThreadPerFrameWithReadbackCopy)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(240)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The empty frame alone, for the ratio.
void BM_EmptySceneFrame(benchmark::State& state) {
  engine::Scene scene;
  scene.createObject("Main Camera").addComponent<fx::Camera>();
  for (auto _ : state)
    scene.tick(1.0 / 60);
}
BENCHMARK(BM_EmptySceneFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
