// The popup framework: creation off screen, slides, dimming, replacement, the class-wide
// current popup, the simple kinds' buttons, the trace, and the game's own templates.
#include <gtest/gtest.h>

#include "content/ui/PopupTemplates.h"
#include "platform/ui/Button.h"
#include "platform/ui/UiRaycaster.h"
#include "platform/ui/ui_test_support.h"
#include "shell/Popup.h"
#include "shell/PopupGreetings.h"
#include "shell/PopupInfoSharedExp.h"
#include "shell/PopupMsgWithButton.h"
#include "shell/PopupOneLine.h"

namespace glimora {
namespace {

using Dir = Popup::PopupSlideInDirection;
using engine::Vec2;
using ui::testing::DT;

// --- Test templates ---------------------------------------------------------------------------

ui::RectTransform& part(engine::SceneObject& parent, const std::string& name, Vec2 size) {
  // Parts become children in the order they are made, so a template builder's call order is also
  // its drawing order, later parts on top.
  auto& rt =
      parent.scene().createObject(name, &parent.transform()).addComponent<ui::RectTransform>();
  rt.setSizeDelta(size);
  return rt;
}

ui::Text& textPart(engine::SceneObject& parent, const std::string& name) {
  return part(parent, name, {300, 60}).object().addComponent<ui::Text>();
}

// Builds a tappable part: a rectangle at an offset from its default place, with an image and a
// button on the same object, so that handles to either can be taken from it.
ui::Button& buttonPart(engine::SceneObject& parent, const std::string& name, Vec2 at, Vec2 size) {
  auto& rt = part(parent, name, size);
  rt.setAnchoredPosition(at);
  rt.object().addComponent<ui::Image>();
  return rt.object().addComponent<ui::Button>();
}

// Anchor and pivot are the same point, so an anchored position of (0, 0) lays that point of the
// popup on the same point of the canvas. (0.5, 0) therefore stands the popup on the bottom edge,
// and (0.5, 0.5) centres it.
void rootRect(engine::SceneObject& r, Vec2 anchor, Vec2 size) {
  auto& rt = r.addComponent<ui::RectTransform>();
  rt.setAnchors(anchor, anchor);
  rt.setPivot(anchor);
  rt.setSizeDelta(size);
}

// A hint anchored to the bottom edge. The template's name becomes the created object's name, which
// is why tests look for "Canvas/Hint", and the builder has to put the PopupOneLine on the root for
// the factory to accept it.
engine::ObjectTemplate oneLineTpl() {
  return {"Hint", [](engine::SceneObject& r) {
            rootRect(r, {0.5f, 0}, {800, 200});
            // Made first so that it lies beneath the other parts. It is far larger than the 800 by
            // 200 root, so taps well outside the hint's own rectangle still reach it.
            auto& screen = buttonPart(r, "Screen", {0, 0}, {1080, 1920});
            auto& label = textPart(r, "Label");
            // The label lies over the screen button and must let taps through to it.
            label.setRaycastTarget(false);
            auto& icon = part(r, "Icon", {80, 80}).object().addComponent<ui::Image>();
            auto& arrow = part(r, "Arrow", {40, 40}).object();
            auto& k = r.addComponent<PopupOneLine>();
            k.OneLineComponent(&label);
            k.transparentScreenButton = screen.handleAs<ui::Button>();
            k.imageIcon = icon.handleAs<ui::Image>();
            k.arrowImage = arrow.handle();
          }};
}

// Any of the four parts may be left out.
engine::ObjectTemplate msgTpl(bool withLabel = true, bool withButton = true,
                              bool withCaption = true, bool withBg = true) {
  // The flags are captured by value because the builder runs later, when the factory creates the
  // popup and msgTpl's parameters are gone.
  return {"Message", [=](engine::SceneObject& r) {
            rootRect(r, {0.5f, 0.5f}, {600, 300});
            auto& k = r.addComponent<PopupMsgWithButton>();
            // The background is built before the label and the Ok button, so the button stays on
            // top of it and gets its own taps. A part that is left out leaves its field unset.
            if (withBg)
              k.bg_button = buttonPart(r, "Bg", {0, 0}, {2000, 2000}).handleAs<ui::Button>();
            if (withLabel) k.oneLineComponent = textPart(r, "Label").handleAs<ui::Text>();
            if (withButton) {
              auto& b = buttonPart(r, "Ok", {0, -100}, {200, 80});
              k.button = b.handleAs<ui::Button>();
              // The caption is a child of the button, so withCaption has no effect when withButton
              // is false.
              if (withCaption) k.buttonText = textPart(b.object(), "Caption").handleAs<ui::Text>();
            }
          }};
}

// The root's height of 300 is only a starting value: the factory takes a height argument, and the
// dimming test checks that 461 replaces it.
engine::ObjectTemplate infoTpl() {
  return {
      "Info", [](engine::SceneObject& r) {
        rootRect(r, {0.5f, 0.5f}, {700, 300});
        auto& k = r.addComponent<PopupInfoSharedExp>();
        k.image =
            part(r, "Image", {100, 100}).object().addComponent<ui::Image>().handleAs<ui::Image>();
        k.titleComponent = textPart(r, "Title").handleAs<ui::Text>();
        k.descriptionComponent = textPart(r, "Description").handleAs<ui::Text>();
        k.closeButtonComponent =
            buttonPart(r, "Close", {300, 100}, {60, 60}).handleAs<ui::Button>();
      }};
}

// Fills every text, image and button field of PopupGreetings. The 500 height given here does not
// last, as the factory resizes the popup to 361.
engine::ObjectTemplate greetTpl() {
  return {
      "Greeting", [](engine::SceneObject& r) {
        rootRect(r, {0.5f, 0.5f}, {700, 500});
        auto& k = r.addComponent<PopupGreetings>();
        k.greetingTitleComponent = textPart(r, "Title").handleAs<ui::Text>();
        k.greetingDescriptionComponent = textPart(r, "Description").handleAs<ui::Text>();
        k.imageComponent =
            part(r, "Image", {100, 100}).object().addComponent<ui::Image>().handleAs<ui::Image>();
        k.smallTextComponent = textPart(r, "Small").handleAs<ui::Text>();
        k.prizeTextComponent = textPart(r, "Prize").handleAs<ui::Text>();
        auto& b = buttonPart(r, "Button", {0, -150}, {200, 80});
        k.buttonComponent = b.handleAs<ui::Button>();
        k.buttonTextComponent = textPart(b.object(), "Caption").handleAs<ui::Text>();
        k.noteTextComponent = textPart(r, "Note").handleAs<ui::Text>();
      }};
}

// Has a rectangle but no popup component, to exercise the factory's failure path.
engine::ObjectTemplate bareTpl() {
  return {"Bare", [](engine::SceneObject& r) { rootRect(r, {0.5f, 0.5f}, {100, 100}); }};
}

// --- Fixture ----------------------------------------------------------------------------------

class PopupTest : public ui::testing::UiTest {
 protected:
  // The current popup, its background and its settings are statics that outlast a single test's
  // scene, so they are cleared before the canvas is built and again in TearDown.
  void SetUp() override {
    Popup::ResetStatics();
    canvas = makeCanvas().rectTransform();
    // Something already on the canvas, to see where popups go among its children.
    box(*canvas, "Hud", {0, 800}, {1080, 200});
    // With Hud at index 0 and Carousel at 1, a popup sent to the back lands at 0, a message popup
    // at 1 between them, and an undimmed popup in front would land at 2.
    box(*canvas, "Carousel", {0, -800}, {1080, 300});
    tick();
  }
  void TearDown() override { Popup::ResetStatics(); }

