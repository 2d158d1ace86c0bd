// The gallery: albums of videos and pictures the player keeps outside the game.
//
// Albums are folders under the gallery's root: the user's videos folder ($XDG_VIDEOS_DIR,
// else ~/Videos) unless the host chose another (the headless host uses the data folder's
// "gallery/"). Saving copies a file in under the given name with ".mp4" (videos) or ".png"
// (pictures): into a hidden temporary file in the album, then renamed over the final name, so
// the gallery never shows half a file. An album or file name that is empty, longer than 128
// bytes, holds '/', '\', a control character, or is "." or "..", is refused: names never
// leave their album.
//
// `saveVideo` copies on a worker thread and answers on the main thread (engine::MainThread)
// in a later frame; a failure leaves nothing in the album. `saveImage` writes at once.
// Main thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/engine/Sprite.h"

namespace glimora::media {

struct GallerySaved {
  bool ok = false;
  std::filesystem::path path;  // the file in the album
  std::string error;
};

class Gallery {
 public:
  static std::filesystem::path root();
  static void setRoot(std::filesystem::path root);

  // Why `name` is not an album or file name the gallery takes, or empty when it is.
  static std::string checkName(const std::string& name);

  using Done = std::function<void(GallerySaved saved)>;
  static void saveVideo(const std::filesystem::path& file, const std::string& album,
                        const std::string& fileName, Done done);
  static GallerySaved saveImage(const engine::Texture& image, const std::string& album,
                                const std::string& fileName);

  // Waits until every copy in flight has posted its answer (the headless host, before each
  // frame).
  static void waitForCopies();
  // Waits for copies in flight and forgets a chosen root (engine::Statics runs it).
  static void reset();
};

}  // namespace glimora::media
