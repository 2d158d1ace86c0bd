// The interface ray cast: draw order decides the topmost hit; inactive, disabled and
// non-target elements are never hit; masks clip; canvases stack by sorting order.
#include <gtest/gtest.h>

#include "platform/ui/RectMask2D.h"
#include "platform/ui/UiRaycaster.h"
#include "ui_test_support.h"

namespace glimora::ui::testing {
namespace {

// Places overlapping boxes on a canvas and asks the ray caster which one lies under a screen
// point. A test builds its boxes, changes order, flags or masks, and compares the name from hitAt
// with the expected one. No frame is ticked between a change and the next query, so the caster has
// to see changes at once. The canvas centre is at screen point (540, 960) with y pointing up, so a
// box at offset {100, 0} is centred at (640, 960).
class RaycastTest : public UiTest {
 protected:
  std::string hitAt(Vec2 p) {
    auto hit = UiRaycaster::raycast(scene, p);
    return hit ? hit->object->name() : "none";
  }
};

TEST_F(RaycastTest, SiblingOrderDecidesTheTopmostHit) {
  RectTransform& canvas = *makeCanvas().rectTransform();
  auto& a = box(canvas, "A", {0, 0}, {300, 300});
  auto& aChild = box(a, "AChild", {-80, 0}, {100, 100});  // x 410..510
  auto& b = box(canvas, "B", {100, 0}, {300, 300});       // x 490..790
  const Vec2 centre{500, 960};                            // inside all three
  EXPECT_EQ(hitAt(centre), "B") << "the later sibling draws over A and A's child";
  EXPECT_EQ(hitAt({450, 960}), "AChild") << "a child draws over its parent";

  b.setAsFirstSibling();
  EXPECT_EQ(hitAt(centre), "AChild");
  a.setAsFirstSibling();
  EXPECT_EQ(hitAt(centre), "B");
  a.setSiblingIndex(1);
  // The siblings are now B, A, so A's whole subtree draws after B, and AChild wins although B
  // covers the point too.
  EXPECT_EQ(hitAt(centre), "AChild");

  // raycastAll lists hits from the topmost down: the child, its parent, then the sibling drawn
  // before both.
  auto all = UiRaycaster::raycastAll(scene, centre);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].object, &aChild.object());
  EXPECT_EQ(all[1].object, &a.object());
  EXPECT_EQ(all[2].object, &b.object());
}

TEST_F(RaycastTest, InactiveDisabledAndNonTargetElementsAreNeverHit) {
  RectTransform& canvas = *makeCanvas().rectTransform();
  box(canvas, "Below", {0, 0}, {400, 400});
  auto& top = box(canvas, "Top", {0, 0}, {200, 200});
  auto& inner = box(top, "Inner", {0, 0}, {50, 50});
  const Vec2 centre{540, 960};

  struct Step {
    const char* what;
    std::function<void()> change;
    std::string expect;
  };
  // The steps build on each other, so their order matters: each change acts on the state the
  // previous ones left.
  const Step steps[] = {
      {"everything on", [] {}, "Inner"},
      {"inner not a target", [&] { inner.object().getComponent<Image>()->setRaycastTarget(false); },
       "Top"},
      {"top's image disabled", [&] { top.object().getComponent<Image>()->setEnabled(false); },
       "Below"},
      {"top back, but switched off with its child",
       [&] {
         // Both flags are restored before the switch-off, so only the inactive state can explain
         // why Top and Inner are missed.
         top.object().getComponent<Image>()->setEnabled(true);
         inner.object().getComponent<Image>()->setRaycastTarget(true);
         top.object().setActive(false);
       },
       "Below"},
      {"top on again", [&] { top.object().setActive(true); }, "Inner"},
      {"the canvas switched off", [&] { canvas.object().setActive(false); }, "none"},
  };
  for (const auto& s : steps) {
    s.change();
    EXPECT_EQ(hitAt(centre), s.expect) << s.what;
  }
  EXPECT_EQ(hitAt({10, 10}), "none");
}

TEST_F(RaycastTest, MasksClipTheirChildrenAndRotationCounts) {
  RectTransform& canvas = *makeCanvas().rectTransform();
  auto& viewport = box(canvas, "Viewport", {0, 0}, {400, 200}, false);
  viewport.object().addComponent<RectMask2D>();
  // The viewport spans x 340 to 740. Inside covers 390 to 490, Sticking out 690 to 890, so the
  // mask cuts the latter at 740.
  box(viewport, "Inside", {-100, 0}, {100, 100});
  box(viewport, "Sticking out", {250, 0}, {200, 100});
  EXPECT_EQ(hitAt({440, 960}), "Inside");
  EXPECT_EQ(hitAt({700, 960}), "Sticking out") << "the part inside the viewport takes taps";
  EXPECT_EQ(hitAt({800, 960}), "none") << "the part outside is clipped";

  auto& needle = box(canvas, "Needle", {0, -500}, {400, 20});
  // Turned upright, the needle covers x 530 to 550 and y 260 to 660. Point (690, 460) would hit
  // only the unturned box.
  needle.setLocalRotationZ(90.0f);
  EXPECT_EQ(hitAt({540, 460 + 150}), "Needle");
  EXPECT_EQ(hitAt({540 + 150, 460}), "none");
}

TEST_F(RaycastTest, HigherSortingOrderCanvasesLieOnTop) {
  Canvas& first = makeCanvas("Game");
  Canvas& second = makeCanvas("Overlay");
  box(*first.rectTransform(), "GameButton", {0, 0}, {200, 200});
  box(*second.rectTransform(), "OverlayButton", {0, 0}, {200, 200});
  EXPECT_EQ(hitAt({540, 960}), "OverlayButton") << "ties go by root order";
  // Both canvases had equal order until now, so the later root won; 5 outranks that.
  first.setSortingOrder(5);
  EXPECT_EQ(hitAt({540, 960}), "GameButton");
}

}  // namespace
}  // namespace glimora::ui::testing