  // Looks only at the canvas's direct children and returns the first match, or -1 when none has
  // the name. A higher index is drawn later, hence in front.
  int indexOf(const std::string& name) const {
    for (int i = 0; i < canvas->transform().childCount(); ++i) {
      if (canvas->transform().child(i)->object().name() == name) return i;
    }
    return -1;
  }
  // Null when there is no dim, since the static handle yields null once its object is gone.
  ui::Image* background() const {
    auto* bg = Popup::transparentBlackBG.get();
    return bg ? bg->getComponent<ui::Image>() : nullptr;
  }
  std::vector<nlohmann::json> popupEvents() const { return eventsOf("popup"); }

  ui::RectTransform* canvas = nullptr;
};

// Positions are fractions of the canvas height: y = -1 is a full screen below the bottom edge and
// y = 1 is the top edge. Left and Right share Bottom's row, so nothing slides sideways.
TEST(PopupPositions, EachDirectionStartsOffScreenAndRestsByTheTable) {
  struct Case {
    Dir dir;
    Vec2 start, rest;
  };
  const Case cases[] = {
      {Dir::Top, {0.5f, 1}, {0.5f, 0}},
      {Dir::Bottom, {0.5f, -1}, {0.5f, 0}},
      {Dir::BottomMiddle, {0.5f, -1}, {0.5f, 0.5f}},
      {Dir::TopMiddle, {0.5f, 1}, {0.5f, 0.25f}},
      {Dir::Left, {0.5f, -1}, {0.5f, 0}},
      {Dir::Right, {0.5f, -1}, {0.5f, 0}},
  };
  for (const auto& c : cases) {
    // Seeded with 9, which is not in the table, so a direction that left an output untouched would
    // fail.
    Vec2 start(9), rest(9);
    Popup::SetStartEndPosition(c.dir, start, rest);
    EXPECT_EQ(start, c.start) << static_cast<int>(c.dir);
    EXPECT_EQ(rest, c.rest) << static_cast<int>(c.dir);
  }
  // The number is pinned as well as the name: TopMiddle is 5, whatever its place in the table
  // above.
  EXPECT_EQ(static_cast<std::int32_t>(Dir::TopMiddle), 5);
}

// Follows one undimmed popup from creation to rest: the factory only places it and fills in the
// statics, and nothing moves until Show. The slide takes 0.2 s, which is 12 frames.
TEST_F(PopupTest, AFactoryCreatesOffScreenAndShowSlidesInLinearlyIn02Seconds) {
  int shown = 0;
  PopupOneLine* p = Popup::CreateOneLinePopup(oneLineTpl(), *canvas, "Tap to light", true, nullptr,
                                              Dir::Bottom, nullptr);
  ASSERT_NE(p, nullptr);
  auto* rect = Popup::popupInstanceRect.get();
  ASSERT_EQ(rect, p->getComponent<ui::RectTransform>());
  EXPECT_EQ(rect->anchoredPosition(), Vec2(0, -1920)) << "(0.5, -1) - (0.5, 0) canvas heights";
  EXPECT_LT(rect->worldRect().y + rect->worldRect().height, 0.0f) << "below the screen";
  EXPECT_EQ(indexOf("Hint"), 0) << "drawn behind the canvas's other children";
  EXPECT_EQ(Popup::time, 0.2f);
  EXPECT_EQ(Popup::enterEase, ui::Ease::Linear);
  EXPECT_EQ(Popup::exitEase, ui::Ease::Linear);
  EXPECT_EQ(Popup::popupPrefab.name, "Hint");
  EXPECT_FALSE(Popup::isBackgroundFade);
  EXPECT_EQ(Popup::transparentBlackBG.get(), nullptr);

  p->Show([&] { ++shown; });
  // Six frames are half of the slide, so half of the 1920 units remain. The next five stop one
  // frame short, to show that the callback waits for the end.
  tick(6);
  EXPECT_NEAR(rect->anchoredPosition().y, -960, 1e-2) << "linear: halfway at 0.1 s";
  tick(5);
  EXPECT_EQ(shown, 0);
  tick(1);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(rect->anchoredPosition(), Vec2(0, 0));
  EXPECT_NEAR(rect->worldRect().y, 0, 1e-3) << "resting on the bottom edge";
}

// The message template is anchored at the centre, so the table's fractions are taken relative to
// 0.5: the start is (-1 - 0.5) * 1920 = -2880 and the rest is (0 - 0.5) * 1920 = -960. Each pass
// replaces the popup of the pass before without hiding it.
TEST_F(PopupTest, LeftAndRightBehaveExactlyAsBottom) {
  for (Dir dir : {Dir::Left, Dir::Right, Dir::Bottom}) {
    auto* p = Popup::CreateMsgWithButtonPopup(msgTpl(), *canvas, "m", "b", dir, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Popup::popupInstanceRect->anchoredPosition(), Vec2(0, -1920 * 1.5f));
    p->Show();
    tick(12);
    EXPECT_EQ(Popup::popupInstanceRect->anchoredPosition(), Vec2(0, -960));
  }
}

TEST_F(PopupTest, ADimmedPopupFadesItsBackgroundInAndEverythingGoesOnHide) {
  auto sprite = std::make_shared<engine::Sprite>();
  PopupInfoSharedExp* p =
      Popup::CreateInfoSharedExpPopup(infoTpl(), *canvas, "Shared fireworks\nexperience", "Enjoy",
                                      sprite, Dir::BottomMiddle, nullptr, 461);
  ASSERT_NE(p, nullptr);
  ui::Image* bg = background();
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->object().name(), "transparent-bg");
  EXPECT_EQ(bg->color(), ui::Color(0.3f, 0.3f, 0.37f, 0.0f));
  EXPECT_EQ(bg->rectTransform()->worldRect(), (ui::Rect{0, 0, 1080, 1920}));
  EXPECT_EQ(indexOf("transparent-bg") + 1, indexOf("Info")) << "the popup draws over its dim";
  // Hud is 0, Carousel 1 and the dim 2, which leaves 3 for the popup.
  EXPECT_EQ(indexOf("Info"), 3) << "last: not drawn behind";
  EXPECT_NEAR(Popup::popupInstanceRect->size().y, 461, 1e-3);
  EXPECT_EQ(p->image->sprite(), sprite);

