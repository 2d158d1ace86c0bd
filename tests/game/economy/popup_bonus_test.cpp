// The feature-unlock bonuses: the table and its one-time reset, claiming, raising through a
// rewarded advert (completed, closed early, none to show), and a bonus claimed already.
#include <gtest/gtest.h>

#include "content/ui/EconomyPopupTemplates.h"
#include "economy/PopupManager.h"
#include "game/economy/popup_test_support.h"
#include "platform/cloud/RewardedAds.h"
#include "platform/media/Dialog.h"
#include "shell/Popup.h"

namespace glimora {
namespace {

using cloud::AdOutcome;
using cloud::RewardedAds;
using engine::Prefs;

// Drives the bonus popup through taps and simulated time, and checks the outcome in recorded
// events, prefs and the cloud balance. The hub looks a bonus up by firework kind, opens the popup,
// and claiming or raising credits the coins and sets the bonus's pref from 1, still to be claimed,
// to 0. Adverts finish normally unless a test scripts another outcome first. Credits arrive some
// frames after the tap, so the tests tick until the coin label changes before they read the
// balance.
const char* const CHAKRI_KEY = "show_chakri_unlocked_feature_bonus_popup";
// One key for each of the seven rows the first test expects in the hub's table; a new bonus needs
// its key here as well.
const char* const ALL_KEYS[] = {"show_chakri_unlocked_feature_bonus_popup",
                                "show_anar_unlocked_feature_bonus_popup",
                                "show_rocket_one_unlocked_feature_bonus_popup",
                                "show_rocket_two_unlocked_feature_bonus_popup",
                                "show_rocket_three_unlocked_feature_bonus_popup",
                                "show_rangoli_unlocked_feature_bonus_popup",
                                "show_lantern_unlocked_feature_bonus_popup"};

class BonusPopupTest : public testing::EconomyScreenTest {
 protected:
  void SetUp() override {
    EconomyScreenTest::SetUp();
    // Every balance checked later starts from this 1000: a claim of 400 gives 1400.
    signedInWith(1000);
    canvas = &makeCanvas();
    hub = &scene.createObject("PopupManager").addComponent<PopupManager>();
    // The references come after the component is made but before time runs, as the hub can open
    // nothing without its canvas and templates.
    content::assignPopupManagerReferences(*hub, *canvas);
    startAdverts();
  }

  // Opens the Chakri bonus and waits until it rests on screen.
  void openChakri() {
    auto data = hub->SetBonusPopupDataToShow(ARFireworksType::Chakri, nullptr);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(data);
    hub->OpenBonusPopup(*data);
    // The two waits add up to 0.3 s; the other 0.05 s is margin, so that taps meet a popup at
    // rest.
    runFor(0.35);  // 0.1 s before it shows, 0.2 s to slide in
    ASSERT_EQ(popups("PopupBonus", "show").size(), 1u);
  }
  ui::Button* button(const std::string& name) {
    engine::SceneObject* obj = ui::findUiElement(scene, name);
    // Null when no element has the name or the element has no Button.
    return obj ? obj->getComponent<ui::Button>() : nullptr;
  }
  // Popup keeps one shared handle to the open popup's rect, and it stops being alive once that
  // popup is destroyed.
  bool popupOpen() const { return Popup::popupInstanceRect.alive(); }

