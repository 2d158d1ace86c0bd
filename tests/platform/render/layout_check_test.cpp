// The layout rule checked on what a frame draws: overlaps of texts and controls, elements off
// the screen, what a popup hides, and how the overflow modes keep a long text in its box; and
// when a full-screen page makes a frame the same picture as the last.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/render/LayoutCheck.h"
#include "platform/render/Offscreen.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace glimora::render {
namespace {

// Builds small canvases on a 400 x 600 screen, collects the elements a frame would draw and
// compares the layout faults found with those expected. Layout is the shared fixture: its helpers
// place boxes, texts, buttons and panels, and faults() runs the collection and the check in one
// go. Creation order matters, since later elements are drawn over earlier ones. The last test uses
// the same fixture to see when the renderer reports an unchanged picture.
constexpr int W = 400, H = 600;

struct Layout {
  Layout() {
    // Keeps the log off stderr while a Layout lives; the destructor turns the echo on again,
    // whatever it was before.
    engine::Log::setEchoToStderr(false);
    engine::Screen::setSize(W, H);
    canvas = &scene.createObject("Canvas");
    canvas->addComponent<ui::Canvas>();
  }
  ~Layout() { engine::Log::setEchoToStderr(true); }

  // An element at [x, y] (top left, pixels from the screen's top left) of size w x h.
  ui::RectTransform& box(engine::SceneObject& parent, const std::string& name, float x, float y,
                         float w, float h) {
    auto& obj = scene.createObject(name, &parent.transform());
    auto& rt = obj.addComponent<ui::RectTransform>();
    // Anchors and pivot both sit at the parent's top left corner, so the position is the offset
    // between those two corners and the size delta is the plain size.
    rt.setAnchors({0, 1}, {0, 1});
    rt.setPivot({0, 1});
    rt.setSizeDelta({w, h});
    // UI y runs upwards while callers count down from the top: y = 100 becomes -100, a hundred
    // pixels below the parent's top edge.
    rt.setAnchoredPosition({x, -y});
    return rt;
  }
  ui::Text& text(engine::SceneObject& parent, const std::string& name, float x, float y, float w,
                 float h, const std::string& s, float size = 24) {
    auto& t = box(parent, name, x, y, w, h).object().addComponent<ui::Text>();
    t.setText(s);
    t.setFontSize(size);
    return t;
  }
  engine::SceneObject& button(const std::string& name, float x, float y, float w, float h,
                              const std::string& caption = "") {
    auto& rt = box(*canvas, name, x, y, w, h);
    rt.object().addComponent<ui::Image>();
    rt.object().addComponent<ui::Button>();
    // The caption is a child of the button, so 0, 0 is the button's own corner and the text box
    // fills it exactly.
    if (!caption.empty()) text(rt.object(), "Text", 0, 0, w, h, caption);
    return rt.object();
  }
  // Opacity and tap catching are set separately because the cases below differ in both: the 0.95
  // card that takes taps hides what it covers, the 0.3 shade that takes none does not.
  ui::Image& panel(const std::string& name, float x, float y, float w, float h, float alpha,
                   bool catchesTaps) {
    auto& img = box(*canvas, name, x, y, w, h).object().addComponent<ui::Image>();
    img.setColor({0.1f, 0.1f, 0.2f, alpha});
    img.setRaycastTarget(catchesTaps);
    return img;
  }

  std::vector<std::string> faults() {
    std::string why;
    auto drawn = drawnElements(scene, W, H, &why);
    if (!drawn) {
      // Without this failure, a frame that could not be made would look like a layout with no
      // faults and pass the cases that expect none.
      ADD_FAILURE() << "no frame: " << why;
      return {};
    }
    return layoutFaults(*drawn, W, H);
  }

  engine::Scene scene;
  engine::SceneObject* canvas = nullptr;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines)
    all += l + "\n";
  return all;
}

