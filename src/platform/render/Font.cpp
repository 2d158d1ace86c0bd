/*
 * Turns styled text runs into textured quads, with FreeType drawing the glyphs and one GL texture
 * holding them. Layout first breaks the runs into lines, which pulls glyphs through a cache keyed
 * by face, pixel size and code point; a miss renders the glyph and packs it into the atlas. The
 * finished lines are then aligned in the box and turned into quads that carry the cached atlas
 * coordinates. The cache and the atlas pen describe the same texture, so they are reset together.
 * Loading, drawing and destruction all call GL and need its context current.
 */
#include "platform/render/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "platform/render/Gl.h"

namespace glimora::render {
namespace {

// The order is the face index that arrange() computes: bold adds 1 and italic adds 2, so bold
// italic is 3.
const char* const FACE_FILES[4] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                                   "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"};

std::filesystem::path fontDir() {
  // A variable that is set but empty counts as unset.
  if (const char* dir = std::getenv("GLIMORA_FONT_DIR"); dir && *dir) return dir;
  return "/usr/share/fonts/truetype/dejavu";
}

}  // namespace

std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the number of continuation bytes; -1 marks a stray
    // continuation byte or an impossible lead.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask narrows with the length: 0x1F, 0x0F, 0x07. For E2 80 A6 the lead leaves 2, then
    // 0x80, then 0x2026.
    char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      // Skips only the lead byte, so a valid character right after a truncated sequence is still
      // decoded.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::unique_ptr<Font> Font::load(std::string* whyNot) {
  std::unique_ptr<Font> font(new Font());
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib)) {
    if (whyNot) *whyNot = "FreeType could not start";
    return nullptr;
  }
  // Stored before any face is opened, so that the early return below releases the library through
  // the destructor.
  font->library_ = lib;
  const auto dir = fontDir();
  for (int i = 0; i < 4; ++i) {
    FT_Face face = nullptr;
    const auto file = (dir / FACE_FILES[i]).string();
    if (FT_New_Face(lib, file.c_str(), 0, &face)) {
      if (i == 0) {
        if (whyNot) *whyNot = "cannot read the font " + file + " (fonts-dejavu-core is needed)";
        return nullptr;
      }
      face = static_cast<FT_Face>(font->faces_[0]);  // a missing style falls back to regular
      // The slot stays null so that the destructor does not free the regular face twice; glyph()
      // and kerning() read null as "use face 0".
      font->faces_[i] = nullptr;
      continue;
    }
    font->faces_[i] = face;
  }
  glGenTextures(1, &font->atlas_);
  glBindTexture(GL_TEXTURE_2D, font->atlas_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, ATLAS_SIZE, ATLAS_SIZE, 0, GL_RED, GL_UNSIGNED_BYTE,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The texture was allocated without data, so its content is undefined until this clears it and
  // sets the pen.
  font->resetAtlas();
  return font;
}

Font::~Font() {
  // Faces go before the library, because FT_Done_FreeType also destroys the faces still open in
  // it.
  for (void* f : faces_) {
    if (f) FT_Done_Face(static_cast<FT_Face>(f));
  }
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
  if (atlas_) glDeleteTextures(1, &atlas_);
}

// Empties the cache along with the texture, since cached coordinates would point at erased texels.
// The pen starts at 1 to keep an empty border, and the zeros keep linear filtering from picking up
// old pixels in the gaps between glyphs.
void Font::resetAtlas() {
  glyphs_.clear();
  penX_ = 1;
  penY_ = 1;
  rowHeight_ = 0;
  std::vector<std::uint8_t> zeros(static_cast<std::size_t>(ATLAS_SIZE) * ATLAS_SIZE, 0);
  glBindTexture(GL_TEXTURE_2D, atlas_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, ATLAS_SIZE, ATLAS_SIZE, GL_RED, GL_UNSIGNED_BYTE,
                  zeros.data());
}

