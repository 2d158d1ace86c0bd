// The Diwali scene's referee and placement with a signed-in player: one payment per light, the
// rocket gate's beat, the planes fading while a cracker burns, the full-screen tap button's
// one-second lock, and the low-light warning.
#include <gtest/gtest.h>

#include "carousel/ScrollSnapContent.h"
#include "carousel/ScrollSnapItem.h"
#include "carousel/ScrollSnapManager.h"
#include "content/Content.h"
#include "content/DiwaliScene.h"
#include "crackers/SkyLantern.h"
#include "economy/PopupManager.h"
#include "game/economy/popup_test_support.h"
#include "platform/ar/ARDevice.h"
#include "platform/ar/ARSession.h"
#include "platform/fx/Material.h"
#include "platform/fx/MeshRenderer.h"
#include "play/ARFireworksManager.h"
#include "play/ARLightEstimation.h"
#include "play/PlaceObjectWithScrollSelect.h"
#include "play/PlacementIndicator.h"
#include "support/EventTestAccess.h"
#include "video/VideoRecorderUI.h"

namespace glimora::testing {
namespace {

using Place = PlaceObjectWithScrollSelect;

// Drives the whole Diwali scene for a signed-in player. A test opens the scene with a coin
// balance, selects a strip item by index, then lights it through the manager, the tap button or a
// touch, and reads back the coins and the scene's state. Much of that state is static, such as the
// prefab to place, the object placed and the running flag, so it is read through the classes and
// not through an instance. open has to come before select, which goes through the scroll manager's
// instance. Payments complete over later frames, so tests tick until none is in flight before they
// check the balance.
class DiwaliSceneTest : public EconomyScreenTest {
 protected:
  void SetUp() override {
    EconomyScreenTest::SetUp();
    content::registerAll();
    // At 19:00 on this day the whole catalogue is unlocked, so tests can select index 8, the last
    // item.
    engine::DeviceClock::simulate(*engine::LocalDateTime::parse("2020-11-14T19:00:00"), 330);
    engine::Prefs::setInt("reset_bonus_data_prefs", 0);
    engine::Prefs::setInt("show_lantern_unlocked_feature_bonus_popup", 0);
  }
  void open(std::int64_t coins) {
    signedInWith(coins);
    scene.loadScene(content::DIWALI_SCENE_NAME);
    runFor(2.5);  // the strip built, the first item settled, the floor found
  }
  // Selects a main-strip item as the carousel does once it has settled there.
  void select(int index) {
    ScrollSnapContent& strip = *ScrollSnapManager::Instance->mainScrollSnapContent;
    // The active item is set before the event is raised, so a listener that looks at the strip
    // finds the same item as the index it receives.
    strip.ActiveScrollSnapItem = strip.scrollSnapItems()[static_cast<std::size_t>(index)];
    engine::EventTestAccess::raise(ScrollSnapContent::OnParentScrollSelectItemEvent, strip, index,
                                   true);
    // The scrolling flag is cleared after the event, and one tick then lets per-frame code run
    // with the strip at rest.
    Place::isScrolling = false;
    tick();
  }
  float planeAlpha() {
    auto planes = Place::Instance->m_ARPlaneManager->trackables();
    EXPECT_FALSE(planes.empty());
    // EXPECT_FALSE does not stop the function, so this return keeps planes[0] from being read on
    // an empty list. The -1 equals no alpha the tests expect, so their comparison fails too.
    if (planes.empty()) return -1.0f;
    return planes[0]
        ->object()
        .getComponent<fx::MeshRenderer>()
        ->sharedMaterial()
        ->color("_TexTintColor")
        .a;
  }
};

TEST_F(DiwaliSceneTest, ALightWhosePaymentIsInFlightIsNotPaidTwice) {
  open(1000);
  select(1);    // the bomb
  runFor(0.6);  // the floor is found once ground tracking has scanned for a second
  // The test does by hand what placing on the floor does: it creates the selected prefab, stores
  // its handle, and then raises the placed event.
  auto& bomb = scene.instantiate(Place::objectToPlace);
  ARFireworksManager::objectInstancePlaced = bomb.handle();
  EXPECT_FALSE(VideoRecorderUI::isRecordingEnabled) << "a ground cracker still to be placed";
  engine::EventTestAccess::raise(PlaceObjectWithScrollSelect::ObjectPlacedOnGroundEvent);
  EXPECT_TRUE(VideoRecorderUI::isRecordingEnabled) << "placed: the show can be recorded";
  ARFireworksManager::ShowFireworks();
  EXPECT_TRUE(UserRepo::deductionInFlight());
  // No frame runs between the two calls, so the second one is certain to meet the first payment
  // still in flight.
  ARFireworksManager::ShowFireworks();  // a second tap before the first payment has landed
  ASSERT_TRUE(tickUntil([] { return !UserRepo::deductionInFlight(); }));
  runFor(0.2);
  // The bomb costs 100, so a second payment would have left 800.
  EXPECT_EQ(cloudCoins(), 900) << "one price taken";
  EXPECT_TRUE(popups("PopupMsgWithButton", "create").empty())
      << "the second request is refused quietly, not answered with the coins prompt";
  EXPECT_TRUE(Place::isFireworkRunning);
  EXPECT_FLOAT_EQ(planeAlpha(), 0.0f) << "the planes fade out while it burns";
  ASSERT_TRUE(tickUntil([] { return !Place::isFireworkRunning; }, 900));
  EXPECT_FALSE(ARFireworksManager::objectInstancePlaced) << "a ground cracker is cleared";
  EXPECT_FLOAT_EQ(planeAlpha(), Place::PLANE_SHOWN_ALPHA) << "back at 70 %, not 100 %";
}

TEST_F(DiwaliSceneTest, ARocketRequestedWithinTheGatesBeatIsIgnoredAndNotCharged) {
  open(1000);
  select(4);                                                  // the single-shot rocket
  // The gate works on multiples of 3 s of engine time. At 7.4 s the remainder is 1.4, so this runs
  // 1.65 s and stops at 9.05. Starting just after a beat leaves nearly the full 3 s for the
  // payment and the refused request before the gate reopens at 12.
  runFor(3.0 - std::fmod(engine::Time::time(), 3.0) + 0.05);  // just after a beat
  ARFireworksManager::ShowFireworks();
  ASSERT_TRUE(tickUntil([] { return !UserRepo::deductionInFlight(); }));
  runFor(0.1);
  // The rocket's price of 250 has been taken from 1000.
  EXPECT_EQ(cloudCoins(), 750);
  EXPECT_FALSE(ARFireworksManager::isRocketEnabledToFire);
  runFor(1.0);
  ARFireworksManager::ShowFireworks();
  // This is checked with no frame in between, so a payment that had been started would still be in
  // flight and be seen here.
  EXPECT_FALSE(UserRepo::deductionInFlight()) << "the closed gate refuses before paying";
  // The waits since the first beat now add up to more than 3 s, so the next beat has passed.
  runFor(2.0);
  EXPECT_TRUE(ARFireworksManager::isRocketEnabledToFire) << "reopened on the beat";
  EXPECT_EQ(cloudCoins(), 750);
}

TEST_F(DiwaliSceneTest, TheFullScreenTapButtonIgnoresASecondClickForASecond) {
  open(1000);
  select(4);
  ASSERT_TRUE(Place::transparentOnTapButton);
  ui::Button& button = *Place::transparentOnTapButton;
  EXPECT_EQ(button.object().name(), "transparent-button");
  EXPECT_EQ(button.transform().siblingIndex(), 0) << "under everything of the interface";
  button.click();
  EXPECT_FALSE(button.interactable());
  // The checks at 0.95 s and 1.05 s after the click bracket the lock of one second.
  runFor(0.95);
  EXPECT_FALSE(button.interactable());
  runFor(0.1);
  EXPECT_TRUE(button.interactable());
  fx::Camera& camera = *fx::Camera::mainOf(scene);
  EXPECT_FLOAT_EQ(camera.farClipPlane, Place::SKY_FAR_CLIP) << "rockets are seen far away";
  // Choosing a ground item empties the static handle to the tap button, so the button reference
  // taken above is not used after this call.
  select(1);
  EXPECT_FALSE(Place::transparentOnTapButton) << "ground items have none";
  EXPECT_FLOAT_EQ(camera.farClipPlane, Place::GROUND_FAR_CLIP);
}

TEST_F(DiwaliSceneTest, TheLowLightWarningComesAndGoesOnlyOnTransitions) {
  open(1000);
  std::vector<bool> changes;
  // The connection is declared after the vector its lambda writes to, so it goes out of scope
  // first.
  auto c = ARLightEstimation::OnLightIntensityChangeEvent.connect(
      [&](bool enough) { changes.push_back(enough); });
  select(1);
  ar::ARDevice::setRoomBrightness(ARLightEstimation::low_light_value_local);
  // Brightness equal to the threshold does not count as dark; it has to be below it.
  runFor(0.5);
  EXPECT_TRUE(changes.empty()) << "exactly the threshold is enough light";
  // While another popup is on screen no warning can be shown: nothing is reported either.
  PopupManager::Instance->OpenGetCoinsPopup("Not enough coins for this firework");
  ar::ARDevice::setRoomBrightness(0.05f);
  runFor(0.5);
  EXPECT_TRUE(changes.empty());
  ARFireworksManager::Clear_GetCoinsPopup();
  // The room has stayed dark since before the popup closed, and the change is reported now. A
  // transition met while another popup is open is therefore put off, not lost: the remembered
  // state moves on when the warning can be shown.
  runFor(0.5);
  EXPECT_EQ(changes, std::vector<bool>{false}) << "once, however many dark frames";
  EXPECT_EQ(textOf("Canvas/OneLinePopup/Card/Text"), ARLightEstimation::NOT_ENOUGH_LIGHT);
  ar::ARDevice::setLightEstimateAvailable(false);
  runFor(0.5);
  EXPECT_EQ(changes.size(), 1u) << "frames without an estimate keep the last brightness";
  // Setting a brightness also brings the estimates back, since LightBrightness reaches 0.8 below
  // with no further call to make them available.
  ar::ARDevice::setRoomBrightness(0.8f);
  runFor(0.5);
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));
  EXPECT_FLOAT_EQ(ARLightEstimation::LightBrightness, 0.8f);