TEST(LayoutCheck, FindsWhatAPlayerWouldSeeAsBroken) {
  struct Case {
    const char* what;
    std::function<void(Layout&)> build;
    std::vector<std::string> expected;  // a piece of each fault line, in order
  };
  const Case cases[] = {
      {"captions in their buttons, apart from each other",
       [](Layout& l) {
         // Ok ends at x = 180 and Cancel starts at 220, leaving 40 pixels between them.
         l.button("Ok", 20, 20, 160, 60, "OK");
         l.button("Cancel", 220, 20, 160, 60, "Cancel");
       },
       {}},
      {"two buttons on top of each other",
       [](Layout& l) {
         // A spans x 20 to 180 and y 20 to 80, B starts at (100, 40), so they share 80 x 40
         // pixels.
         l.button("A", 20, 20, 160, 60);
         l.button("B", 100, 40, 160, 60);
       },
       {"Canvas/A (control at [20, 20, 160 x 60]) overlaps Canvas/B"}},
      {"a label over a button it is not part of",
       [](Layout& l) {
         l.button("Play", 20, 100, 200, 80);
         l.text(*l.canvas, "Hint", 20, 120, 300, 40, "Tap anywhere to play");
       },
       {"Canvas/Play (control at [20, 100, 200 x 80]) overlaps Canvas/Hint (text \"Tap anywhere"}},
      {"a label running off the right edge",
       [](Layout& l) { l.text(*l.canvas, "Wide", 250, 300, 300, 40, "Off the edge"); },
       {"Canvas/Wide (text \"Off the edge\" at ["}},
      {"buttons a popup card covers whole are hidden; the card's own button is seen",
       [](Layout& l) {
         // Behind ends at x = 240 and y = 480, wholly inside the card, which covers the full width
         // from y = 350 down. Close is created after the card and so lies on top of it.
         l.button("Behind", 40, 400, 200, 80, "Behind");
         l.panel("Card", 0, 350, 400, 250, 0.95f, true);
         l.button("Close", 100, 420, 200, 80, "Close");
       },
       {}},
      {"a faint panel that takes no taps hides nothing",
       [](Layout& l) {
         l.button("Behind", 40, 400, 200, 80, "Behind");
         l.panel("Shade", 0, 0, 400, 600, 0.3f, false);
         // Front covers only part of Behind, 140 x 60 pixels, and its caption is an element of its
         // own, hence two faults for one pair of buttons.
         l.button("Front", 100, 420, 200, 80, "Front");
       },
       // (the caption of the button behind lies wholly under the front one, and is hidden)
       {"Canvas/Behind (control at [40, 400, 200 x 80]) overlaps Canvas/Front (control",
        "Canvas/Behind (control at [40, 400, 200 x 80]) overlaps Canvas/Front/Text"}},
      {"a backdrop the size of the screen is not a control that others overlap",
       [](Layout& l) {
         l.button("Backdrop", 0, 0, 400, 600);
         l.button("Panel", 50, 50, 300, 100, "Inside");
       },
       {}},
      {"a text wholly off the screen (a popup not yet slid in) is not seen",
       [](Layout& l) { l.text(*l.canvas, "Later", 20, 700, 200, 40, "Still coming"); },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh scene for each case, so no element of one case can overlap those of the next.
    Layout l;
    c.build(l);
    auto faults = l.faults();
    // Must stop on a wrong count, since the loop below indexes `expected` by the position of the
    // fault.
    ASSERT_EQ(faults.size(), c.expected.size()) << joined(faults);
    for (std::size_t i = 0; i < faults.size(); ++i)
      EXPECT_NE(faults[i].find(c.expected[i]), std::string::npos) << faults[i];
  }
}

TEST(LayoutCheck, ALongTextKeepsToItsBoxWhenItShrinksOrIsCutShort) {
  const std::string longText = "A greeting far longer than the row it was given to live in";
  for (ui::TextOverflow mode :
       {ui::TextOverflow::Wrap, ui::TextOverflow::Shrink, ui::TextOverflow::Ellipsis}) {
    Layout l;
    l.text(*l.canvas, "Message", 20, 200, 200, 40, longText).setOverflow(mode);
    // Message's box ends at y = 240 and this row starts at 242, so a text that grows more than two
    // pixels past its box runs into it.
    l.text(*l.canvas, "Below", 20, 242, 200, 30, "Next row");
    auto faults = l.faults();
    SCOPED_TRACE(static_cast<int>(mode));
    if (mode == ui::TextOverflow::Wrap) {
      // Wrapped at its width, the text runs down over the row below.
      ASSERT_FALSE(faults.empty());
      EXPECT_NE(faults.front().find("overlaps Canvas/Below"), std::string::npos) << faults.front();
    } else {
      EXPECT_TRUE(faults.empty()) << joined(faults);
    }
  }
  // Cut short, it says so.
  Layout l;
  l.text(*l.canvas, "Name", 20, 20, 120, 40, "Meenakshi Sundaram Iyer")
      .setOverflow(ui::TextOverflow::Ellipsis);
  std::string why;
  auto drawn = drawnElements(l.scene, W, H, &why);
  ASSERT_TRUE(drawn) << why;
  // The canvas itself is not listed as a drawn element; only the text is.
  ASSERT_EQ(drawn->size(), 1u);
  // The box is 120 wide; one pixel is allowed for rounding across, none in height.
  EXPECT_LE(drawn->front().max.x - drawn->front().min.x, 121.0f);
  EXPECT_LE(drawn->front().max.y - drawn->front().min.y, 40.0f);
}

// A full-screen page hides the world; a window then draws it again only when what it shows
// changes.
TEST(StillPicture, AFullScreenPageIsStillUntilWhatItShowsChanges) {
  std::string why;
  auto renderer = OffscreenRenderer::create(&why);
  ASSERT_TRUE(renderer) << why;
  Layout l;
  // Zero means there is no still picture to reuse: the canvas is empty so far and the 3D world may
  // change at any time.
  EXPECT_EQ(renderer->stillPicture(l.scene, W, H), 0u) << "the world shows through";
  // Fully opaque and the size of the screen, which is enough to hide the world although it takes
  // no taps.
  l.panel("Page", 0, 0, 400, 600, 1.0f, false);
  ui::Text& title = l.text(*l.canvas, "Title", 20, 20, 360, 60, "Welcome");
  const auto page = renderer->stillPicture(l.scene, W, H);
  EXPECT_NE(page, 0u);
  EXPECT_EQ(renderer->stillPicture(l.scene, W, H), page) << "nothing changed";
  title.setText("Welcome back");
  const auto retitled = renderer->stillPicture(l.scene, W, H);
  EXPECT_NE(retitled, page);
  // Moves the title from 20 to 40 pixels below the top and leaves its text alone.
  title.object().getComponent<ui::RectTransform>()->setAnchoredPosition({20, -40});
  // Compared with the value taken after the new text, not with the first one, so only the move can
  // account for the difference.
  EXPECT_NE(renderer->stillPicture(l.scene, W, H), retitled) << "a moved element";
  l.panel("Shade", 0, 0, 400, 600, 0.5f, false);  // see-through: the page still hides the world
  EXPECT_NE(renderer->stillPicture(l.scene, W, H), 0u);
}

}  // namespace
}  // namespace glimora::render