  ui::RectTransform* canvas = nullptr;
  PopupManager* hub = nullptr;
};

TEST_F(BonusPopupTest, TheTableIsResetOnceAndLookedUpByKind) {
  EXPECT_EQ(PopupManager::Instance.get(), hub);
  ASSERT_EQ(hub->bonusPopupDatas.size(), 7u);
  for (const char* key : ALL_KEYS) {
    // The default of -1 tells a key that was never written from one holding 0.
    EXPECT_EQ(Prefs::getInt(key, -1), 1) << key;
    EXPECT_TRUE(logged(std::string(key) + " : 1")) << key;
  }
  // 0 records that the reset has been done. It is what keeps a later hub from setting claimed
  // bonuses back to 1.
  EXPECT_EQ(Prefs::getInt(PopupManager::RESET_BONUS_DATA_PREFS, -1), 0);

  // A later start (the scene entered again) leaves a claimed bonus claimed.
  Prefs::setInt(CHAKRI_KEY, 0);
  // A second hub stands in for entering the scene again. Were the reset to run twice, the Chakri
  // key would be back at 1.
  scene.createObject("PopupManager2").addComponent<PopupManager>();
  tick();
  EXPECT_EQ(Prefs::getInt(CHAKRI_KEY, -1), 0);
  EXPECT_EQ(PopupManager::Instance.get(), hub) << "the first hub stays the one";

  int called = 0;
  auto lantern = hub->SetBonusPopupDataToShow(ARFireworksType::Lanterns,
                                              [&](const std::optional<BonusPopupData>& d) {
                                                ++called;
                                                EXPECT_TRUE(d);
                                              });
  ASSERT_TRUE(lantern);
  // The callback has run by the time the lookup returns; no tick lies between.
  EXPECT_EQ(called, 1);
  EXPECT_EQ(lantern->Prize(), "1000");
  EXPECT_EQ(lantern->Title(), "Wish you a very\nHappy Diwali");
  EXPECT_EQ(lantern->Note(), "A new firework every third day");
  EXPECT_EQ(lantern->PopupHeight(), 561);
  // The latest result is also kept in a static member, and a lookup that finds nothing empties it,
  // as the Bomb case below shows.
  EXPECT_EQ(PopupManager::bonusPopupDataToShow->ShowPopupString(),
            "show_lantern_unlocked_feature_bonus_popup");
  auto single = hub->SetBonusPopupDataToShow(ARFireworksType::RocketSingle, nullptr);
  EXPECT_EQ(single->Title(), "<size=16>Launching</size>\nShared Experience");
  EXPECT_EQ(single->Note(), "Next feature unlocks on <b><color=yellow>06th Nov</color></b>");
  // Kinds without a bonus find none.
  EXPECT_FALSE(hub->SetBonusPopupDataToShow(ARFireworksType::Bomb, nullptr));
  EXPECT_FALSE(PopupManager::bonusPopupDataToShow);
}

TEST_F(BonusPopupTest, ClaimingTheChakriBonusCreditsFourHundred) {
  openChakri();
  auto created = popups("PopupBonus", "create");
  ASSERT_EQ(created.size(), 1u);
  // The prize of 400 is placed inside the rich-text markup, and the 50 is what a completed advert
  // adds to it.
  EXPECT_EQ(created[0]["texts"],
            (nlohmann::json{"", "Chakri Unlocked",
                            "<size=16>You won</size> <size=24><color=#fcd517>400</color> "
                            "coins</size>",
                            "Raise by 50",
                            "Next feature unlocks on <b><color=yellow>31st Oct</color></b>"}));
  EXPECT_FLOAT_EQ(Popup::popupInstanceRect->size().y, 361.0f);

  tapUi("ClaimButton");
  // Checked before any tick: the button is switched off in the tap itself, not when the credit
  // comes back.
  EXPECT_FALSE(button("ClaimButton")->interactable()) << "a second tap cannot claim again";
  // The label changes only when the credit has gone through, so the cloud balance can be read
  // straight after it.
  ASSERT_TRUE(tickUntil([&] { return textOf("Coins") == "+400"; }));
  const double creditedAt = engine::Time::time();
  EXPECT_EQ(cloudCoins(), 1400);
  EXPECT_EQ(Prefs::getInt(CHAKRI_KEY, -1), 0);
  tick();
  EXPECT_TRUE(ui::findUiElement(scene, "Coins")->activeSelf()) << "the coin animation plays";
  bool sounded = false;
  for (auto& e : eventsOfKind("sound"))
    if (e["op"] == "play" && e["clip"] == "coin_collect") sounded = true;
  EXPECT_TRUE(sounded);

  ASSERT_TRUE(tickUntil([&] { return !popups("PopupBonus", "destroy").empty(); }, 120));
  const auto hidden = popups("PopupBonus", "hide");
  ASSERT_EQ(hidden.size(), 1u);
  // The popup stays for a second after the credit so that the coin animation can be seen; two
  // frames of tolerance allow for the steps of the clock.
  EXPECT_NEAR(hidden[0]["t"].get<double>() - creditedAt, 1.0, 2 * DT);
  EXPECT_FALSE(Popup::transparentBlackBG.alive()) << "the dimming goes with it";
}

TEST_F(BonusPopupTest, RaisingWithACompletedAdvertCreditsPrizeAndRaise) {
  openChakri();
  tapUi("RaiseButton");
  // Prize and raise arrive as one sum, 400 + 50 = 450, which takes the balance from 1000 to 1450.
  ASSERT_TRUE(tickUntil([&] { return textOf("Coins") == "+450"; }));
  EXPECT_EQ(cloudCoins(), 1450);
  EXPECT_EQ(Prefs::getInt(CHAKRI_KEY, -1), 0);
  EXPECT_FALSE(button("ClaimButton")->interactable());
  EXPECT_FALSE(button("RaiseButton")->interactable());
  const auto prompt = analytics("ad_reward_prompt");
  const auto impression = analytics("ad_reward_impression");
  ASSERT_EQ(prompt.size(), 1u);
  ASSERT_EQ(impression.size(), 1u);
  EXPECT_EQ(prompt[0]["ad_unit_id"], GoogleAd_Controller_Glimora::DEFAULT_AD_UNIT_ID);
  EXPECT_EQ(impression[0]["ad_unit_id"], GoogleAd_Controller_Glimora::DEFAULT_AD_UNIT_ID);
  ASSERT_TRUE(tickUntil([&] { return !popupOpen(); }, 120));
  // The closed advert is followed by the next one.
  EXPECT_EQ(adEvents("request").size(), 2u);
}

TEST_F(BonusPopupTest, NoAdvertClosesThePopupShowsTheDialogAndAsksAgainInThreeSeconds) {
  RewardedAds::script(AdOutcome::NoFill);  // the advert loaded at start is withdrawn
  openChakri();
  const std::size_t requestsBefore = adEvents("request").size();
  tapUi("RaiseButton");
  // No tick has passed since the tap, so this is the time of the tap itself.
  const double tappedAt = engine::Time::time();

  EXPECT_EQ(popups("PopupBonus", "hide").size(), 1u) << "closed at once";
  auto dialogs = eventsOfKind("dialog");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0]["title"], "Glimora");
  EXPECT_EQ(dialogs[0]["message"], "Sorry no ad to show. Please try after few seconds");
  runFor(0.3);
  EXPECT_FALSE(popupOpen());
  EXPECT_EQ(Prefs::getInt(CHAKRI_KEY, -1), 1) << "still to be claimed";

