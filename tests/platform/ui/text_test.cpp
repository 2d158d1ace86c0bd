// Labels: rich text runs, colours, the raw text kept as set, and the trace of text and
// activity changes.
#include <gtest/gtest.h>

#include "platform/ui/Text.h"
#include "ui_test_support.h"

namespace glimora::ui::testing {
namespace {

// Checks how tagged text is split into styled runs, how colours are read, and what a label reports
// when it changes. The first tests call the parsing functions directly and compare whole runs,
// built by the run helper. The label test goes through a Text component in a scene and reads the
// recorded events back. Colours are compared exactly, so the constants divide by 255 in float.
const Color YELLOW{1, 1, 0, 1};
const Color GOLD{0xfc / 255.0f, 0xd5 / 255.0f, 0x17 / 255.0f, 1};

struct RunCase {
  const char* text;
  std::vector<TextRun> runs;  // size 0 in a run means the base size (30)
};

TextRun run(std::string text, bool b = false, bool i = false, std::optional<Color> c = {},
            float size = 30) {
  TextRun r;
  r.text = std::move(text);
  r.bold = b;
  r.italic = i;
  // A run without a colour tag is marked as not coloured and holds white, the base colour the test
  // passes to the parser, so whole runs can be compared.
  r.colored = c.has_value();
  r.color = c.value_or(COLOR_WHITE);
  r.size = size;
  return r;
}

TEST(RichText, TagsBecomeStyledRunsAndAnythingElseStaysText) {
  // A tag counts only if it is well formed and, for a closing tag, if one is open. With a bad
  // value both the opening and the closing tag stay as text in a single run. The space between two
  // sized parts is a run of its own at size 30, and an empty pair of tags yields no run.
  const RunCase cases[] = {
      {"plain", {run("plain")}},
      {"Next feature unlocks on <b><color=yellow>03rd Nov</color></b>",
       {run("Next feature unlocks on "), run("03rd Nov", true, false, YELLOW)}},
      {"<size=16>You won</size> <size=24><color=#fcd517>500</color> coins</size>",
       {run("You won", false, false, {}, 16), run(" "), run("500", false, false, GOLD, 24),
        run(" coins", false, false, {}, 24)}},
      {"<i>a<b>b</b></i>c", {run("a", false, true), run("b", true, true), run("c")}},
      {"open <b>to the end", {run("open "), run("to the end", true)}},
      {"5 < 6 and </b> stray", {run("5 < 6 and </b> stray")}},
      {"<color=nonsense>x</color>", {run("<color=nonsense>x</color>")}},
      {"<size=-3>x", {run("<size=-3>x")}},
      {"<b>unclosed tag <", {run("unclosed tag <", true)}},
      {"<color=\"#FF000080\">half red</color>",
       {run("half red", false, false, Color(1, 0, 0, 128 / 255.0f))}},
      {"<b></b>", {}},
  };
  for (const auto& c : cases) {
    auto runs = parseRichText(c.text, COLOR_WHITE, 30, FontStyle::Normal);
    EXPECT_EQ(runs, c.runs) << c.text;
  }
}

TEST(RichText, ColourNamesAndHexForms) {
  EXPECT_EQ(parseColor("yellow"), YELLOW);
  EXPECT_EQ(parseColor("Yellow"), YELLOW);
  EXPECT_EQ(parseColor("#fcd517"), GOLD);
  // The short form doubles each digit, so #f00 equals #ff0000. Five digits fit no form and are
  // refused.
  EXPECT_EQ(parseColor("#f00"), Color(1, 0, 0, 1));
  EXPECT_FALSE(parseColor("#12345"));
  EXPECT_FALSE(parseColor("#ggg"));
  EXPECT_FALSE(parseColor(""));
  EXPECT_FALSE(parseColor("chartreuse-ish"));
}

class LabelTest : public UiTest {};

TEST_F(LabelTest, ALabelKeepsItsRawTextAndTracesChanges) {
  RectTransform& canvas = *makeCanvas().rectTransform();
  auto& obj = scene.createObject("Price", &canvas.transform());
  auto& label = obj.addComponent<Text>();
  label.setColor({0, 0, 1, 1});
  label.setText("Raise by <b>50</b>");
  EXPECT_EQ(label.text(), "Raise by <b>50</b>");
  EXPECT_EQ(label.plainText(), "Raise by 50");
  ASSERT_EQ(label.runs().size(), 2u);
  EXPECT_EQ(label.runs()[0].color, Color(0, 0, 1, 1)) << "the label's colour is the base";
  label.setColor({1, 0, 0, 1});
  EXPECT_EQ(label.runs()[0].color, Color(1, 0, 0, 1)) << "runs follow a colour change";
  // With rich text off, the tags are shown as they are, so the plain text equals the raw one.
  label.setRichText(false);
  EXPECT_EQ(label.plainText(), "Raise by <b>50</b>");

  label.setText("Raise by <b>50</b>");  // unchanged: no event
  label.setText("Watch Ad");
  auto ui = eventsOf("ui");
  // Only the two real text changes are traced; setting the colour or the rich text flag adds
  // nothing.
  ASSERT_EQ(ui.size(), 2u);
  EXPECT_EQ(ui[0]["op"], "text");
  EXPECT_EQ(ui[0]["path"], "Canvas/Price");
  EXPECT_EQ(ui[0]["value"], "Raise by <b>50</b>");
  EXPECT_EQ(ui[1]["value"], "Watch Ad");

  obj.setActive(false);
  obj.setActive(false);
  obj.setActive(true);
  // This object has no interface component, so switching it off leaves no event.
  scene.createObject("NotUi").setActive(false);
  ui = eventsOf("ui");
  // eventsOf returns the whole trace again, so the activity events follow the two text events at
  // index 2 and 3. The repeated switch-off is not recorded.
  ASSERT_EQ(ui.size(), 4u) << "activity of interface objects only, changes only";
  EXPECT_EQ(ui[2]["op"], "active");
  EXPECT_EQ(ui[2]["path"], "Canvas/Price");
  EXPECT_EQ(ui[2]["value"], false);
  EXPECT_EQ(ui[3]["value"], true);
}

}  // namespace
}  // namespace glimora::ui::testing
