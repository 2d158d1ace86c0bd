// Scroll views, the scroll-snap control and the paged scroller: dragging, inertia, edges,
// moves to an item, snapping after a drag, paging.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/LayoutGroup.h"
#include "platform/ui/PagedScroller.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/ScrollSnap.h"
#include "ui_test_support.h"

namespace glimora::ui::testing {
namespace {

// Drives scroll views with simulated drags and frame ticks and checks where the items come to
// rest. StripTest has a free-moving row for ScrollSnap and edge behaviour; PagerTest has
// full-width pages under a PagedScroller. Both set-ups end with a tick, so a test starts from a
// settled layout, and both record reports through subscriptions made there. Positions are judged
// by an item's distance from the screen's centre, x 540. Times are counted in frames of 1/60 s.
constexpr int ITEMS = 5;
constexpr float ITEM_W = 200, PITCH = 250;

// A strip 1000 wide at the screen's centre; its content row starts at the strip's centre and
// holds ITEMS items 200 wide, 250 apart, so item i is centred at content x = -(i * 250 + 100).
class StripTest : public UiTest {
 protected:
  void SetUp() override {
    canvas = makeCanvas().rectTransform();
    strip = &box(*canvas, "Strip", {0, 0}, {1000, 300});
    scroll = &strip->object().addComponent<ScrollRect>();
    scroll->setVertical(false);
    // No edges, so even the first and last items can be brought to the centre.
    scroll->setMovementType(ScrollRect::MovementType::Unrestricted);
    row = &element(*strip, "Row", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0.5f}, {0, 0}, {10, 300}, false);
    auto& group = row->object().addComponent<LayoutGroup>();
    // The items are all created at {0, 0}; the layout group spreads them out with a gap of 250 -
    // 200 = 50.
    group.spacing = PITCH - ITEM_W;
    group.fitContent = true;
    scroll->setContent(row);
    for (int i = 0; i < ITEMS; ++i)
      items.push_back(&box(*row, "Item" + std::to_string(i), {0, 0}, {ITEM_W, 200}));
    scroll->onValueChanged.subscribe([this](Vec2) { ++changes; });
    tick();
  }
  // Signed distance in pixels: negative means the item is left of the centre. It uses world
  // positions, so it holds however the row itself is anchored.
  float offCentre(int i) const {
    return items[static_cast<std::size_t>(i)]->worldCenter().x - 540.0f;
  }