  p->Show();
  // 24 frames are 0.4 s, so the alpha is 0.4. The slide ended at frame 12; the dimming runs on
  // separately up to 0.8, which it needs 48 frames to reach.
  tick(24);
  EXPECT_NEAR(bg->alpha(), 0.4f, 1e-4) << "one alpha unit per second";
  p->Show();  // again: the dimming restarts from nothing
  EXPECT_EQ(bg->alpha(), 0.0f);
  tick(48);
  EXPECT_NEAR(bg->alpha(), 0.8f, 1e-5);
  EXPECT_EQ(Popup::popupInstanceRect->anchoredPosition(), Vec2(0, 0)) << "centred";

  bool hidden = false;
  // Handles are taken before Hide because p and bg point at objects that the slide-out destroys;
  // only a handle can still be asked whether its object is alive.
  auto popupHandle = p->object().handle();
  auto bgHandle = bg->object().handle();
  p->Hide([&] {
    hidden = true;
    EXPECT_EQ(Popup::popupInstanceRect.get(), nullptr) << "already gone when the callback runs";
  });
  tick(6);
  // After 0.1 s an eighth of 0.8 is gone, leaving 0.7. The fade would need 0.8 s, but the popup's
  // 0.2 s slide ends first and takes the dim with it.
  EXPECT_NEAR(bg->alpha(), 0.8f - 0.8f * (0.1f / 0.8f), 1e-4) << "fading out over 0.8 s";
  EXPECT_FALSE(hidden);
  tick(6);
  EXPECT_TRUE(hidden);
  EXPECT_FALSE(popupHandle.alive());
  EXPECT_FALSE(bgHandle.alive()) << "a dimmed popup takes its background along";
  EXPECT_EQ(Popup::transparentBlackBG.get(), nullptr);
}

// Both of the first popup's callbacks, for its close button and for the end of its slide, raise
// the same counter, so zero means neither ran.
TEST_F(PopupTest, ANewPopupReplacesTheOldAtOnceWithoutItsCallbacks) {
  int oldCallbacks = 0;
  auto* first = Popup::CreateInfoSharedExpPopup(
      infoTpl(), *canvas, "A", "a", nullptr, Dir::BottomMiddle, [&] { ++oldCallbacks; }, 300);
  first->Show([&] { ++oldCallbacks; });
  // Three frames leave the first popup in mid-slide, so its slide-end callback is still pending
  // when the second one replaces it.
  tick(3);
  auto firstHandle = first->object().handle();
  ui::Image* bg = background();

  auto* second = Popup::CreateInfoSharedExpPopup(infoTpl(), *canvas, "B", "b", nullptr,
                                                 Dir::BottomMiddle, nullptr, 300);
  EXPECT_EQ(scene.find("Canvas/Info"), &second->object()) << "the first is gone at once";
  EXPECT_EQ(background(), bg) << "the dim is reused";
  EXPECT_EQ(indexOf("transparent-bg") + 1, indexOf("Info"));
  // Half a second is well past the 0.2 s slide, so a tween left over from the first popup would
  // have called back by now.
  tick(30);
  EXPECT_FALSE(firstHandle.alive());
  EXPECT_EQ(oldCallbacks, 0) << "no slide-out, no callbacks";

  // A popup without the dim does not leave one over itself.
  second->Show();
  tick(30);
  // A one-line hint does not use the dim, so creating it removes the background left by the info
  // card instead of reusing it.
  Popup::CreateOneLinePopup(oneLineTpl(), *canvas, "hint", false, nullptr, Dir::Bottom, nullptr);
  EXPECT_EQ(background(), nullptr);
  EXPECT_EQ(indexOf("transparent-bg"), -1);
}

// Show and Hide work on the static current popup, not on the object they are called on. Code that
// keeps a popup pointer and calls Hide later may therefore close a different popup.
TEST_F(PopupTest, ShowAndHideActOnTheCurrentPopupWhoeverCallsThem) {
  // The greeting's button hides the current popup after its callback; when the callback has
  // replaced the greeting, the newcomer is what slides out.
  PopupOneLine* hint = nullptr;
  auto* greeting = Popup::CreateGreetingsPopup(
      greetTpl(), *canvas, "Launching\nAR Fireworks", "Phooljhadi & Bomb\nUnlocked", nullptr, "",
      "", "Claim", " ", Dir::BottomMiddle, [&] {
        hint = Popup::CreateOneLinePopup(oneLineTpl(), *canvas, "Tap to light", true, nullptr,
                                         Dir::Bottom, nullptr);
        hint->Show();
      });
  ASSERT_NE(greeting, nullptr);
  EXPECT_NEAR(Popup::popupInstanceRect->size().y, 361, 1e-3);
  greeting->Show();
  tick(12);
  // The click runs the callback first and Hide second. By then the callback has made the hint
  // current, so the last trace entry is a hide of PopupOneLine, not of the greeting.
  greeting->buttonComponent->click();
  ASSERT_NE(hint, nullptr);
  auto hintHandle = hint->object().handle();
  EXPECT_EQ(popupEvents().back()["op"], "hide");
  EXPECT_EQ(popupEvents().back()["kind"], "PopupOneLine");
  tick(12);
  EXPECT_FALSE(hintHandle.alive()) << "the hint was current, so the greeting's Hide took it";
  EXPECT_EQ(Popup::popupInstanceRect.get(), nullptr);

  // Any popup object will do.
  Popup::CreateMsgWithButtonPopup(msgTpl(), *canvas, "m", "b", Dir::BottomMiddle, nullptr);
  auto current = Popup::popupInstanceRect->object().handle();
  // This object never went through a factory and has no parts set, yet its Show slides in the
  // message popup and its Hide removes it.
  auto& stray = scene.createObject("Stray").addComponent<PopupOneLine>();
  stray.Show();
  tick(12);
  EXPECT_EQ(Popup::popupInstanceRect->anchoredPosition(), Vec2(0, 0));
  stray.Hide();
  tick(12);
  EXPECT_FALSE(current.alive());
  stray.Hide();  // nothing current: nothing happens
  tick();
}

// The factory and SetPopupUI both fill in the hint, and calling SetPopupUI again changes the icon
// and arrow but adds to the tap handlers rather than replacing them.
TEST_F(PopupTest, TheOneLineHintsIconArrowAndTap) {
  auto icon = std::make_shared<engine::Sprite>();
  int taps = 0;
  auto* p = Popup::CreateOneLinePopup(oneLineTpl(), *canvas, "Select an area to place the bomb",
                                      false, nullptr, Dir::Bottom, [&] { ++taps; });
  EXPECT_EQ(p->OneLineComponent()->text(), "Select an area to place the bomb");
  EXPECT_EQ(p->imageIcon->color(), ui::COLOR_CLEAR) << "no icon: a fully transparent slot";
  EXPECT_FALSE(p->arrowImage->activeSelf());

  p->SetPopupUI("Tap to light", true, icon, [&] { taps += 10; });
  EXPECT_EQ(p->imageIcon->sprite(), icon);
  EXPECT_EQ(p->imageIcon->color(), ui::COLOR_WHITE);
  EXPECT_TRUE(p->arrowImage->activeSelf());

  p->Show();
  tick(12);
  // The point lies above the 200-high hint resting on the bottom edge, so it is the Screen part
  // that takes the tap. The factory's handler adds 1 and the second adds 10, giving 11.
  tap({540, 600});
  EXPECT_EQ(taps, 11) << "each SetPopupUI added a handler; both ran";
  EXPECT_EQ(scene.find("Canvas/Hint"), nullptr) << "gone at once, without sliding out";
  EXPECT_EQ(Popup::popupInstanceRect.get(), nullptr);
}

// Either button closes the popup at once, with no slide-out, but only the main button runs the
// callback.
TEST_F(PopupTest, TheMessagePopupsTwoButtons) {
  std::vector<std::string> calls;
  auto* p = Popup::CreateMsgWithButtonPopup(
      msgTpl(), *canvas, "Not enough coins for this firework", "Get Coins", Dir::BottomMiddle, [&] {
        // Records whether the popup still existed when the callback ran, though the background
        // click below must leave the list empty.
        calls.push_back(Popup::popupInstanceRect ? "callback, popup still there"
                                                 : "callback, popup gone");
      });
  EXPECT_EQ(indexOf("Message"), 1) << "second among the canvas's children";
  EXPECT_EQ(p->buttonText->text(), "Get Coins");
  p->Show();
  tick(12);
  p->bg_button->click();
  EXPECT_TRUE(calls.empty()) << "the background closes without the callback";
  EXPECT_EQ(scene.find("Canvas/Message"), nullptr);

  p = Popup::CreateMsgWithButtonPopup(msgTpl(), *canvas, "Tap to record and share", "Okay",
                                      Dir::BottomMiddle, [&] { calls.push_back("callback"); });
  p->Show();
  tick(12);
  // This goes through a tap at the button's centre rather than click(), so it also proves that the
  // larger background does not cover the button.
  tap(p->button->getComponent<ui::RectTransform>()->worldCenter());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "callback");
  EXPECT_EQ(scene.find("Canvas/Message"), nullptr);