  select(4);  // a rocket in a dark room: no warning
  ar::ARDevice::setRoomBrightness(0.05f);
  runFor(0.5);
  // The count is still two because the warning depends on the selected item as well as on the
  // light.
  EXPECT_EQ(changes.size(), 2u);
}

}  // namespace
}  // namespace glimora::testing

namespace glimora::testing {
namespace {

TEST_F(DiwaliSceneTest, TheDecorationIndicatorFollowsTheViewsCentreAndPreviewsTheKind) {
  open(5000);
  PlacementIndicator& indicator = *Place::Instance->placementIndicator;
  EXPECT_FALSE(indicator.object().activeSelf()) << "nothing to show before a rangoli item";
  select(7);
  runFor(2.0);  // the floor found and grown past where the view's centre meets it
  ASSERT_TRUE(indicator.object().activeSelf());
  const engine::Vec3 at = indicator.transform().position();
  EXPECT_NEAR(at.y, 0.0f, 1e-4f);
  EXPECT_NEAR(at.x, 0.0f, 1e-3f);
  // The eye is 1.4 m above the floor and looks 30 degrees down, so the view's centre meets the
  // floor 1.4 / tan 30° = 2.42 m ahead.
  EXPECT_NEAR(at.z, 1.4f / std::tan(glm::radians(30.0f)), 0.01f)
      << "where the view's centre meets the floor";
  int shown = 0;
  // The indicator holds a preview object for each of several kinds and switches them by activity,
  // so the test counts the active ones and checks their kind.
  for (auto& d : indicator.decorItems) {
    if (d->decorObject->activeSelf()) {
      ++shown;
      EXPECT_EQ(d->decorType, DecorType::Rangoli);
    }
  }
  EXPECT_EQ(shown, 1);

  // The ray from the centre and the tap somewhere else: the decoration goes where the marker is.
  fx::Camera& camera = *fx::Camera::mainOf(scene);
  // This floor point is projected to the screen to get a tap about 0.9 m nearer than the marker. A
  // decoration placed under the finger would land at z = 1.5 and fail the comparison with at.z.
  auto tap = camera.worldToScreenPoint({0.8f, 0.0f, 1.5f});
  ASSERT_TRUE(tap);
  touch({tap->x, tap->y}, engine::TouchPhase::Began);
  ASSERT_TRUE(tickUntil([] { return !ARFireworksManager::placedObjects.empty(); }));
  EXPECT_NEAR(ARFireworksManager::placedObjects[0]->transform().position().z, at.z, 1e-3f);
  EXPECT_EQ(ARFireworksManager::placedObjects[0]->name(), "Rangoli");
}

}  // namespace
}  // namespace glimora::testing

