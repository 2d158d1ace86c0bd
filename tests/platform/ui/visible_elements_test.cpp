// What the interface shows and the trace of it: which elements count as visible, where they
// are (the places a tap at their centre hits), and the rect tracker's events (one per element
// that appears, moves or goes away, none for a frame that changes nothing).
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/RectMask2D.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRaycaster.h"
#include "platform/ui/VisibleElements.h"
#include "ui_test_support.h"

namespace glimora::ui::testing {
namespace {

class VisibleElementsTest : public UiTest {
 protected:
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& e : visibleElements(scene))
      out.push_back(e.object->name());
    return out;
  }
  // The tracker's events since the last call.
  std::vector<nlohmann::json> track(RectTracker& tracker) {
    events.clear();
    tracker.update(scene);
    return eventsOf("ui");
  }
};

TEST_F(VisibleElementsTest, ListsDrawnElementsInDrawOrderWithKindTextAndRect) {
  RectTransform& canvas = *makeCanvas().rectTransform();
  auto& panel = box(canvas, "Panel", {0, 0}, {600, 400});
  auto& ok = box(panel, "Ok", {0, -100}, {200, 80});
  ok.object().addComponent<Button>();
  ok.object().getComponent<Image>()->setAlpha(0.0f);  // transparent, still pressable
  auto& label = scene.createObject("Label", &ok.transform());
  label.addComponent<RectTransform>().stretchToParent();
  label.addComponent<Text>().setText("<b>OK</b>");
  box(panel, "Ghost", {0, 100}, {50, 50}).object().getComponent<Image>()->setAlpha(0.0f);
  auto& empty = scene.createObject("Empty", &panel.transform());
  empty.addComponent<RectTransform>().stretchToParent();
  empty.addComponent<Text>().setText("  ");
  empty.getComponent<Text>()->setRaycastTarget(false);
  auto& ring = box(panel, "Ring", {200, 0}, {40, 40});
  ring.object().getComponent<Image>()->setType(Image::Type::Filled);
  ring.object().getComponent<Image>()->setFillAmount(0.0f);
  box(panel, "Off", {0, 0}, {10, 10}).object().setActive(false);
  tick();

  auto all = visibleElements(scene);
  ASSERT_EQ(names(), (std::vector<std::string>{"Panel", "Ok", "Label"}))
      << "transparent images, blank texts, empty fills and inactive objects are not shown";
  EXPECT_EQ(all[0].kind, ElementKind::Image);
  EXPECT_EQ(all[1].kind, ElementKind::Button);
  EXPECT_EQ(all[2].kind, ElementKind::Text);
  EXPECT_EQ(all[2].text, "OK");
  EXPECT_EQ(all[1].path, "Canvas/Panel/Ok");
  EXPECT_EQ(all[0].rect, (Rect{240, 760, 600, 400}));
  EXPECT_EQ(all[1].rect, (Rect{440, 820, 200, 80}));
  // The ray cast agrees: a tap at an element's centre lands on it (the label takes taps too).
  auto hit = UiRaycaster::raycast(scene, all[1].visibleRect.center());
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object->name(), "Label");
  label.getComponent<Text>()->setRaycastTarget(false);
  EXPECT_EQ(UiRaycaster::raycast(scene, all[1].visibleRect.center())->object, &ok.object());
}

TEST_F(VisibleElementsTest, MasksAndTheScreenEdgeClipTheVisiblePart) {
  RectTransform& canvas = *makeCanvas().rectTransform();
  auto& view = box(canvas, "View", {0, 0}, {400, 400});  // x 340..740, y 760..1160
  view.object().addComponent<RectMask2D>();
  auto& half = box(view, "Half", {200, 0}, {200, 100});  // x 640..840: half inside
  box(view, "Outside", {500, 0}, {100, 100});
  box(canvas, "Edge", {-540, 0}, {200, 100});  // x -100..100
  tick();

  auto all = visibleElements(scene);
  ASSERT_EQ(names(), (std::vector<std::string>{"View", "Half", "Edge"}));
  EXPECT_EQ(all[1].rect, (Rect{640, 910, 200, 100}));
  EXPECT_EQ(all[1].visibleRect, (Rect{640, 910, 100, 100}));
  EXPECT_EQ(all[2].visibleRect, (Rect{0, 910, 100, 100}));
  half.setAnchoredPosition({300, 0});  // x 740..940: touches the mask's edge only
  EXPECT_EQ(names(), (std::vector<std::string>{"View", "Edge"}));
}

TEST_F(VisibleElementsTest, TrackerTracesAppearingMovingAndHiddenElementsOnce) {
  RectTransform& canvas = *makeCanvas().rectTransform();
  auto& a = box(canvas, "A", {0, 0}, {200, 100});
  box(canvas, "B", {0, 500}, {100, 100});
  tick();
  // Window points at half the screen's pixels, origin top left.
  RectTracker tracker([](const Rect& r) {
    return Rect{r.x / 2, (1920 - r.y - r.height) / 2, r.width / 2, r.height / 2};
  });

  auto first = track(tracker);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0]["op"], "rect");
  EXPECT_EQ(first[0]["path"], "Canvas/A");
  EXPECT_EQ(first[0]["kind"], "image");
  EXPECT_EQ(first[0]["value"], nlohmann::json({220, 455, 100, 50}));
  EXPECT_EQ(first[1]["value"], nlohmann::json({245, 205, 50, 50}));

  EXPECT_TRUE(track(tracker).empty()) << "nothing changed";
  a.setAnchoredPosition({0.6f, 0});  // 0.3 window points: below the rounding
  EXPECT_TRUE(track(tracker).empty());
  a.setAnchoredPosition({40, 0});
  auto moved = track(tracker);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0]["value"], nlohmann::json({240, 455, 100, 50}));

  a.object().setActive(false);
  auto hidden = track(tracker);
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_EQ(hidden[0]["op"], "hidden");
  EXPECT_EQ(hidden[0]["path"], "Canvas/A");
  EXPECT_EQ(hidden[0]["kind"], "image");
  EXPECT_FALSE(hidden[0].contains("value"));
  a.object().setActive(true);
  auto shown = track(tracker);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["op"], "rect");
  EXPECT_EQ(shown[0]["path"], "Canvas/A");
}

}  // namespace
}  // namespace glimora::ui::testing