  // 0.3 + 2.5 puts the clock 2.8 s after the tap, just short of the retry; the next 0.3 s carries
  // it to 3.1 s, just past it.
  runFor(2.5);
  EXPECT_EQ(adEvents("request").size(), requestsBefore) << "not before 3 s";
  runFor(0.3);
  auto requests = adEvents("request");
  ASSERT_EQ(requests.size(), requestsBefore + 1);
  EXPECT_NEAR(requests.back()["t"].get<double>() - tappedAt, 3.0, 2 * DT);
  runFor(AD_LATENCY + 0.1);
  EXPECT_TRUE(GoogleAd_Controller_Glimora::rewardedAd->isLoaded());
  // Pending database work is finished first, so a credit made by mistake would show in the
  // balance.
  drain();
  EXPECT_EQ(cloudCoins(), 1000);
}

TEST_F(BonusPopupTest, AnAdvertClosedEarlyChangesNothing) {
  RewardedAds::script(AdOutcome::Close);
  openChakri();
  tapUi("RaiseButton");
  ASSERT_TRUE(tickUntil([&] { return !adEvents("close").empty(); }, 200));
  runFor(0.5);
  drain();
  EXPECT_TRUE(popupOpen());
  EXPECT_TRUE(popups("PopupBonus", "hide").empty());
  EXPECT_EQ(cloudCoins(), 1000);
  EXPECT_EQ(Prefs::getInt(CHAKRI_KEY, -1), 1);
  EXPECT_TRUE(button("RaiseButton")->interactable()) << "the player may try again";
  EXPECT_TRUE(eventsOfKind("dialog").empty());

  // The next advert is on its way; the claim still works meanwhile.
  tapUi("ClaimButton");
  // The full 400 and no more: the abandoned advert neither used up the claim nor left its 50
  // behind.
  ASSERT_TRUE(tickUntil([&] { return textOf("Coins") == "+400"; }));
  EXPECT_EQ(cloudCoins(), 1400);
}