  // Parts missing from the template are skipped.
  auto* bare = Popup::CreateMsgWithButtonPopup(msgTpl(false, true, false, false), *canvas, "x", "y",
                                               Dir::Bottom, nullptr);
  ASSERT_NE(bare, nullptr);
  bare->button->click();
  EXPECT_EQ(scene.find("Canvas/Message"), nullptr);
}

// Unlike the message popup's buttons, this one leaves the popup in place, so the callback passed
// to the factory has to call Hide if the card is to go.
TEST_F(PopupTest, TheInfoCardsCloseButtonOnlyCallsBack) {
  int closes = 0;
  auto* p = Popup::CreateInfoSharedExpPopup(
      infoTpl(), *canvas, "T", "D", nullptr, Dir::BottomMiddle, [&] { ++closes; }, 461);
  p->closeButtonComponent->click();
  EXPECT_EQ(closes, 1);
  tick();
  EXPECT_NE(Popup::popupInstanceRect.get(), nullptr) << "the caller hides it";
}

// A full life gives four trace entries in order. "text" holds the message alone, while "texts"
// adds the button's caption; both are still reported on destroy, after the slide-out.
TEST_F(PopupTest, PopupsAreTracedWithTheirKindAndTexts) {
  auto* p = Popup::CreateMsgWithButtonPopup(msgTpl(), *canvas, "Not enough coins for this firework",
                                            "Get Coins", Dir::BottomMiddle, nullptr);
  p->Show();
  tick(12);
  p->Hide();
  tick(12);
  auto ev = popupEvents();
  ASSERT_EQ(ev.size(), 4u);
  const char* ops[] = {"create", "show", "hide", "destroy"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(ev[i]["op"], ops[i]);
    EXPECT_EQ(ev[i]["kind"], "PopupMsgWithButton");
    EXPECT_EQ(ev[i]["text"], "Not enough coins for this firework");
    EXPECT_EQ(ev[i]["texts"], nlohmann::json({"Not enough coins for this firework", "Get Coins"}));
  }
  EXPECT_EQ(eventsOf("ui").front()["value"], "Not enough coins for this firework")
      << "labels trace their own changes too";
}

