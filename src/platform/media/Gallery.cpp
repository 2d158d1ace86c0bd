/*
 * Saves videos and pictures into album folders under a root that is either chosen or taken from
 * the environment. Names are checked before any path is built from them. A video is copied by an
 * asynchronous task whose future is kept in shared state and whose answer is posted to the main
 * thread, while a picture is encoded and written during the call.
 */
#include "platform/media/Gallery.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/engine/MainThread.h"
#include "platform/engine/Statics.h"
#include "platform/media/ImageCodec.h"

namespace glimora::media {
namespace {

struct State {
  std::optional<std::filesystem::path> root;
  // One future per video copy; finished ones are removed when the next save starts or when the
  // copies are waited for.
  std::vector<std::future<void>> copies;
};
State& state() {
  static State s;
  return s;
}
// Atomic because copies running on different threads take numbers from it.
std::atomic<unsigned> tempCounter{0};

engine::StaticsReset reset_{"Gallery", [] { Gallery::reset(); }};

// For a target "clip.mp4" the first call gives ".clip.mp4.part1" in the same folder, so two copies
// to one target never share a temporary file.
std::filesystem::path tempBeside(const std::filesystem::path& target) {
  return target.parent_path() /
         ("." + target.filename().string() + ".part" + std::to_string(++tempCounter));
}

// Copies `from` to `to` through a temporary file; every write is checked.
std::string copyAtomically(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(from, ec))
    return "gallery: " + from.string() + " is not a file";
  std::filesystem::create_directories(to.parent_path(), ec);
  if (ec) return "gallery: cannot create " + to.parent_path().string() + ": " + ec.message();
  std::filesystem::path tmp = tempBeside(to);
  auto fail = [&](std::string why) {
    // This overwrites `ec`, but a caller's message was already built from it before the call.
    std::filesystem::remove(tmp, ec);
    return why;
  };
  {
    // The inner scope closes both streams before the rename below.
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!in) return fail("gallery: cannot read " + from.string());
    if (!out) return fail("gallery: cannot write " + tmp.string());
    std::vector<char> buf(1 << 16);
    while (in) {
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      // The last read usually comes up short and ends the loop, yet its bytes still count: a
      // 100000-byte file is written as 65536 and then 34464 bytes.
      if (in.gcount() > 0) out.write(buf.data(), in.gcount());
      if (!out) return fail("gallery: writing " + to.string() + " failed (is the disk full?)");
    }
    // Reaching the end also stops the loop, so only `bad` tells a real read error from it.
    if (in.bad()) return fail("gallery: reading " + from.string() + " failed");
    out.flush();
    if (!out) return fail("gallery: writing " + to.string() + " failed (is the disk full?)");
  }
  std::filesystem::rename(tmp, to, ec);
  if (ec) return fail("gallery: cannot save " + to.string() + ": " + ec.message());
  return {};
}

}  // namespace

std::filesystem::path Gallery::root() {
  if (state().root) return *state().root;
  // A variable that is set but empty counts as unset.
  if (const char* videos = std::getenv("XDG_VIDEOS_DIR"); videos && *videos) return videos;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / "Videos";
}

void Gallery::setRoot(std::filesystem::path root) {
  state().root = std::move(root);
}

std::string Gallery::checkName(const std::string& name) {
  if (name.empty()) return "gallery: an empty name";
  if (name.size() > 128) return "gallery: a name longer than 128 bytes";
  if (name == "." || name == "..") return "gallery: the name '" + name + "' is not a file name";
  // Unsigned, so the bytes of UTF-8 letters (0x80 and up) do not turn negative and pass for
  // control characters.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return "gallery: a name with a control character";
    if (c == '/' || c == '\\') return "gallery: the name '" + name + "' holds a path separator";
  }
  return {};
}

void Gallery::saveVideo(const std::filesystem::path& file, const std::string& album,
                        const std::string& fileName, Done done) {
  std::string why = checkName(album);
  if (why.empty()) why = checkName(fileName);
  if (!why.empty()) {
    engine::MainThread::post([done = std::move(done), why] {
      if (done) done(GallerySaved{false, {}, why});
    });
    return;
  }
  // Worked out here and captured by value, so a later change of root does not move a copy in
  // flight.
  std::filesystem::path target = root() / album / (fileName + ".mp4");
  auto& copies = state().copies;
  // Drops finished copies without waiting, so the list does not grow with every save.
  std::erase_if(copies, [](std::future<void>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  // The future has to be stored: one from `std::async` blocks in its destructor until the task
  // ends, which would stall this call.
  copies.push_back(std::async(std::launch::async, [file, target, done = std::move(done)]() mutable {
    std::string error = copyAtomically(file, target);
    GallerySaved saved{error.empty(), target, error};
    engine::MainThread::post([done = std::move(done), saved = std::move(saved)]() mutable {
      if (done) done(std::move(saved));
    });
  }));
}

GallerySaved Gallery::saveImage(const engine::Texture& image, const std::string& album,
                                const std::string& fileName) {
  std::string why = checkName(album);
  if (why.empty()) why = checkName(fileName);
  if (!why.empty()) return {false, {}, why};
  std::filesystem::path target = root() / album / (fileName + ".png");
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) return {false, {}, "gallery: cannot create " + target.parent_path().string()};
  if (std::string err = writePngFile(image, target); !err.empty())
    return {false, {}, "gallery: " + err};
  return {true, target, {}};
}

void Gallery::waitForCopies() {
  // The answer is posted inside the task, so once the wait ends it is already in the main thread's
  // queue.
  for (auto& f : state().copies)
    f.wait();
  state().copies.clear();
}

void Gallery::reset() {
  waitForCopies();
  state().root.reset();
}

}  // namespace glimora::media