const Font::Glyph& Font::glyph(int face, int pixelSize, char32_t code) {
  auto key = std::make_tuple(face, pixelSize, code);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  FT_Face f = static_cast<FT_Face>(faces_[face] ? faces_[face] : faces_[0]);
  // A face holds one current size, shared by all callers, so it is set again on each miss.
  FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize));
  Glyph g;
  FT_UInt index = FT_Get_Char_Index(f, code);
  // Index 0 means the face lacks the character, and a question mark stands in for it.
  if (index == 0 && code != U' ') index = FT_Get_Char_Index(f, U'?');
  // On failure the glyph keeps its zero advance and size and is cached that way, so it is not
  // tried again.
  if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT) == 0 &&
      FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) == 0) {
    const FT_Bitmap& bm = f->glyph->bitmap;
    // FreeType gives 26.6 fixed point: 640 is 10 pixels.
    g.advance = static_cast<float>(f->glyph->advance.x) / 64.0f;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.left = f->glyph->bitmap_left;
    g.top = f->glyph->bitmap_top;
    // A space has no bitmap and takes no atlas room, but keeps its advance. The upper limit also
    // ends the retry below: the largest size let through, 1021, fits an empty atlas, as 1 + 1021 +
    // 1 is below 1024.
    if (g.width > 0 && g.height > 0 && g.width < ATLAS_SIZE - 2 && g.height < ATLAS_SIZE - 2) {
      // Glyphs are packed in rows. With the pen at 1000, a glyph 30 wide reaches 1031, so a new
      // row starts one texel past the tallest glyph of this one.
      if (penX_ + g.width + 1 >= ATLAS_SIZE) {
        penX_ = 1;
        penY_ += rowHeight_ + 1;
        rowHeight_ = 0;
      }
      if (penY_ + g.height + 1 >= ATLAS_SIZE) {
        // Full: start again; the glyphs of this frame are uploaded anew as they are asked for.
        resetAtlas();
        return glyph(face, pixelSize, code);
      }
      std::vector<std::uint8_t> rows(static_cast<std::size_t>(g.width) * g.height);
      for (int y = 0; y < g.height; ++y) {
        // The bitmap's pitch may be larger than its width, so rows are copied one by one into a
        // tight buffer.
        std::copy_n(bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch, g.width,
                    rows.begin() + static_cast<std::ptrdiff_t>(y) * g.width);
      }
      glBindTexture(GL_TEXTURE_2D, atlas_);
      // Rows have no padding; at GL's default alignment of 4, a row 5 wide would be read as 8
      // bytes.
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexSubImage2D(GL_TEXTURE_2D, 0, penX_, penY_, g.width, g.height, GL_RED, GL_UNSIGNED_BYTE,
                      rows.data());
      const float s = 1.0f / ATLAS_SIZE;
      g.uvMin = {penX_ * s, penY_ * s};
      g.uvMax = {(penX_ + g.width) * s, (penY_ + g.height) * s};
      penX_ += g.width + 1;
      rowHeight_ = std::max(rowHeight_, g.height);
    }
  }
  return glyphs_.emplace(key, g).first->second;
}

float Font::kerning(int face, int pixelSize, char32_t a, char32_t b) {
  FT_Face f = static_cast<FT_Face>(faces_[face] ? faces_[face] : faces_[0]);
  if (!FT_HAS_KERNING(f)) return 0.0f;
  // Kerning is scaled to the face's current size, which the last glyph() miss may have left at
  // another value.
  FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixelSize));
  FT_Vector k{};
  FT_Get_Kerning(f, FT_Get_Char_Index(f, a), FT_Get_Char_Index(f, b), FT_KERNING_DEFAULT, &k);
  return static_cast<float>(k.x) / 64.0f;
}

std::vector<Font::Line> Font::arrange(const std::vector<ui::TextRun>& runs, float width,
                                      float scale, float alpha) {
  std::vector<Line> lines(1);
  // Words are placed whole: a word that does not fit starts a new line (a word longer than
  // the box stays on its own line, overflowing, rather than being cut).
  std::vector<LaidGlyph> word;
  float wordWidth = 0.0f, wordHeight = 0.0f;
  char32_t previous = 0;
  auto flushWord = [&] {
    Line& line = lines.back();
    // An empty line takes any word, however long. The half pixel absorbs rounding: in a width of
    // 100, 100.4 stays and 101 wraps.
    if (!line.glyphs.empty() && line.width + wordWidth > width + 0.5f) {
      // Drop the space that ended the line.
      while (!line.glyphs.empty() && line.glyphs.back().code == U' ') {
        // The width falls back to where the space began, so centred and right-aligned lines ignore
        // it.
        line.width = line.glyphs.back().x;
        line.glyphs.pop_back();
      }
      lines.emplace_back();
    }
    Line& target = lines.back();
    for (auto g : word) {
      g.x += target.width;
      target.glyphs.push_back(g);
    }
    target.width += wordWidth;
    target.height = std::max(target.height, wordHeight);
    word.clear();
    wordWidth = 0.0f;
    wordHeight = 0.0f;
  };
  // Nothing is flushed between runs, so a word that changes style halfway still wraps as one.
  for (const auto& run : runs) {
    const int face = (run.bold ? 1 : 0) + (run.italic ? 2 : 0);
    const int px = std::clamp(static_cast<int>(std::lround(run.size * scale)), 1, 512);
    engine::Vec4 color = run.color;
    color.a *= alpha;
    for (char32_t c : decodeUtf8(run.text)) {
      if (c == U'\n') {
        flushWord();
        // Gives a blank line the height of its run's text.
        lines.back().height = std::max(lines.back().height, static_cast<float>(px));
        lines.emplace_back();
        previous = 0;
        continue;
      }
      const Glyph& g = glyph(face, px, c);
      float kern = previous ? kerning(face, px, previous, c) : 0.0f;
      // Here x counts from the start of the word; flushWord() shifts it to its place on the line.
      word.push_back({&g, wordWidth + kern, color, face, px, c});
      wordWidth += g.advance + kern;
      wordHeight = std::max(wordHeight, static_cast<float>(px));
      previous = c;
      if (c == U' ') flushWord();
    }
  }
  flushWord();
  for (auto& l : lines) {
    if (l.height == 0.0f) l.height = runs.empty() ? 0.0f : runs.front().size * scale;
  }
  return lines;
}

