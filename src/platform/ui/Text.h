// A text label: plain text, or rich text with inline styling.
//
// Rich text understands <b>…</b>, <i>…</i>, <color=NAME>…</color> (a colour name such as
// yellow, or #rrggbb / #rrggbbaa, optionally in quotes) and <size=N>…</size>. Tags nest; a tag
// left open runs to the end. Anything that is not one of these tags, such as a closing tag
// with nothing to close or <color=nonsense>, is shown as written, so a stray '<' in a message
// never swallows text. The raw text is kept exactly as set (`text()`); drawing uses the parsed
// runs (`runs()`), and `plainText()` is what the player reads.
//
// Each change of the text of a named label is traced ({"k": "ui", "op": "text", "path",
// "value"}).
//
// Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Graphic.h"

namespace glimora::ui {

// One stretch of text with a single style. `color` is the label's colour unless a tag set one
// (`colored`); `size` is the label's font size unless a tag set one.
struct TextRun {
  std::string text;
  bool bold = false;
  bool italic = false;
  bool colored = false;
  Color color{1.0f};
  float size = 0.0f;
  bool operator==(const TextRun&) const = default;
};

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

// What a text too large for its rectangle does: wraps at spaces and runs out of the rectangle
// where the lines are still too many (Wrap), steps its size down until it fits, to half size at
// most (Shrink), or stays on one line cut short with "…" (Ellipsis).
enum class TextOverflow { Wrap, Shrink, Ellipsis };

// Parses rich text into runs (the label's own style as the base). Exposed for tests and tools.
// `sizeTagScale` multiplies the sizes <size=N> tags give.
std::vector<TextRun> parseRichText(std::string_view text, const Color& baseColor, float baseSize,
                                   FontStyle baseStyle, float sizeTagScale = 1.0f);
// A colour name (the common web names) or #rgb, #rrggbb, #rrggbbaa.
std::optional<Color> parseColor(std::string_view text);

class Text : public Graphic {
 public:
  const std::string& text() const { return text_; }
  void setText(std::string text);

  bool richText() const { return richText_; }
  void setRichText(bool on);

  float fontSize() const { return fontSize_; }
  void setFontSize(float size);
  // What <size=N> tags are multiplied by: a text written for a smaller canvas than the label's
  // keeps its proportions.
  float sizeTagScale() const { return sizeTagScale_; }
  void setSizeTagScale(float scale);
  FontStyle fontStyle() const { return fontStyle_; }
  void setFontStyle(FontStyle s);
  TextAnchor alignment() const { return alignment_; }
  void setAlignment(TextAnchor a) { alignment_ = a; }
  TextOverflow overflow() const { return overflow_; }
  void setOverflow(TextOverflow o) { overflow_ = o; }

  // The styled runs (one run of the raw text when rich text is off).
  const std::vector<TextRun>& runs() const;
  // The text without tags.
  std::string plainText() const;

 private:
  std::string text_;
  bool richText_ = true;
  float fontSize_ = 36.0f;
  float sizeTagScale_ = 1.0f;
  FontStyle fontStyle_ = FontStyle::Normal;
  TextAnchor alignment_ = TextAnchor::MiddleCenter;
  TextOverflow overflow_ = TextOverflow::Wrap;
  mutable std::vector<TextRun> runs_;
  mutable bool runsValid_ = false;
  mutable Color runsColor_{0.0f};
};

}  // namespace glimora::ui