// The factory returns null when the template's root lacks the wanted component, so callers must
// check before using the result. The half-made object does not stay on the canvas, and no popup
// becomes current.
TEST_F(PopupTest, ATemplateWithoutTheKindMakesNoPopup) {
  auto* p =
      Popup::CreateOneLinePopup(bareTpl(), *canvas, "x", false, nullptr, Dir::Bottom, nullptr);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(Popup::popupInstanceRect.get(), nullptr);
  EXPECT_EQ(indexOf("Bare"), -1);
  bool logged = false;
  for (const auto& e : eventsOf("log"))
    logged |= e["text"] == "popup template 'Bare' has no PopupOneLine on its root";
  EXPECT_TRUE(logged);
}

// --- The game's templates ---------------------------------------------------------------------

void expectInside(const ui::Rect& inner, const ui::Rect& outer, const std::string& what) {
  // The 1e-3 slack on each side absorbs float rounding in the computed rectangles.
  EXPECT_GE(inner.x, outer.x - 1e-3) << what;
  EXPECT_GE(inner.y, outer.y - 1e-3) << what;
  EXPECT_LE(inner.x + inner.width, outer.x + outer.width + 1e-3) << what;
  EXPECT_LE(inner.y + inner.height, outer.y + outer.height + 1e-3) << what;
}