  RectTransform* canvas = nullptr;
  RectTransform* strip = nullptr;
  ScrollRect* scroll = nullptr;
  RectTransform* row = nullptr;
  std::vector<RectTransform*> items;
  // Counts scroll reports since the last reset. Tests set it to zero after their preparation,
  // because the set-up may already have raised it.
  int changes = 0;
};

TEST_F(StripTest, AMoveToAnItemEndsWithItCentredAndReportsEveryStep) {
  auto& snap = ScrollSnap::getOrAdd(strip->object());
  EXPECT_EQ(&ScrollSnap::getOrAdd(strip->object()), &snap) << "one control per scroll view";
  std::vector<int> ended;
  snap.onMoveEnded.subscribe([&](int i) { ended.push_back(i); });
  changes = 0;

  // A request holds the index type, the index, whether to jump, and the duration in seconds. Here
  // the row has to travel to x = -(3 * 250 + 100) = -850 in 18 frames, checked as 9 + 8 + 1.
  auto status = snap.moveTo({ScrollSnap::IndexType::PositionIndex, 3, false, 0.3f});
  ASSERT_TRUE(status.isOk()) << status.message();
  tick(9);
  EXPECT_TRUE(snap.moving());
  EXPECT_EQ(snap.targetIndex(), 3);
  EXPECT_GT(std::abs(offCentre(3)), 1.0f) << "halfway";
  tick(8);
  EXPECT_TRUE(snap.moving()) << "0.3 s is 18 frames";
  tick(1);
  EXPECT_FALSE(snap.moving());
  EXPECT_NEAR(offCentre(3), 0.0f, 1e-2);
  EXPECT_NEAR(row->anchoredPosition().x, -(3 * PITCH + ITEM_W / 2), 1e-2);
  EXPECT_EQ(ended, std::vector<int>{3});
  EXPECT_EQ(changes, 18) << "a change report in every frame of the move";
  EXPECT_EQ(snap.centeredIndex(), 3);

  changes = 0;
  tick(5);
  EXPECT_EQ(changes, 0) << "no reports while nothing moves";

  ASSERT_TRUE(snap.moveTo({ScrollSnap::IndexType::PositionIndex, 0, true, 0.3f}).isOk());
  EXPECT_NEAR(offCentre(0), 0.0f, 1e-2) << "a jump is at once";
  // For a jump the end is reported inside moveTo, before any frame has run.
  EXPECT_EQ(ended.back(), 0);
  tick();
  EXPECT_EQ(changes, 1);
}

TEST_F(StripTest, SiblingIndicesSkipNothingAndPositionIndicesSkipInactiveItems) {
  auto& snap = ScrollSnap::getOrAdd(strip->object());
  // The active items are now 0, 2, 3 and 4, so position 2 means item 3, while sibling index 2
  // still means item 2. Sibling 1 exists but is inactive, and the move is refused.
  items[1]->object().setActive(false);
  ASSERT_TRUE(snap.moveTo({ScrollSnap::IndexType::PositionIndex, 2, true, 0}).isOk());
  EXPECT_NEAR(offCentre(3), 0.0f, 1e-2) << "position 2 is the third active item";
  ASSERT_TRUE(snap.moveTo({ScrollSnap::IndexType::SiblingIndex, 2, true, 0}).isOk());
  EXPECT_NEAR(offCentre(2), 0.0f, 1e-2);
  EXPECT_FALSE(snap.moveTo({ScrollSnap::IndexType::SiblingIndex, 1, true, 0}).isOk());
}

TEST_F(StripTest, AFailingMoveSaysWhyAndMovesNothing) {
  auto& snap = ScrollSnap::getOrAdd(strip->object());
  auto& bare = scene.createObject("Bare", &canvas->transform());
  bare.addComponent<RectTransform>();
  auto& lonely = ScrollSnap::getOrAdd(bare);
  auto& emptyView = box(*canvas, "EmptyView", {0, 500}, {100, 100});
  auto& noContent = ScrollSnap::getOrAdd(emptyView.object());
  // The scroll view is added after its snap control, yet the error below names the missing content
  // row. The control therefore finds a scroll view that arrives later.
  emptyView.object().addComponent<ScrollRect>();

  struct Case {
    ScrollSnap* control;
    ScrollSnap::MoveRequest request;
    std::string error;
  };
  // NAN needs its own case: every ordered comparison with it is false, so a plain test for below
  // zero would let it through.
  const Case cases[] = {
      {&snap,
       {ScrollSnap::IndexType::PositionIndex, 5, false, 0.3f},
       "item 5 does not exist: the strip has 5 items"},
      {&snap,
       {ScrollSnap::IndexType::PositionIndex, -1, false, 0.3f},
       "item -1 does not exist: the strip has 5 items"},
      {&snap,
       {ScrollSnap::IndexType::PositionIndex, 1, false, -1.0f},
       "the move duration must be zero or more seconds, not -1.000000"},
      {&snap,
       {ScrollSnap::IndexType::PositionIndex, 1, false, NAN},
       "the move duration must be zero or more seconds, not nan"},
      {&snap,
       {ScrollSnap::IndexType::SiblingIndex, 9, false, 0.3f},
       "child 9 does not exist: the content row has 5 children"},
      {&lonely,
       {ScrollSnap::IndexType::PositionIndex, 0, false, 0.3f},
       "'Bare' has no scroll view to snap"},
      {&noContent,
       {ScrollSnap::IndexType::PositionIndex, 0, false, 0.3f},
       "the scroll view on 'EmptyView' has no content row"},
  };
  const Vec2 before = row->anchoredPosition();
  for (const auto& c : cases) {
    auto status = c.control->moveTo(c.request);
    EXPECT_FALSE(status.isOk());
    EXPECT_EQ(status.message(), c.error);
  }
  EXPECT_EQ(row->anchoredPosition(), before);

  // After destroy the control stays reachable until the next tick but refuses moves. Once that
  // tick has run, get returns null, the snap reference must not be used again, and getOrAdd makes
  // a new control.
  snap.destroy();
  auto status = snap.moveTo({ScrollSnap::IndexType::PositionIndex, 0, false, 0.3f});
  EXPECT_EQ(status.message(), "the scroll-snap control on 'Strip' is being destroyed");
  tick();
  EXPECT_EQ(ScrollSnap::get(strip->object()), nullptr);
  Status fresh = ScrollSnap::getOrAdd(strip->object())
                     .moveTo({ScrollSnap::IndexType::PositionIndex, 0, true, 0});
  EXPECT_TRUE(fresh.isOk()) << "a fresh control after destroy: [" << fresh.message() << "] "
                            << fresh.message().size();
}

TEST_F(StripTest, ADraggedStripGlidesThenSnapsToTheNearestItem) {
  auto& snap = ScrollSnap::getOrAdd(strip->object());
  ASSERT_TRUE(snap.moveTo({ScrollSnap::IndexType::PositionIndex, 0, true, 0}).isOk());
  std::vector<int> ended;
  snap.onMoveEnded.subscribe([&](int i) { ended.push_back(i); });
  // A quick flick to the left: 300 px in 6 frames.
  drag({700, 960}, {400, 960}, 6);
  EXPECT_LT(scroll->velocity().x, -1000.0f) << "the flick leaves the row gliding";
  tick(240);
  // Exactly one report: the glide and the snap after it count as a single move. The assertion also
  // guards the indexing below.
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_GE(ended[0], 2) << "inertia carries it past the 300 px of the drag";
  EXPECT_NEAR(offCentre(ended[0]), 0.0f, 1e-2);
  EXPECT_EQ(scroll->velocity(), Vec2(0.0f));

  // A slow nudge settles back on the same item.
  int at = ended[0];
  // 40 px is less than half the 250 pitch, so the same item stays nearest, and at 1 px a frame
  // there is little speed to carry the row on.
  drag({540, 960}, {500, 960}, 40);
  tick(120);
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_EQ(ended[1], at);
  EXPECT_NEAR(offCentre(at), 0.0f, 1e-2);
}

TEST_F(StripTest, AnElasticViewSpringsBackFromItsEdge) {
  scroll->setMovementType(ScrollRect::MovementType::Elastic);
  // Content row from the strip's left edge: 0 shows its start.
  row->setAnchors({0, 0.5f}, {0, 0.5f});
  row->setAnchoredPosition({0, 0});
  tick();
  EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 0.0f, 1e-4);
  drag({300, 960}, {500, 960}, 10);
  const float pulled = row->anchoredPosition().x;
  EXPECT_GT(pulled, 0.0f);
  EXPECT_LT(pulled, 200.0f) << "the edge gives less than the finger moved";
  changes = 0;
  tick(60);
  EXPECT_NEAR(row->anchoredPosition().x, 0.0f, 0.5f);
  // The return is spread over more than five frames rather than done in one jump.
  EXPECT_GT(changes, 5);

