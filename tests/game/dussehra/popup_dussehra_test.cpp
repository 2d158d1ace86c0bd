// The login-bonus popup of the home screen: its texts, claiming (no coins move, the game
// loads), raising through an advert (exactly 50 more), no advert to show, and the Dussehra
// popups' own stacking and dimming.
#include <gtest/gtest.h>

#include "content/ui/EconomyPopupTemplates.h"
#include "dussehra/PopupBonus_Dussehra.h"
#include "dussehra/PopupManager_Dussehra.h"
#include "dussehra/Popup_Dussehra.h"
#include "game/economy/popup_test_support.h"
#include "platform/cloud/RemoteConfig.h"
#include "platform/cloud/RewardedAds.h"
#include "platform/media/Dialog.h"

namespace glimora {
namespace {

using engine::Prefs;

// Sets up a signed-in player with 10000 coins who has not yet seen the bonus, and records scene
// loads and coin sounds instead of performing them.
class LoginBonusTest : public testing::EconomyScreenTest {
 protected:
  void SetUp() override {
    EconomyScreenTest::SetUp();
    signedInWith(10000);
    // This flag turns to 1 when the bonus has been taken; the tests wait on it to know that a
    // claim or a raise has gone through.
    Prefs::setInt(UserRepo::PP_SEEN_LOGIN_BONUS, 0);  // a first sign-in
    canvas = &makeCanvas();
    hub = &scene.createObject("Home").addComponent<PopupManager_Dussehra>();
    content::assignPopupManagerDussehraReferences(*hub, *canvas);
    // Storing the time, not just a count, lets a test check the delay between the claim and the
    // load.
    UserRepo::screens.loadGameScene = [this] { loadedAt.push_back(engine::Time::time()); };
    PopupManager_Dussehra::playHomeCoinSound = [this] { ++coinSounds; };
    startAdverts();
  }
  // Opens the popup and waits until it rests.
  void open() {
    hub->CreateBonusPopup();
    // The popup is shown between 0.45 s and 0.75 s after the request. The count of exactly 1 below
    // makes this helper fit for the first popup of a test only.
    runFor(0.45);
    EXPECT_TRUE(popups("PopupBonus_Dussehra", "show").empty()) << "shown after half a second";
    runFor(0.3);
    ASSERT_EQ(popups("PopupBonus_Dussehra", "show").size(), 1u);
  }