namespace glimora::testing {
namespace {

TEST_F(DiwaliSceneTest, AReleasedLanternIsForgottenAndTheNextTapShowsANewOne) {
  open(1000);
  select(8);
  runFor(0.2);
  // Selecting the lantern is enough to create one in the player's hand; no tap has been made yet.
  ASSERT_TRUE(ARFireworksManager::objectInstancePlaced);
  auto* first = ARFireworksManager::objectInstancePlaced->getComponent<SkyLantern>();
  ASSERT_TRUE(first) << "a lantern is held in front of the camera";
  // A second handle is kept because the manager clears its own once the lantern is lit. This one
  // turns empty if the object is destroyed, so it can tell a forgotten lantern from a deleted one.
  engine::Handle<engine::SceneObject> released = ARFireworksManager::objectInstancePlaced;
  ARFireworksManager::ShowFireworks();
  ASSERT_TRUE(tickUntil([] { return !UserRepo::deductionInFlight(); }));
  runFor(0.2);
  // The lantern's price of 300 has been taken from 1000.
  EXPECT_EQ(cloudCoins(), 700);
  EXPECT_FALSE(ARFireworksManager::objectInstancePlaced) << "forgotten once lit";
  ASSERT_TRUE(released) << "not destroyed: it flies on";
  EXPECT_TRUE(released->getComponent<SkyLantern>()->isSkyLanternReleased);
  EXPECT_FALSE(Place::isFireworkRunning) << "a lantern does not lock the scene";

  runFor(1.0);
  Place::transparentOnTapButton->click();
  ASSERT_TRUE(ARFireworksManager::objectInstancePlaced) << "the next tap shows a new one";
  // The released lantern is still alive, so different addresses prove that a second object exists.
  EXPECT_NE(ARFireworksManager::objectInstancePlaced.get(), released.get());
  runFor(0.2);
  EXPECT_TRUE(released) << "showing a new lantern keeps the released one";
  EXPECT_EQ(cloudCoins(), 700) << "showing costs nothing";
}

}  // namespace
}  // namespace glimora::testing