  scroll->setHorizontalNormalizedPosition(1.0f);
  // The strip is 1000 wide around x 540, so its right edge is at 1040.
  EXPECT_NEAR(row->worldRect().x + row->worldRect().width, 1040.0f, 1e-2)
      << "the row's end at the strip's right edge";
  // Vertical scrolling has been off since the set-up, so no axis is left to move and x has to stay
  // exactly equal.
  scroll->setHorizontal(false);
  const float x = row->anchoredPosition().x;
  drag({500, 960}, {300, 960}, 10);
  EXPECT_EQ(row->anchoredPosition().x, x) << "horizontal scrolling off";
}

class PagerTest : public UiTest {
 protected:
  void SetUp() override {
    RectTransform* canvas = makeCanvas().rectTransform();
    view = &box(*canvas, "Pager", {0, 0}, {1000, 400});
    scroll = &view->object().addComponent<ScrollRect>();
    scroll->setVertical(false);
    pages = &element(*view, "Pages", {0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {10, 0}, false);
    scroll->setContent(pages);
    pager = &view->object().addComponent<PagedScroller>();
    // Subscribed before any page is added, so the report for the starting page is caught too.
    pager->onSelectionChangeEnd.subscribe([this](int p) { ended.push_back(p); });
    for (int i = 0; i < 4; ++i) {
      auto& page = scene.createObject("Page" + std::to_string(i));
      page.addComponent<RectTransform>().setSizeDelta({1000, 400});
      page.addComponent<Image>();
      // Pages are created without a parent; addChild puts them into the content row.
      pager->addChild(page);
    }
    tick();
  }
  float offCentre(int i) {
    return pager->pages()[static_cast<std::size_t>(i)]->worldCenter().x - 540.0f;
  }

  RectTransform* view = nullptr;
  ScrollRect* scroll = nullptr;
  RectTransform* pages = nullptr;
  PagedScroller* pager = nullptr;
  std::vector<int> ended;
};

TEST_F(PagerTest, GoToScreenCentresThePageAndReportsTheEnd) {
  EXPECT_EQ(pager->pageCount(), 4);
  EXPECT_EQ(ended, std::vector<int>{0}) << "settled on the starting screen";
  EXPECT_NEAR(offCentre(0), 0.0f, 1e-2);
  pager->goToScreen(2);
  // currentPage changes at once, while the report waits until the move ends. Page 1 is passed on
  // the way and never reported.
  EXPECT_EQ(pager->currentPage(), 2) << "the page being moved to";
  tick(15);
  EXPECT_EQ(ended, (std::vector<int>{0, 2}));
  EXPECT_NEAR(offCentre(2), 0.0f, 1e-2);
  // The last page is 3, and as a jump it is centred without a tick.
  pager->goToScreen(99, true);
  EXPECT_EQ(pager->currentPage(), 3) << "clamped";
  EXPECT_NEAR(offCentre(3), 0.0f, 1e-2);
}

TEST_F(PagerTest, SwipesFlipPagesAndSlowDragsSettleBack) {
  // 200 px is well short of half a page, so the speed of 50 px a frame is what turns the page.
  drag({700, 960}, {500, 960}, 4);  // fast, a fifth of a page
  tick(30);
  EXPECT_EQ(pager->currentPage(), 1);
  EXPECT_NEAR(offCentre(1), 0.0f, 1e-2);
  drag({500, 960}, {560, 960}, 60);  // slow, short, the other way
  // Half a second lets the move finish, so the next drag starts from a resting page.
  tick(30);
  EXPECT_EQ(pager->currentPage(), 1);
  EXPECT_EQ(ended.back(), 1);
  // 600 of 1000 px is past the halfway point, so distance alone turns the page, without a fast
  // swipe.
  drag({300, 960}, {900, 960}, 120);  // slow but long: back a page
  tick(30);
  EXPECT_EQ(pager->currentPage(), 0);
  EXPECT_NEAR(offCentre(0), 0.0f, 1e-2);
}

TEST_F(PagerTest, RemovingAllChildrenHandsThePagesBack) {
  auto removed = pager->removeAllChildren();
  ASSERT_EQ(removed.size(), 4u);
  EXPECT_EQ(pager->pageCount(), 0);
  // With no pages there is no current one, which is reported as -1.
  EXPECT_EQ(pager->currentPage(), -1);
  for (auto* p : removed) {
    // The pages leave the row but stay in the scene, so the caller has to destroy or reuse them.
    EXPECT_EQ(p->transform().parent(), nullptr);
    scene.destroy(*p);
  }
  tick();
  EXPECT_EQ(scene.find("Page0"), nullptr);
  // An emptied pager still works: a page added later can be centred like the first ones.
  auto& again = scene.createObject("Fresh");
  again.addComponent<RectTransform>().setSizeDelta({1000, 400});
  pager->addChild(again);
  pager->goToScreen(0, true);
  EXPECT_NEAR(offCentre(0), 0.0f, 1e-2);
}

}  // namespace
}  // namespace glimora::ui::testing
