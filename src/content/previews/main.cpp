// glimora-previews OUT_DIR: writes the catalogue's preview clips (short H.264 MP4 files, the
// same bytes on every run) below OUT_DIR, at the paths the catalogue registers them under.
// Run by the build; each file is written under a temporary name and renamed when finished, so
// an interrupted run never leaves a clip that looks complete.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "content/ui/CatalogArt.h"
#include "platform/engine/MainThread.h"
#include "platform/media/Mp4Writer.h"

namespace {

using namespace glimora;

std::string writeClip(const content::PreviewClip& clip, const std::filesystem::path& out) {
  const std::filesystem::path target = out / clip.file;
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) return "cannot create " + target.parent_path().string() + ": " + ec.message();
  std::filesystem::path partial = target;
  partial += ".partial.mp4";

  media::Mp4Settings s;
  s.width = content::PREVIEW_SIZE;
  s.height = content::PREVIEW_SIZE;
  s.frameRate = content::PREVIEW_FPS;
  s.sampleRate = 8000;
  s.channelCount = 1;
  // Fireworks are thousands of small bright points on a dark sky, the hardest picture for the
  // encoder: below about 200 kbit/s the sparks smear into blocks. At 250 kbit/s a clip is
  // about 100 KB.
  s.bitRate = 250'000;
  s.keyframeInterval = 2;
  s.encoderThreads = 1;  // one thread: the same bytes on every machine
  s.waitWhenFull = true;
  std::string why;
  auto writer = media::Mp4Writer::create(partial, s, &why);
  if (!writer) return why;
  const content::BurstStyle style = content::burstStyleFor(clip.resourcePath);
  const int frames = static_cast<int>(content::PREVIEW_SECONDS * content::PREVIEW_FPS);
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / content::PREVIEW_FPS;
    auto rgb = clip.fireShow ? content::fireShowFrame(t) : content::previewFrame(style, t);
    if (std::string e = writer->commitFrame(std::move(rgb), t); !e.empty()) return e;
  }
  std::optional<media::Mp4Result> result;
  writer->FinishWriting([&](media::Mp4Result r) { result = std::move(r); });
  while (!result) {
    media::Mp4Writer::waitForFinishing();
    engine::MainThread::runPending();
  }
  if (!result->ok) return result->error;
  std::filesystem::rename(partial, target, ec);
  if (ec) return "cannot rename " + partial.string() + ": " + ec.message();
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: glimora-previews OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  for (const auto& clip : content::previewClips()) {
    if (std::string why = writeClip(clip, out); !why.empty()) {
      std::fprintf(stderr, "glimora-previews: %s: %s\n", clip.file.string().c_str(), why.c_str());
      return 1;
    }
  }
  return 0;
}