// Runs the same factories on the templates the game ships. The paths and part names looked up here
// must match those templates, and each creation replaces the popup before it.
TEST_F(PopupTest, TheGamesTemplatesRestOnScreenAndTakeTheirTaps) {
  const ui::Rect screen{0, 0, 1080, 1920};
  int taps = 0;
  Popup::CreateOneLinePopup(content::oneLinePopupTemplate(), *canvas, "Tap to light", true, nullptr,
                            Dir::Bottom, [&] { ++taps; })
      ->Show();
  tick(12);
  expectInside(
      scene.find("Canvas/OneLinePopup/Card")->getComponent<ui::RectTransform>()->worldRect(),
      screen, "hint card");
  // High above the card, so the hit has to come from the full-screen button.
  tap({540, 1200});
  EXPECT_EQ(taps, 1) << "the whole screen takes the tap";

  Popup::CreateMsgWithButtonPopup(content::msgWithButtonPopupTemplate(), *canvas,
                                  "Not enough coins", "Get Coins", Dir::BottomMiddle,
                                  [&] { ++taps; })
      ->Show();
  tick(12);
  auto* card = scene.find("Canvas/MessagePopup/Card")->getComponent<ui::RectTransform>();
  EXPECT_NEAR(card->worldCenter().y, 960, 1e-2) << "in the middle";
  tap(scene.find("Canvas/MessagePopup/Card/Button")
          ->getComponent<ui::RectTransform>()
          ->worldCenter());
  EXPECT_EQ(taps, 2);

  Popup::CreateMsgWithButtonPopup(content::msgWithButtonPopupTemplate(content::PopupRest::Bottom),
                                  *canvas, "Tap to record and share", "Okay", Dir::Bottom, nullptr)
      ->Show();
  tick(12);
  expectInside(
      scene.find("Canvas/MessageSheetPopup/Card")->getComponent<ui::RectTransform>()->worldRect(),
      screen, "sheet");
  // Near the top of the 1920-high screen, while the sheet rests at the bottom, so the tap lands on
  // the background button.
  tap({540, 1800});
  EXPECT_EQ(scene.find("Canvas/MessageSheetPopup"), nullptr) << "a tap outside closes it";

  Popup::CreateInfoSharedExpPopup(content::infoSharedExpPopupTemplate(), *canvas,
                                  "Shared fireworks\nexperience", "Enjoy", nullptr,
                                  Dir::BottomMiddle, nullptr, 461)
      ->Show();
  tick(12);
  auto* info = Popup::popupInstanceRect.get();
  // The parts are checked against the popup's own rectangle at the height of 461 passed above, so
  // a template laid out for a taller card would fail.
  for (const char* name : {"Image", "Title", "Description", "Close"}) {
    expectInside(
        info->transform().find(name)->object().getComponent<ui::RectTransform>()->worldRect(),
        info->worldRect(), name);
  }

  auto* greeting = Popup::CreateGreetingsPopup(
      content::greetingsPopupTemplate(), *canvas, "Launching\nAR Fireworks", "Unlocked", nullptr,
      "small", "<size=16>You won</size>", "Claim", "note", Dir::BottomMiddle, nullptr);
  greeting->Show();
  tick(12);
  auto* g = Popup::popupInstanceRect.get();
  for (const char* name :
       {"Image", "Title", "Description", "SmallText", "Prize", "Button", "Note"}) {
    expectInside(g->transform().find(name)->object().getComponent<ui::RectTransform>()->worldRect(),
                 g->worldRect(), name);
  }
  EXPECT_EQ(greeting->buttonTextComponent->text(), "Claim");
  // plainText leaves out the size markup that was passed in with the prize text.
  EXPECT_EQ(greeting->prizeTextComponent->plainText(), "You won");
}

}  // namespace
}  // namespace glimora
