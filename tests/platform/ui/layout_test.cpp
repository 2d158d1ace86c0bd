// Rect transforms: anchors, pivots, sizes, scale and rotation against hand-computed screen
// rectangles; conversions between screen points and anchored positions; canvas scaling; the
// mirror into the engine Transform; row layout.
#include <gtest/gtest.h>

#include "platform/engine/ObjectTemplate.h"
#include "platform/ui/LayoutGroup.h"
#include "ui_test_support.h"

namespace glimora::ui::testing {
namespace {

// Expected rectangles are worked out by hand for a 1080 x 1920 screen with its origin at the
// bottom left, and compared with what RectTransform reports. An element's size is its anchor span
// times the parent's size plus sizeDelta; its pivot sits at the matching point of that span plus
// the anchored position. Later tests add rotation, scale, canvas scaling and row layout on top of
// this arithmetic. Layout queries answer at once after a change, while a child's engine Transform
// may wait for the next tick.
void expectRect(const Rect& got, const Rect& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-3) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3) << what;
  EXPECT_NEAR(got.width, want.width, 1e-3) << what;
  EXPECT_NEAR(got.height, want.height, 1e-3) << what;
}

struct LayoutCase {
  const char* name;
  // For the half-width band: width 0.5 * 1080 + 0 = 540 and height 0 + 200. The pivot lands at x =
  // 270 + 0.5 * 540 = 540 and y = 960 + 100 = 1060, so the left edge is 540 - 270 = 270 and the
  // bottom, with pivot y 0, is 1060.
  Vec2 anchorMin, anchorMax, pivot, anchored, sizeDelta;
  Rect expected;  // on a 1080 x 1920 screen
};

class LayoutTest : public UiTest {};

TEST_F(LayoutTest, AnchorsAndPivotsPlaceElementsWhereHandArithmeticSays) {
  const LayoutCase cases[] = {
      {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {10, 20, 100, 50}},
      {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {100, 50}, {970, 1850, 100, 50}},
      {"stretched with margins",
       {0, 0},
       {1, 1},
       {0.5f, 0.5f},
       {0, 0},
       {-40, -100},
       {20, 50, 1040, 1820}},
      {"half-width band, pivot at its foot",
       {0.25f, 0.5f},
       {0.75f, 0.5f},
       {0.5f, 0},
       {0, 100},
       {0, 200},
       {270, 1060, 540, 200}},
      {"stretched band shifted",
       {0, 1},
       {1, 1},
       {0.5f, 1},
       {0, -30},
       {-80, 120},
       {40, 1770, 1000, 120}},
  };
  RectTransform& canvas = *makeCanvas().rectTransform();
  for (const auto& c : cases) {
    auto& rt = element(canvas, c.name, c.anchorMin, c.anchorMax, c.pivot, c.anchored, c.sizeDelta);
    expectRect(rt.worldRect(), c.expected, c.name);
    // The local rectangle has its origin at the pivot, so its left edge is minus the pivot's share
    // of the width: -100 for the top-right case, 0 for the bottom-left one.
    EXPECT_NEAR(rt.rect().x, -c.pivot.x * c.expected.width, 1e-3) << c.name;
  }
}

TEST_F(LayoutTest, ChildrenLayOutInsideTheirParentsRectangle) {
  RectTransform& canvas = *makeCanvas().rectTransform();
  auto& panel = element(canvas, "Panel", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -100});
  // The panel covers x 20 to 1060 from y 50 up. The badge's lower right corner is at (1060 - 5, 50
  // + 5), and its left edge 30 further left, at 1025.
  auto& badge = element(panel, "Badge", {1, 0}, {1, 0}, {1, 0}, {-5, 5}, {30, 40});
  expectRect(badge.worldRect(), {1025, 55, 30, 40}, "badge in the panel's lower right");

  // Growing the parent carries the anchored child with it.
  panel.setSizeDelta({0, -100});
  expectRect(badge.worldRect(), {1045, 55, 30, 40}, "after the panel widened");
  // The engine Transform catches up in the frame's layout pass.
  tick();
  // The Transform holds the pivot, here the badge's lower right corner: 1080 - 5 = 1075, not the
  // rectangle's left edge.
  EXPECT_NEAR(badge.transform().position().x, 1075.0f, 1e-3);
  EXPECT_NEAR(badge.transform().position().y, 55.0f, 1e-3);
}

