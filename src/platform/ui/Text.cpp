/*
 * Turns a label's raw text into styled runs and caches them until an input changes. The parser
 * scans once from left to right, keeping the current style and a stack of the styles to return to
 * when tags close; whatever it can't read as a tag passes through as text. The setters with code
 * here only store a value and mark the cache stale, so the parsing cost falls on the next call
 * that reads the runs. Plain text is built from the same runs, so it agrees with what they hold.
 */
#include "platform/ui/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Trace.h"

namespace glimora::ui {
namespace {

struct NamedColor {
  std::string_view name;
  std::uint32_t rgba;
};

// The colour names rich text has always accepted.
constexpr NamedColor NAMED_COLORS[] = {
    {"aqua", 0x00ffffff},    {"black", 0x000000ff},     {"blue", 0x0000ffff},
    {"brown", 0xa52a2aff},   {"cyan", 0x00ffffff},      {"darkblue", 0x0000a0ff},
    {"fuchsia", 0xff00ffff}, {"green", 0x008000ff},     {"grey", 0x808080ff},
    {"gray", 0x808080ff},    {"lightblue", 0xadd8e6ff}, {"lime", 0x00ff00ff},
    {"magenta", 0xff00ffff}, {"maroon", 0x800000ff},    {"navy", 0x000080ff},
    {"olive", 0x808000ff},   {"orange", 0xffa500ff},    {"purple", 0x800080ff},
    {"red", 0xff0000ff},     {"silver", 0xc0c0c0ff},    {"teal", 0x008080ff},
    {"white", 0xffffffff},   {"yellow", 0xffff00ff},
};

// Red is the top byte and alpha the lowest: 0xffa500ff gives 1.0, 165/255 (about 0.65), 0.0 and
// 1.0.
Color fromRgba(std::uint32_t v) {
  return {static_cast<float>((v >> 24) & 0xff) / 255.0f,
          static_cast<float>((v >> 16) & 0xff) / 255.0f,
          static_cast<float>((v >> 8) & 0xff) / 255.0f, static_cast<float>(v & 0xff) / 255.0f};
}

// Strips one matching pair only. The length check keeps a lone quote character from counting as
// both ends. The result views the caller's characters, so it must not outlive them.
std::string_view unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

std::optional<float> parseSize(std::string_view v) {
  v = unquote(v);
  if (v.empty()) return std::nullopt;
  float out = 0.0f;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  // The number must fill the whole value, so "12px" is refused. from_chars also reads "inf" and
  // "nan", hence the finite check.
  if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(out) || out <= 0.0f) {
    return std::nullopt;
  }
  return out;
}

enum class Tag { Bold, Italic, Color, Size };

// `style` is the style in force before the tag opened, which is what closing it restores.
struct Frame {
  Tag tag;
  TextRun style;
};

}  // namespace

std::optional<Color> parseColor(std::string_view text) {
  text = unquote(text);
  if (text.empty()) return std::nullopt;
  if (text.front() == '#') {
    std::string_view hex = text.substr(1);
    // from_chars would stop quietly at the first bad digit, so all are checked beforehand. A bare
    // "#" passes here and is refused by the length switch, as are values too long for 32 bits.
    if (!std::all_of(hex.begin(), hex.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
      return std::nullopt;
    }
    std::uint32_t v = 0;
    std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
    switch (hex.size()) {
      case 3: {  // #rgb: each digit doubled
        std::uint32_t r = (v >> 8) & 0xf, g = (v >> 4) & 0xf, b = v & 0xf;
        // Times 17 repeats a hex digit: 0xa * 17 = 170 = 0xaa.
        return fromRgba((r * 17) << 24 | (g * 17) << 16 | (b * 17) << 8 | 0xff);
      }
      case 6:
        return fromRgba(v << 8 | 0xff);
      case 8:
        return fromRgba(v);
      default:
        return std::nullopt;
    }
  }
  // The table is in lower case, so names match in any case.
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& n : NAMED_COLORS) {
    if (n.name == lower) return fromRgba(n.rgba);
  }
  return std::nullopt;
}

namespace {
TextRun baseRun(const Color& color, float size, FontStyle style) {
  TextRun base;
  base.bold = style == FontStyle::Bold || style == FontStyle::BoldAndItalic;
  base.italic = style == FontStyle::Italic || style == FontStyle::BoldAndItalic;
  base.color = color;
  base.size = size;
  return base;
}
}  // namespace