namespace {

float heightOf(const std::vector<Font::Line>& lines) {
  float total = 0.0f;
  for (const auto& l : lines)
    total += l.height * 1.2f;
  return total;
}

bool fits(const std::vector<Font::Line>& lines, engine::Vec2 box) {
  if (heightOf(lines) > box.y + 0.5f) return false;
  return std::all_of(lines.begin(), lines.end(),
                     [&](const Font::Line& l) { return l.width <= box.x + 0.5f; });
}

}  // namespace

std::vector<Font::Quad> Font::layout(const std::vector<ui::TextRun>& runs, ui::TextAnchor anchor,
                                     engine::Vec2 origin, engine::Vec2 box, float scale,
                                     float alpha, ui::TextOverflow overflow) {
  std::vector<Line> lines;
  if (overflow == ui::TextOverflow::Ellipsis) {
    // One line: as much as fits, then an ellipsis.
    std::vector<ui::TextRun> flat = runs;
    for (auto& r : flat)
      std::replace(r.text.begin(), r.text.end(), '\n', ' ');
    // With no newlines and an unlimited width, everything lands on the first line.
    lines = arrange(flat, std::numeric_limits<float>::max(), scale, alpha);
    Line& line = lines.front();
    if (line.width > box.x + 0.5f && !line.glyphs.empty()) {
      const Font::LaidGlyph last = line.glyphs.back();
      const Glyph& dots = glyph(last.face, last.size, U'\u2026');
      auto endOf = [](const LaidGlyph& g) {
        return g.x + static_cast<const Glyph*>(g.glyph)->advance;
      };
      // Leaves room for the dots and drops spaces before them: with a box of 100 and dots 12 wide,
      // the kept text ends by 88.
      while (!line.glyphs.empty() && (endOf(line.glyphs.back()) + dots.advance > box.x ||
                                      line.glyphs.back().code == U' ')) {
        line.glyphs.pop_back();
      }
      const float x = line.glyphs.empty() ? 0.0f : endOf(line.glyphs.back());
      line.glyphs.push_back({&dots, x, last.color, last.face, last.size, U'\u2026'});
      line.width = x + dots.advance;
    }
  } else {
    lines = arrange(runs, box.x, scale, alpha);
    // Shrinking text steps its size down until it fits its box, to half size at most.
    for (float f = 0.9f; overflow == ui::TextOverflow::Shrink && !fits(lines, box) && f > 0.45f;
         f -= 0.1f) {
      lines = arrange(runs, box.x, scale * f, alpha);
    }
  }

  const float total = heightOf(lines);
  const int a = static_cast<int>(anchor);
  const int column = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
  float top = origin.y + box.y;
  // A box 100 high with 40 of text starts at 70 and ends at 30, leaving equal margins.
  if (row == 1) top = origin.y + (box.y + total) * 0.5f;
  if (row == 2) top = origin.y + total;

  std::vector<Quad> quads;
  float y = top;
  for (auto& l : lines) {
    const float lineHeight = l.height * 1.2f;
    // For a height of 10 at y 100, the line's bottom is 88 and the baseline 90.8, which leaves
    // room for descenders.
    const float baseline = y - lineHeight + l.height * 0.28f;
    float x = origin.x;
    if (column == 1) x = origin.x + (box.x - l.width) * 0.5f;
    if (column == 2) x = origin.x + box.x - l.width;
    for (auto& lg : l.glyphs) {
      const auto& g = *static_cast<const Glyph*>(lg.glyph);
      if (g.width == 0 || g.height == 0) continue;
      // Whole pixels make atlas texels line up with the target, so linear filtering does not blur
      // the glyph.
      const float gx = std::round(x + lg.x) + static_cast<float>(g.left);
      const float gy = std::round(baseline) + static_cast<float>(g.top);
      // Atlas rows run top of glyph first, so the top of the quad takes uvMin.y.
      quads.push_back({{gx, gy - static_cast<float>(g.height)},
                       {gx + static_cast<float>(g.width), gy},
                       {g.uvMin.x, g.uvMax.y},
                       {g.uvMax.x, g.uvMin.y},
                       lg.color});
    }
    y -= lineHeight;
  }
  return quads;
}

}  // namespace glimora::render