TEST_F(LayoutTest, SizeWithCurrentAnchorsAndOffsets) {
  RectTransform& canvas = *makeCanvas().rectTransform();
  auto& sheet = element(canvas, "Sheet", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {-60, 250});
  // Both vertical anchors are 0, so the anchor span adds nothing and the height goes straight into
  // sizeDelta.
  sheet.setSizeWithCurrentAnchors(Axis::Vertical, 711);
  expectRect(sheet.worldRect(), {30, 0, 1020, 711}, "height set, width still stretched");
  sheet.setSizeWithCurrentAnchors(Axis::Horizontal, 500);
  // The anchors already span 1080, so a width of 500 needs a sizeDelta of 500 - 1080 = -580.
  EXPECT_FLOAT_EQ(sheet.sizeDelta().x, -580.0f);
  expectRect(sheet.worldRect(), {290, 0, 500, 711}, "width set against the anchors");

  auto& inset = element(canvas, "Inset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  // offsetMin is the lower left corner relative to the lower anchor, offsetMax the upper right
  // relative to the upper one. Setting the second must leave the first as it was, which the
  // getters below confirm.
  inset.setOffsetMin({20, 50});
  inset.setOffsetMax({-20, -50});
  expectRect(inset.worldRect(), {20, 50, 1040, 1820}, "offsets from the anchors");
  EXPECT_EQ(inset.offsetMin(), Vec2(20, 50));
  EXPECT_EQ(inset.offsetMax(), Vec2(-20, -50));
}

TEST_F(LayoutTest, ScaleAndRotationTurnTheRectangleAboutThePivot) {
  RectTransform& canvas = *makeCanvas().rectTransform();
  auto& card = box(canvas, "Card", {0, 0}, {200, 100});
  card.setLocalRotationZ(90.0f);
  expectRect(card.worldRect(), {490, 860, 100, 200}, "a quarter turn");
  // Both points lie 90 pixels from the centre. Turned, the card reaches 100 up but only 50
  // sideways; unturned it would be the reverse, so the pair shows that the hit test follows the
  // rotation.
  EXPECT_TRUE(card.containsScreenPoint({540, 1050}));
  EXPECT_FALSE(card.containsScreenPoint({630, 960})) << "inside the unrotated box only";

  auto corners = card.worldCorners();  // bottom left, top left, top right, bottom right
  // Corners keep their unrotated names: the bottom left offset (-100, -50) turns into (50, -100),
  // giving (590, 860).
  EXPECT_NEAR(corners[0].x, 590, 1e-3) << "counter-clockwise: the bottom-left corner swings right";
  EXPECT_NEAR(corners[0].y, 860, 1e-3);

  card.setLocalRotationZ(0.0f);
  card.setLocalScale({2, 0.5f, 1});
  expectRect(card.worldRect(), {340, 935, 400, 50}, "scaled about the centre");
  // Offset and size both scale: the centre moves 50 * 2 = 100 to the right, to x 640, and 20 x 20
  // becomes 40 x 10.
  auto& child = box(card, "Child", {50, 0}, {20, 20});
  expectRect(child.worldRect(), {620, 955, 40, 10}, "a child inherits the scale");
}

TEST_F(LayoutTest, ScreenPointsAndAnchoredPositionsConvertBothWays) {
  RectTransform& canvas = *makeCanvas().rectTransform();
  auto& panel = element(canvas, "Panel", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -100});
  panel.setLocalScale({0.5f, 0.5f, 1});
  auto& dot = element(panel, "Dot", {0, 1}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {10, 10});
  const Vec2 target{700, 300};
  // The halved panel's top left corner is at (540 - 260, 960 + 455) = (280, 1415). The target is
  // (420, -1115) away, which in the panel's units is (840, -2230).
  auto anchored = dot.screenPointToAnchoredPosition(target);
  ASSERT_TRUE(anchored);
  dot.setAnchoredPosition(*anchored);
  EXPECT_NEAR(dot.worldCenter().x, target.x, 1e-2);
  EXPECT_NEAR(dot.worldCenter().y, target.y, 1e-2);
  Vec2 back = dot.anchoredPositionToScreenPoint(*anchored);
  EXPECT_NEAR(back.x, target.x, 1e-2);
  EXPECT_NEAR(back.y, target.y, 1e-2);

  // Zero scale puts every point of the panel on one spot, so no position can be recovered and both
  // conversions return an empty optional.
  panel.setLocalScale({0, 0, 1});
  EXPECT_FALSE(dot.screenPointToAnchoredPosition(target)) << "a flattened parent has no inverse";
  EXPECT_FALSE(dot.screenPointToLocalPoint(target));
}