std::vector<TextRun> parseRichText(std::string_view text, const Color& baseColor, float baseSize,
                                   FontStyle baseStyle, float sizeTagScale) {
  const TextRun base = baseRun(baseColor, baseSize, baseStyle);

  std::vector<TextRun> runs;
  std::vector<Frame> stack;
  TextRun current = base;

  // Joins a piece to the previous run when the styles are equal, so a stray '<' or an empty
  // <b></b> doesn't split the text into extra runs.
  auto emit = [&](std::string_view piece) {
    if (piece.empty()) return;
    if (!runs.empty()) {
      TextRun& last = runs.back();
      if (last.bold == current.bold && last.italic == current.italic &&
          last.colored == current.colored && last.color == current.color &&
          last.size == current.size) {
        last.text += piece;
        return;
      }
    }
    TextRun r = current;
    r.text = std::string(piece);
    runs.push_back(std::move(r));
  };

  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t lt = text.find('<', i);
    if (lt == std::string_view::npos) {
      emit(text.substr(i));
      break;
    }
    emit(text.substr(i, lt - i));
    std::size_t gt = text.find('>', lt + 1);
    if (gt == std::string_view::npos) {
      emit(text.substr(lt));
      break;
    }
    std::string_view body = text.substr(lt + 1, gt - lt - 1);
    bool understood = false;
    if (!body.empty() && body.front() == '/') {
      std::string_view name = body.substr(1);
      std::optional<Tag> tag;
      if (name == "b")
        tag = Tag::Bold;
      else if (name == "i")
        tag = Tag::Italic;
      else if (name == "color")
        tag = Tag::Color;
      else if (name == "size")
        tag = Tag::Size;
      // A closing tag closes the innermost open tag of its kind (and what was opened inside).
      if (tag) {
        // Searches from the innermost tag outwards. In "<b><i>x</b>y", </b> also drops the italic,
        // so y is plain and a later </i> finds nothing to close and is shown.
        for (std::size_t k = stack.size(); k-- > 0;) {
          if (stack[k].tag == *tag) {
            current = stack[k].style;
            stack.resize(k);
            understood = true;
            break;
          }
        }
      }
    } else if (body == "b" || body == "i") {
      // The old style is saved before the flag changes; the other way round, closing the tag would
      // restore the bold or italic.
      stack.push_back({body == "b" ? Tag::Bold : Tag::Italic, current});
      (body == "b" ? current.bold : current.italic) = true;
      understood = true;
    } else if (body.rfind("color=", 0) == 0) {
      if (auto c = parseColor(body.substr(6))) {
        stack.push_back({Tag::Color, current});
        current.color = *c;
        current.colored = true;
        understood = true;
      }
    } else if (body.rfind("size=", 0) == 0) {
      if (auto s = parseSize(body.substr(5))) {
        stack.push_back({Tag::Size, current});
        // Only tag sizes are scaled, not the base size: <size=20> at scale 1.5 gives 30.
        current.size = *s * sizeTagScale;
        understood = true;
      }
    }
    if (understood) {
      i = gt + 1;
    } else {
      // Not a tag: the '<' is text, and scanning goes on right after it.
      emit(text.substr(lt, 1));
      // Going on just after the '<', not after the '>', lets a real tag inside the rejected piece
      // count: in "<<b>x" the first '<' is text and x is bold.
      i = lt + 1;
    }
  }
  return runs;
}

void Text::setText(std::string text) {
  // Setting the same text again keeps the cached runs and emits no trace.
  if (text == text_) return;
  text_ = std::move(text);
  runsValid_ = false;
  if (engine::Trace::active() && !name().empty()) {
    engine::Trace::emit("ui", {{"op", "text"}, {"path", object().path()}, {"value", text_}});
  }
}

void Text::setRichText(bool on) {
  richText_ = on;
  runsValid_ = false;
}

void Text::setFontSize(float size) {
  fontSize_ = size;
  runsValid_ = false;
}

void Text::setSizeTagScale(float scale) {
  sizeTagScale_ = scale;
  runsValid_ = false;
}

void Text::setFontStyle(FontStyle s) {
  fontStyle_ = s;
  runsValid_ = false;
}

// Rebuilds the cached runs only when stale. The colour is compared with the one used last time, so
// a colour change is noticed without a setter here clearing the flag. The returned reference is to
// the cache itself, whose contents a later rebuild replaces.
const std::vector<TextRun>& Text::runs() const {
  if (!runsValid_ || runsColor_ != color()) {
    if (richText_) {
      runs_ = parseRichText(text_, color(), fontSize_, fontStyle_, sizeTagScale_);
    } else {
      runs_.clear();
      // Empty text gives no runs, just as the parser does, so callers must not expect a first run.
      if (!text_.empty()) {
        runs_.push_back(baseRun(color(), fontSize_, fontStyle_));
        runs_.back().text = text_;
      }
    }
    runsValid_ = true;
    runsColor_ = color();
  }
  return runs_;
}

// With rich text off the single run is the raw text, so tags stay in the result.
std::string Text::plainText() const {
  std::string out;
  for (const auto& r : runs())
    out += r.text;
  return out;
}

}  // namespace glimora::ui
