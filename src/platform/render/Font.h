// Text for the interface: FreeType glyphs of the DejaVu fonts (regular, bold, oblique, bold
// oblique) in one glyph atlas, and the layout of styled runs into lines inside a rectangle.
//
// The fonts are looked up in GLIMORA_FONT_DIR when set, else in Debian's fonts-dejavu-core
// folder. Needs a current GL context (the atlas is a texture). Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/ui/Text.h"

namespace glimora::render {

class Font {
 public:
  // Null with the reason when no font file can be read.
  static std::unique_ptr<Font> load(std::string* whyNot = nullptr);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // One glyph quad in target pixels (origin bottom left) with its atlas coordinates.
  struct Quad {
    engine::Vec2 min, max;      // pixels
    engine::Vec2 uvMin, uvMax;  // atlas fractions
    engine::Vec4 color;
  };
  // Lays the runs out in a box of `box` (lower left `origin`, size in pixels), wrapping at
  // spaces, aligned as asked; `scale` turns the runs' sizes (canvas units) into pixels.
  // `overflow` says what happens to text larger than its box (ui::TextOverflow).
  std::vector<Quad> layout(const std::vector<ui::TextRun>& runs, ui::TextAnchor anchor,
                           engine::Vec2 origin, engine::Vec2 box, float scale, float alpha,
                           ui::TextOverflow overflow = ui::TextOverflow::Wrap);

  // A glyph placed on a line, and a line of them (the layout's working form).
  struct LaidGlyph {
    const void* glyph;
    float x;  // pen position within the line
    engine::Vec4 color;
    int face, size;
    char32_t code;
  };
  struct Line {
    std::vector<LaidGlyph> glyphs;
    float width = 0.0f;
    float height = 0.0f;  // the largest size on the line, in pixels
  };

  unsigned atlasTexture() const { return atlas_; }
  static constexpr int ATLAS_SIZE = 1024;

 private:
  Font() = default;
  struct Glyph {
    float advance = 0;
    int width = 0, height = 0, left = 0, top = 0;
    engine::Vec2 uvMin{0}, uvMax{0};
  };
  const Glyph& glyph(int face, int pixelSize, char32_t code);
  float kerning(int face, int pixelSize, char32_t a, char32_t b);
  // The runs broken into lines no wider than `width` (words whole).
  std::vector<Line> arrange(const std::vector<ui::TextRun>& runs, float width, float scale,
                            float alpha);
  void resetAtlas();

  void* library_ = nullptr;
  void* faces_[4] = {nullptr, nullptr, nullptr, nullptr};
  unsigned atlas_ = 0;
  int penX_ = 0, penY_ = 0, rowHeight_ = 0;
  std::map<std::tuple<int, int, char32_t>, Glyph> glyphs_;
};

// The code points of UTF-8 text (invalid bytes read as U+FFFD).
std::u32string decodeUtf8(std::string_view text);

}  // namespace glimora::render