TEST_F(LayoutTest, MovingTheTransformMovesTheElement) {
  RectTransform& canvas = *makeCanvas().rectTransform();
  auto& badge = box(canvas, "Badge", {100, 50}, {40, 40});
  EXPECT_NEAR(badge.transform().position().x, 640, 1e-3) << "the Transform mirrors the layout";
  EXPECT_NEAR(badge.transform().position().y, 1010, 1e-3);

  auto p = badge.transform().position();
  // Writing to the Transform must feed back into the anchored position, 50 + 25 = 75; otherwise
  // the next layout pass would put the element back.
  badge.transform().setPosition({p.x, p.y + 25, p.z});
  EXPECT_NEAR(badge.anchoredPosition().y, 75, 1e-3);
  EXPECT_NEAR(badge.worldCenter().y, 1035, 1e-3);
  tick();  // the layout pass keeps the move
  EXPECT_NEAR(badge.worldCenter().y, 1035, 1e-3);
  badge.setAnchoredPosition({0, 0});
  EXPECT_NEAR(badge.transform().position().y, 960, 1e-3);
}

TEST_F(LayoutTest, InstantiatedTemplatesKeepTheirAnchoredPlace) {
  RectTransform& canvas = *makeCanvas().rectTransform();
  engine::ObjectTemplate tpl{"Toast", [](engine::SceneObject& root) {
                               auto& rt = root.addComponent<RectTransform>();
                               rt.setAnchors({0.5f, 0}, {0.5f, 0});
                               rt.setPivot({0.5f, 0});
                               rt.setSizeDelta({600, 120});
                               rt.setAnchoredPosition({0, 80});
                             }};
  auto& obj = scene.instantiate(tpl, &canvas.transform());
  auto* rt = obj.getComponent<RectTransform>();
  EXPECT_EQ(rt->anchoredPosition(), Vec2(0, 80));
  // The pivot is at the middle of the bottom edge, so the left edge is 540 - 300 = 240 and the
  // bottom stays at 80.
  expectRect(rt->worldRect(), {240, 80, 600, 120}, "instantiating does not move it");
}

TEST_F(LayoutTest, CanvasFollowsTheScreenAndItsReferenceResolution) {
  Canvas& canvas = makeCanvas();
  auto& corner =
      element(*canvas.rectTransform(), "Corner", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {100, 100});
  engine::Screen::setSize(720, 1280);
  expectRect(corner.worldRect(), {620, 1180, 100, 100}, "pixels on a smaller screen");

  canvas.setReferenceResolution({1080, 1920}, 0.0f);
  // Width and height both shrink to 2/3 (720 / 1080 and 1280 / 1920), so the canvas measures
  // exactly the reference size in its own units.
  EXPECT_NEAR(canvas.scaleFactor(), 720.0f / 1080.0f, 1e-5);
  EXPECT_NEAR(canvas.size().x, 1080, 1e-2);
  EXPECT_NEAR(canvas.size().y, 1920, 1e-2);
  expectRect(corner.worldRect(),
             {720 - 100 * 2.0f / 3, 1280 - 100 * 2.0f / 3, 100 * 2.0f / 3, 100 * 2.0f / 3},
             "a designer's layout scaled to the screen");
  // The screen size is shared static state, so it is put back. EXPECT checks do not leave the
  // test, so this runs even after one fails.
  engine::Screen::setSize(1080, 1920);
}

TEST_F(LayoutTest, RowLayoutLinesChildrenUpAndFitsTheRow) {
  RectTransform& canvas = *makeCanvas().rectTransform();
  // Anchor and pivot are on the left edge, so fitting the content grows the row to the right from
  // x 0 and replaces the initial width of 10.
  auto& row = element(canvas, "Row", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {0, 0}, {10, 150}, false);
  auto& group = row.object().addComponent<LayoutGroup>();
  group.spacing = 10;
  group.paddingLeft = 20;
  group.fitContent = true;
  auto& a = box(row, "A", {0, 0}, {100, 100});
  auto& b = box(row, "B", {0, 0}, {200, 50});
  auto& hidden = box(row, "Hidden", {0, 0}, {999, 10});
  // An inactive child must take neither width nor a gap; counted, it would add 999 + 10 to the
  // row.
  hidden.object().setActive(false);
  auto& c = box(row, "C", {0, 0}, {100, 100});
  group.apply();
  EXPECT_NEAR(row.size().x, 20 + 100 + 10 + 200 + 10 + 100, 1e-3);
  // Centres follow from the running left edge: 20 + 50 = 70, then 130 + 100 = 230, then 340 + 50 =
  // 390.
  EXPECT_NEAR(a.worldCenter().x, 70, 1e-3);
  EXPECT_NEAR(b.worldCenter().x, 230, 1e-3);
  EXPECT_NEAR(c.worldCenter().x, 390, 1e-3);
  EXPECT_NEAR(b.worldCenter().y, 960, 1e-3) << "centred across the row";
}

}  // namespace
}  // namespace glimora::ui::testing