TEST_F(BonusPopupTest, AClaimedBonusIsNeverShown) {
  Prefs::setInt(CHAKRI_KEY, 0);
  // The lookup still returns a claimed bonus; the pref is only heeded on opening, where the popup
  // is created and destroyed within the same call.
  hub->OpenBonusPopup(*hub->SetBonusPopupDataToShow(ARFireworksType::Chakri, nullptr));
  EXPECT_EQ(popups("PopupBonus", "create").size(), 1u);
  EXPECT_EQ(popups("PopupBonus", "destroy").size(), 1u);
  EXPECT_FALSE(popupOpen());
  EXPECT_FALSE(Popup::transparentBlackBG.alive()) << "no invisible dimming left to catch taps";
  // Longer than the 0.1 s delay before showing, so a show left waiting would have come by now.
  runFor(0.5);
  EXPECT_TRUE(popups("PopupBonus", "show").empty());
}

TEST_F(BonusPopupTest, MissingPartsAreReportedAndShowNothing) {
  // This hub is never given its canvas or templates, so each call on it has to stop with a log
  // line.
  auto& bare = scene.createObject("BareHub").addComponent<PopupManager>();
  tick();
  BonusPopupData data = *hub->SetBonusPopupDataToShow(ARFireworksType::Anar, nullptr);
  bare.OpenBonusPopup(data);
  bare.CreateGreetingsPopup({});
  bare.OpenPurchaseCoinsPopup();
  EXPECT_EQ(bare.CreateOneLinePopup("Tap to light", true, nullptr, {}), nullptr);
  bare.OpenInfoSharedExpPopup();
  bare.OpenGetCoinsPopup("Not enough coins for this firework");
  data.icon = nullptr;
  hub->OpenBonusPopup(data);
  // The data is fetched again because its icon was cleared above; now the prize is the only fault.
  data = *hub->SetBonusPopupDataToShow(ARFireworksType::Anar, nullptr);
  data.prize = "lots";
  hub->OpenBonusPopup(data);
  // Stricter than for a claimed bonus: here no popup may even be created.
  EXPECT_TRUE(eventsOfKind("popup").empty());
  int missing = 0, noCanvas = 0;
  for (auto& e : eventsOfKind("log")) {
    if (e["text"] == "Eithre canvas or popup image is null.") ++missing;
    if (e["text"] == "canvas is null.") ++noCanvas;
  }
  // 4 + 3 makes seven lines for seven calls: six on the bare hub and one with the null icon. The
  // unreadable prize has its own message.
  EXPECT_EQ(missing, 4);
  EXPECT_EQ(noCanvas, 3);
  EXPECT_TRUE(logged("the prize \"lots\" and the raise \"50\" must be whole numbers"));
}

}  // namespace
}  // namespace glimora