  ui::RectTransform* canvas = nullptr;
  PopupManager_Dussehra* hub = nullptr;
  std::vector<double> loadedAt;
  int coinSounds = 0;
};

TEST_F(LoginBonusTest, ThePopupAnnouncesTheBonusAndRestsOverADimmedScreen) {
  EXPECT_EQ(PopupManager_Dussehra::Instance.get(), hub);
  open();
  auto created = popups("PopupBonus_Dussehra", "create");
  ASSERT_EQ(created.size(), 1u);
  // The whole list is compared, so the order of the texts and their markup matter, as does the
  // empty first entry.
  EXPECT_EQ(
      created[0]["texts"],
      (nlohmann::json{"", "Login Bonus",
                      "<size=16>You earned</size> <size=24><color=#fcd517>10000</color> "
                      "coins</size>",
                      "Raise by 50",
                      "Next feature unlocks <b><color=#fcd517>toady after Dussehra!</color></b>"}));
  ui::RectTransform* rect = Popup_Dussehra::popupInstanceRect.get();
  ASSERT_TRUE(rect);
  EXPECT_FLOAT_EQ(rect->size().y, 361.0f);
  // A quarter of the canvas above its middle, where BottomMiddle rests for these popups.
  EXPECT_NEAR(rect->anchoredPosition().y, -0.25f * canvas->size().y, 0.5f);
  // With the 0.75 s spent in open(), this gives the dimming time to reach its final 0.7.
  runFor(0.6);
  auto* bg = Popup_Dussehra::transparentBlackBG->getComponent<ui::Image>();
  EXPECT_NEAR(bg->alpha(), 0.7f, 1e-4f);
  EXPECT_EQ(bg->color().r, 0.0f);
  EXPECT_EQ(bg->color().b, 0.0f);
}

TEST_F(LoginBonusTest, TheRemoteBonusIsTheOneAnnounced) {
  // Served before the popup opens, since the text is read from the popup's creation event. The
  // fraction is cut off, not rounded: 250.9 is announced as 250, not 251.
  serveRemote({{"login_bonus_coins", 250.9}});
  open();
  EXPECT_EQ(popups("PopupBonus_Dussehra", "create")[0]["texts"][2],
            "<size=16>You earned</size> <size=24><color=#fcd517>250</color> coins</size>");
}

TEST_F(LoginBonusTest, ClaimingKeepsTheBalanceAndLoadsTheGame) {
  open();
  tapUi("ClaimButton");
  ASSERT_TRUE(tickUntil([] { return Prefs::getInt(UserRepo::PP_SEEN_LOGIN_BONUS, 0) == 1; }));
  const double confirmedAt = engine::Time::time();
  EXPECT_EQ(coinSounds, 1);
  // The balance stays at 10000, so claiming must not add the announced bonus to it.
  EXPECT_EQ(cloudCoins(), 10000);
  EXPECT_TRUE(loadedAt.empty());
  // Long enough for both steps that follow: the popup hides 1.0 s after the confirmation and the
  // game loads at 1.2 s.
  runFor(1.3);
  auto hidden = popups("PopupBonus_Dussehra", "hide");
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_NEAR(hidden[0]["t"].get<double>() - confirmedAt, 1.0, 2 * DT);
  ASSERT_EQ(loadedAt.size(), 1u);
  EXPECT_NEAR(loadedAt[0] - confirmedAt, 1.2, 2 * DT);
  EXPECT_EQ(popups("PopupBonus_Dussehra", "destroy").size(), 1u);
  // The dimming layer must go together with the popup, or it would stay over the screen.
  EXPECT_FALSE(Popup_Dussehra::transparentBlackBG.alive());
}

TEST_F(LoginBonusTest, RaisingAddsExactlyFifty) {
  open();
  tapUi("RaiseButton");
  ASSERT_TRUE(tickUntil([] { return Prefs::getInt(UserRepo::PP_SEEN_LOGIN_BONUS, 0) == 1; }));
  // 10000 + 50. The announced bonus itself is not added on this path either.
  EXPECT_EQ(cloudCoins(), 10050);
  // The coin sound belongs to the plain claim and is not played for a raise.
  EXPECT_EQ(coinSounds, 0);
  runFor(1.3);
  EXPECT_EQ(loadedAt.size(), 1u);
  EXPECT_EQ(popups("PopupBonus_Dussehra", "hide").size(), 1u);
}

TEST_F(LoginBonusTest, WithNoAdvertThePopupStaysAndTheClaimStillWorks) {
  // Makes the advert service answer that it has nothing to show, before the button is tapped.
  cloud::RewardedAds::script(cloud::AdOutcome::NoFill);
  open();
  tapUi("RaiseButton");
  ASSERT_TRUE(media::Dialog::current());
  EXPECT_EQ(media::Dialog::current()->message, "Sorry no ad to show. Please try after few seconds");
  runFor(0.5);
  EXPECT_TRUE(popups("PopupBonus_Dussehra", "hide").empty());
  EXPECT_TRUE(Popup_Dussehra::popupInstanceRect.alive());
  // The flag stays 0, so a failed raise does not use up the bonus and the claim below still goes
  // through.
  EXPECT_EQ(Prefs::getInt(UserRepo::PP_SEEN_LOGIN_BONUS, 0), 0);

  tapUi("ClaimButton");
  ASSERT_TRUE(tickUntil([] { return Prefs::getInt(UserRepo::PP_SEEN_LOGIN_BONUS, 0) == 1; }));
  runFor(1.3);
  EXPECT_EQ(loadedAt.size(), 1u);
  EXPECT_EQ(cloudCoins(), 10000);
}

TEST_F(LoginBonusTest, ASecondPopupStandsOverTheFirstWithItsOwnDimming) {
  open();
  // The static handles always point to the newest popup, so the first one's must be copied before
  // the second is created.
  const auto firstBg = Popup_Dussehra::transparentBlackBG;
  const auto first = Popup_Dussehra::popupInstanceRect;
  // open() is not used again because it expects no popup to have been shown before.
  hub->CreateBonusPopup();
  runFor(0.8);
  const auto secondBg = Popup_Dussehra::transparentBlackBG;
  const auto second = Popup_Dussehra::popupInstanceRect;
  ASSERT_TRUE(first && second && firstBg && secondBg);
  EXPECT_FALSE(first == second);
  EXPECT_FALSE(firstBg == secondBg);
  EXPECT_NEAR(firstBg->getComponent<ui::Image>()->alpha(), 0.7f, 1e-4f) << "still dimming";
  EXPECT_EQ(popups("PopupBonus_Dussehra", "show").size(), 2u);
  EXPECT_TRUE(popups("PopupBonus_Dussehra", "destroy").empty());
  // A tap lands on the top popup, whose claim hides it and its dimming only.
  engine::SceneObject* claim = nullptr;
  // Both popups have a button of this name, so it is looked up among the second popup's own
  // children.
  for (engine::Transform* child : second->transform().children())
    if (child->object().name() == "ClaimButton") claim = &child->object();
  ASSERT_TRUE(claim);
  const engine::Vec2 point = claim->getComponent<ui::RectTransform>()->worldCenter();
  // The tap goes through real touches at a screen point, so it also tests that the popup on top
  // receives it.
  touch(point, engine::TouchPhase::Began);
  touch(point, engine::TouchPhase::Ended);
  ASSERT_TRUE(tickUntil([] { return Prefs::getInt(UserRepo::PP_SEEN_LOGIN_BONUS, 0) == 1; }));
  runFor(1.3);
  EXPECT_FALSE(second.alive());
  EXPECT_FALSE(secondBg.alive());
  EXPECT_TRUE(first.alive()) << "the first popup stays on screen";
  EXPECT_TRUE(firstBg.alive());
  // One destroy event for two popups: the claim must not take the lower one along.
  EXPECT_EQ(popups("PopupBonus_Dussehra", "destroy").size(), 1u);
}

TEST_F(LoginBonusTest, MissingPartsAreReported) {
  // This hub is never given its canvas or popup image, so the request must end in a log line with
  // no popup event.
  auto& bare = scene.createObject("Bare").addComponent<PopupManager_Dussehra>();
  bare.CreateBonusPopup();
  bare.loadDussehra_GameScene();
  EXPECT_TRUE(logged("Eithre canvas or popup image is null."));
  EXPECT_EQ(loadedAt.size(), 1u) << "any hub asks the home screen";
  // A second hub does not replace the first as the shared instance.
  EXPECT_EQ(PopupManager_Dussehra::Instance.get(), hub);
  EXPECT_TRUE(eventsOfKind("popup").empty());
}

}  // namespace
}  // namespace glimora
