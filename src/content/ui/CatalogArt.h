// The catalogue's artwork, drawn the same way every time: each sky-shot variety's colours, its
// icon (a burst on a night-sky disc), and the frames of its preview clip (a rocket climbing
// and bursting in those colours). The generator program writes the clips with these frames;
// the icons are drawn when the assets are registered.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/Sprite.h"

namespace glimora::content {

struct Rgb {
  float r, g, b;
};

// The colours of a variety, chosen by its icon or video path (the last part of the path);
// `sparks` of them cycle through the burst.
struct BurstStyle {
  std::array<Rgb, 3> colours;
  int rings = 1;        // bursts one after another (multi shots burst more than once)
  int sparks = 24;      // per ring
  bool trails = false;  // streaks fall after the burst (palms, willows)
};
BurstStyle burstStyleFor(const std::string& path);

inline constexpr int PREVIEW_SIZE = 256;
inline constexpr int PREVIEW_FPS = 15;
inline constexpr double PREVIEW_SECONDS = 2.0;
inline constexpr int ICON_SIZE = 128;

// One frame of a preview at time `t` seconds: PREVIEW_SIZE squared RGB bytes, rows top to
// bottom.
std::vector<std::uint8_t> previewFrame(const BurstStyle& style, double t);
// The fire show's preview: several bursts of different colours across the sky.
std::vector<std::uint8_t> fireShowFrame(double t);

// The icon texture (ICON_SIZE squared, RGBA, rows bottom to top).
engine::Texture iconTexture(const BurstStyle& style, const std::string& name);

// Every clip the catalogue needs: resource path -> file below the asset folder.
struct PreviewClip {
  std::string resourcePath;    // "Videos/SingleShot/skyshot_07"
  std::filesystem::path file;  // "Videos/SingleShot/skyshot_07.mp4"
  bool fireShow = false;
};
std::vector<PreviewClip> previewClips();

}  // namespace glimora::content
