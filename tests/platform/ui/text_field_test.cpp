// The one-line text field: focus by tap, typing, Backspace over multi-byte characters, the
// length bound, Enter, and the input's "text is being taken" flag the host reads.
#include <gtest/gtest.h>

#include "platform/ui/Text.h"
#include "platform/ui/TextField.h"
#include "ui_test_support.h"

namespace glimora::ui {
namespace {

// Feeds a single field typed text and keys, one snapshot per frame, and checks both the stored
// text and the label that displays it. The two differ on purpose: the label may show a placeholder
// or a caret that the field's text never contains. Focus comes from a tap or from focus(), and has
// to be in place before type() has any effect.
class TextFieldTest : public testing::UiTest {
 protected:
  TextFieldTest() {
    Canvas& canvas = makeCanvas();
    RectTransform& root = *canvas.rectTransform();
    RectTransform& rt = box(root, "Field", {0, 200}, {600, 100});
    field = &rt.object().addComponent<TextField>();
    // Not a tap target, so a tap on the text lands on the field beneath it.
    RectTransform& labelRt = box(rt, "Text", {0, 0}, {560, 90}, false);
    label = &labelRt.object().addComponent<Text>();
    field->setLabel(label);
    field->setPlaceholder("Your name");
    box(root, "Elsewhere", {0, -400}, {300, 100});
    tick();
  }

  // Text and keys go into the same snapshot, so a test can type and press Enter within one frame.
  void type(const std::string& text, bool backspace = false, bool enter = false) {
    engine::InputSnapshot s;
    s.text = text;
    if (backspace) s.keysDown.insert(engine::Key::Backspace);
    if (enter) s.keysDown.insert(engine::Key::Enter);
    engine::Input::queue(s);
    tick();
  }

  TextField* field = nullptr;
  Text* label = nullptr;
};

TEST_F(TextFieldTest, TakesTheKeyboardOnlyWhileFocused) {
  EXPECT_EQ(label->text(), "Your name");
  type("ignored");
  EXPECT_EQ(field->text(), "");
  EXPECT_FALSE(engine::Input::textInputActive());

  tap({540, 1160});  // the field's centre on a 1080 x 1920 screen
  EXPECT_TRUE(field->isFocused());
  EXPECT_TRUE(engine::Input::textInputActive()) << "the host must see Backspace as a key";
  std::vector<std::string> changes;
  auto c = field->onValueChanged.connect([&](const std::string& v) { changes.push_back(v); });
  type("Asha");
  EXPECT_EQ(field->text(), "Asha");
  // The caret is added to the label only; the field's text stays as typed.
  EXPECT_EQ(label->text(), std::string("Asha") + TextField::CARET);

  // The centre of the "Elsewhere" box: 960 - 400 = 560.
  tap({540, 560});  // somewhere else takes the focus away
  EXPECT_FALSE(field->isFocused());
  EXPECT_FALSE(engine::Input::textInputActive());
  EXPECT_EQ(label->text(), "Asha");
  type("x", true);
  EXPECT_EQ(field->text(), "Asha") << "no typing or deleting without focus";
  // Four characters arriving in one frame raise one change, and the unfocused frame raises none.
  EXPECT_EQ(changes, (std::vector<std::string>{"Asha"}));
}

TEST_F(TextFieldTest, EditsByCharacterWithinItsBound) {
  field->setMaxLength(5);
  field->focus();
  // The bound counts characters, not bytes: without the tab this is five characters but six bytes
  // in UTF-8, as é takes two. A byte count would lose the last letter.
  type("Mé\tera");  // the tab is dropped; five characters fit
  EXPECT_EQ(field->text(), "Méera");
  type("!");
  EXPECT_EQ(field->text(), "Méera") << "full";
  for (int i = 0; i < 3; ++i)
    type("", true);
  EXPECT_EQ(field->text(), "Mé") << "Backspace removes whole characters";
  // Both bytes of é must go at once; removing one would leave broken UTF-8.
  type("", true);
  EXPECT_EQ(field->text(), "M");
  type("", true);
  // The field is already empty here, so this Backspace must do nothing.
  type("", true);
  EXPECT_EQ(field->text(), "");

  std::string submitted = "-";
  auto c = field->onSubmit.connect([&](const std::string& v) { submitted = v; });
  // The text is taken before Enter is handled, so the submitted value includes what was typed in
  // that same frame.
  type("Ravi", false, true);
  EXPECT_EQ(submitted, "Ravi");
  field->setText("<b>bold</b> and much longer");
  // Text set from code is cut to the same five characters, and the tag's characters count like any
  // others.
  EXPECT_EQ(field->text(), "<b>bo");
  EXPECT_FALSE(label->richText()) << "typed text is shown as typed";
}

// Enter in one field that hands the keyboard to the next does not also submit the next.
TEST_F(TextFieldTest, TheEnterThatMovesTheFocusStaysWithTheFieldItWasPressedIn) {
  Canvas& canvas = *scene.findObjectOfType<Canvas>();
  RectTransform& rt = box(*canvas.rectTransform(), "Second", {0, 0}, {600, 100});
  TextField& second = rt.object().addComponent<TextField>();
  tick();
  // This runs while the frame's Enter is still being handled, so the second field gains focus with
  // that key still in the current input.
  auto handOver = field->onSubmit.connect([&](const std::string&) { second.focus(); });
  int submitted = 0;
  auto count = second.onSubmit.connect([&](const std::string&) { ++submitted; });
  field->focus();
  type("Asha", false, true);
  EXPECT_TRUE(second.isFocused());
  EXPECT_EQ(submitted, 0);
  // A new frame with its own Enter, which now belongs to the second field and submits it once.
  type("asha@example.com", false, true);
  EXPECT_EQ(second.text(), "asha@example.com");
  EXPECT_EQ(submitted, 1);
}

}  // namespace
}  // namespace glimora::ui
