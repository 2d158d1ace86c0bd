// Touches to pointer events: clicks, presses that turn into drags, selection, the "pointer over
// the interface" question, and switching interface input off.
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/ImageClickDetector.h"
#include "platform/ui/ScrollRect.h"
#include "ui_test_support.h"

namespace glimora::ui::testing {
namespace {

// Drives one button on a 1080 x 1920 screen with scripted touches and counts its clicks, so each
// expectation compares that running count with what the last gesture should have done. Each
// touch() queues one snapshot for finger 0 and runs one frame, so state read after it is the state
// that frame left behind. Began, Moved and Ended therefore have to be sent in that order, and a
// test reads the pointer, selection or drag state between them.
class InputTest : public UiTest {
 protected:
  void SetUp() override {
    canvas = makeCanvas().rectTransform();
    okRect = &box(*canvas, "Ok", {0, -300}, {300, 120});
    ok = &okRect->object().addComponent<Button>();
    // Added first, so the count goes up before listeners a test adds later, including those that
    // hide or destroy the button.
    ok->addListener([this] { ++clicks; });
    tick();
  }
  RectTransform* canvas = nullptr;
  RectTransform* okRect = nullptr;
  Button* ok = nullptr;
  int clicks = 0;
  // The button's centre: the canvas centre (540, 960) plus the offset (0, -300). The button covers
  // x 390..690 and y 600..720, so (540, 1500) is off it.
  const Vec2 okPoint{540, 660};
};

TEST_F(InputTest, TheFirstCanvasBringsAnInputSystem) {
  ASSERT_NE(EventSystem::current(), nullptr);
  EXPECT_EQ(EventSystem::current()->object().name(), "EventSystem");
  // SetUp made the first canvas; a second must reuse the input system that came with it.
  makeCanvas("Second");
  EXPECT_EQ(scene.findObjectsOfType<EventSystem>().size(), 1u);
}

TEST_F(InputTest, ATapClicksTheButtonUnderIt) {
  tap(okPoint);
  EXPECT_EQ(clicks, 1);
  tap({540, 1500});
  EXPECT_EQ(clicks, 1) << "a tap elsewhere";

  // Down on the button, up outside: no click.
  touch(okPoint, engine::TouchPhase::Began);
  touch({900, 1500}, engine::TouchPhase::Ended);
  EXPECT_EQ(clicks, 1);

  // Still active and under the finger: only the interactable flag stops this click.
  ok->setInteractable(false);
  tap(okPoint);
  EXPECT_EQ(clicks, 1) << "not interactable";
  ok->setInteractable(true);

  // A label on the button lets taps through to it; a panel over it takes them.
  box(*okRect, "Label", {0, 0}, {200, 60}, false);
  tap(okPoint);
  EXPECT_EQ(clicks, 2);
  // A later sibling of the button, centred on the same point and larger, so it is hit first.
  // Unlike the label it takes taps, and it isn't a child of the button, so the press does not
  // reach it.
  box(*canvas, "Cover", {0, -300}, {400, 400});
  tap(okPoint);
  EXPECT_EQ(clicks, 2);
}

TEST_F(InputTest, PressingSelectsAndPointerOverFollowsTheTouch) {
  touch(okPoint, engine::TouchPhase::Began);
  EXPECT_TRUE(EventSystem::isPointerOverGameObject());
  EXPECT_TRUE(EventSystem::isPointerOverGameObject(0));
  EXPECT_FALSE(EventSystem::isPointerOverGameObject(1)) << "no second finger";
  EXPECT_EQ(EventSystem::current()->currentSelectedObject(), &okRect->object());
  touch(okPoint, engine::TouchPhase::Ended);
  EXPECT_EQ(EventSystem::current()->currentSelectedObject(), &okRect->object())
      << "the selection stays after the click";

  box(*canvas, "Panel", {0, 300}, {300, 300});
  // The panel's centre, 960 + 300 = 1260. It carries only an image, so it blocks the pointer but
  // cannot be selected.
  touch({540, 1260}, engine::TouchPhase::Began);
  EXPECT_TRUE(EventSystem::isPointerOverGameObject());
  EXPECT_EQ(EventSystem::current()->currentSelectedObject(), nullptr)
      << "pressing something that is not selectable clears the selection";
  touch({540, 1260}, engine::TouchPhase::Ended);
  touch({100, 100}, engine::TouchPhase::Began);
  EXPECT_FALSE(EventSystem::isPointerOverGameObject());
  touch({100, 100}, engine::TouchPhase::Ended);
}

TEST_F(InputTest, ATouchThatBeganOnTheInterfaceStaysItsUntilItEnds) {
  // The button hides itself on release: the frame of the release still counts as the
  // interface's, so nothing behind it takes the same tap.
  ok->addListener([this] { okRect->object().setActive(false); });
  touch(okPoint, engine::TouchPhase::Began);
  touch(okPoint, engine::TouchPhase::Ended);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(EventSystem::isPointerOverGameObject(0));
  // The hiding listener ran during the click, so this press at the same point finds no button.
  touch(okPoint, engine::TouchPhase::Began);
  EXPECT_FALSE(EventSystem::isPointerOverGameObject(0)) << "the next touch lands on nothing";
  touch(okPoint, engine::TouchPhase::Ended);
  okRect->object().setActive(true);

  // Sliding off the button onto empty screen keeps the touch the interface's.
  touch(okPoint, engine::TouchPhase::Began);
  // Ending off the button makes no click, so the hiding listener stays quiet and the button is
  // still there for the last part.
  touch({540, 1500}, engine::TouchPhase::Moved);
  EXPECT_TRUE(EventSystem::isPointerOverGameObject());
  touch({540, 1500}, engine::TouchPhase::Ended);
  EXPECT_TRUE(EventSystem::isPointerOverGameObject());
  // A touch that began on nothing is not the interface's until it is over an element.
  touch({540, 1500}, engine::TouchPhase::Began);
  EXPECT_FALSE(EventSystem::isPointerOverGameObject());
  touch(okPoint, engine::TouchPhase::Moved);
  EXPECT_TRUE(EventSystem::isPointerOverGameObject());
  touch(okPoint, engine::TouchPhase::Ended);
}

TEST_F(InputTest, DraggingAScrollViewFromOneOfItsButtonsIsNoClick) {
  auto& view = box(*canvas, "View", {0, 300}, {800, 300});
  auto& scroll = view.object().addComponent<ScrollRect>();
  // Not a tap target, so only the item and the view can be hit. At 2000 wide in an 800 view it has
  // 600 pixels to spare on either side, and the 60 pixel drag stays far from its ends.
  auto& content = box(view, "Content", {0, 0}, {2000, 300}, false);
  scroll.setContent(&content);
  auto& itemRect = box(content, "Item", {0, 0}, {200, 200});
  // Detector and button share one object, so the same press reaches both: the detector reports raw
  // presses and releases, the button only completed clicks.
  auto& detector = itemRect.object().addComponent<ImageClickDetector>();
  auto& itemButton = itemRect.object().addComponent<Button>();
  int itemClicks = 0, presses = 0, releases = 0;
  itemButton.addListener([&] { ++itemClicks; });
  detector.onPress.subscribe([&] { ++presses; });
  detector.onRelease.subscribe([&] { ++releases; });
  tick();

  const Vec2 on{540, 1260};
  tap(on);
  EXPECT_EQ(itemClicks, 1);
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(releases, 1);

  touch(on, engine::TouchPhase::Began);
  EXPECT_TRUE(detector.isPressed());
  // The finger moves 5 pixels, which must still count as holding the press.
  touch(on + Vec2(5, 0), engine::TouchPhase::Moved);
  EXPECT_TRUE(detector.isPressed()) << "under the drag threshold";
  EXPECT_FALSE(scroll.dragging());
  touch(on + Vec2(-60, 0), engine::TouchPhase::Moved);
  EXPECT_TRUE(scroll.dragging());
  EXPECT_FALSE(detector.isPressed()) << "the drag releases the press";
  EXPECT_EQ(releases, 2);
  // The distance is measured from where the finger went down: 60, not the 65 from the previous
  // position. touch() sends a zero delta here, so the scroll has to follow from the positions.
  EXPECT_NEAR(content.anchoredPosition().x, -60, 1e-3);
  touch(on + Vec2(-60, 0), engine::TouchPhase::Ended);
  EXPECT_EQ(itemClicks, 1) << "a drag is not a click";
  EXPECT_EQ(releases, 2) << "released once";
}

TEST_F(InputTest, SwitchingInputOffReleasesTouchesAndIgnoresNewOnes) {
  EventSystem& es = *EventSystem::current();
  touch(okPoint, engine::TouchPhase::Began);
  // Switched off between the press and its release, so the release that follows must not complete
  // the click.
  es.setEnabled(false);
  touch(okPoint, engine::TouchPhase::Ended);
  EXPECT_EQ(clicks, 0) << "a touch in progress ends without a click";
  tap(okPoint);
  EXPECT_EQ(clicks, 0);
  touch(okPoint, engine::TouchPhase::Began);
  EXPECT_FALSE(EventSystem::isPointerOverGameObject()) << "nothing is over the interface";
  touch(okPoint, engine::TouchPhase::Ended);

  // Turned on again only after the last touch has ended, so the next tap starts fresh and gives
  // the first click of the test.
  es.setEnabled(true);
  tap(okPoint);
  EXPECT_EQ(clicks, 1);
  es.object().setActive(false);
  tap(okPoint);
  EXPECT_EQ(clicks, 1) << "deactivating its object switches it off too";
}

TEST_F(InputTest, AClickHandlerMayDestroyItsOwnButtonAtOnce) {
  int later = 0;
  // Runs as the second of three listeners, in the middle of the button's own click. The listeners
  // being called must outlive the button, or the third would be read from freed memory. From here
  // on ok and okRect dangle, so the rest of the test uses only the point and the object's name.
  ok->addListener([this] { scene.destroyImmediate(okRect->object()); });
  ok->addListener([&] { ++later; });
  tap(okPoint);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(later, 1) << "the click's remaining listeners still run";
  tick();
  EXPECT_EQ(scene.find("Ok"), nullptr);
  // Nothing is left at that point, so the count stays at 1.
  tap(okPoint);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace glimora::ui::testing
