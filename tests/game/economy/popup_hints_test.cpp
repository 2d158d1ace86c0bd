// The hub's other popups: the first-time greeting and the hints it leads to, the
// shared-experience card, and the coin offer reached from the "Get Coins" prompt or the
// profile control.
#include <gtest/gtest.h>

#include "content/ui/EconomyPopupTemplates.h"
#include "economy/PopupManager.h"
#include "game/economy/popup_test_support.h"
#include "platform/cloud/RewardedAds.h"
#include "shell/Popup.h"

namespace glimora {
namespace {

using engine::Prefs;

// Follows the hub's remaining popups from one to the next by tapping their controls and letting
// time run. The greeting leads to the light hint and that to the recording hint, with prefs noting
// how far the player has come; the coin prompt and the profile control both lead to the coin
// offer, whose advert pays into the account. Most checks are bracketed in time, one just before a
// delay ends and one after, so the lengths given to runFor depend on the delays and slides of the
// popups.
class HubPopupTest : public testing::EconomyScreenTest {
 protected:
  void SetUp() override {
    EconomyScreenTest::SetUp();
    signedInWith(1000);
    canvas = &makeCanvas();
    // Something already on the canvas, to see where the hints go among its children.
    scene.createObject("Hud", &canvas->transform()).addComponent<ui::RectTransform>();
    scene.createObject("Carousel", &canvas->transform()).addComponent<ui::RectTransform>();
    hub = &scene.createObject("PopupManager").addComponent<PopupManager>();
    content::assignPopupManagerReferences(*hub, *canvas);
    startAdverts();
  }
  // Compares objects by address among the canvas's direct children; -1 means the popup is not one
  // of them.
  int indexOnCanvas(const Popup* popup) const {
    for (int i = 0; i < canvas->transform().childCount(); ++i)
      if (&canvas->transform().child(i)->object() == &popup->object()) return i;
    return -1;
  }
  // Reads the handle shared by all popups, so it gives null once the open one has been destroyed.
  Popup* current() const {
    auto* rect = Popup::popupInstanceRect.get();
    return rect ? rect->getComponent<Popup>() : nullptr;
  }

  ui::RectTransform* canvas = nullptr;
  PopupManager* hub = nullptr;
};

TEST_F(HubPopupTest, TheGreetingLeadsToTheLightHintThenTheRecordingHint) {
  hub->CreateGreetingsPopup({});
  runFor(0.45);
  EXPECT_TRUE(popups("PopupBonus", "show").empty()) << "shown after half a second";
  // This brings the clock to 0.75 s: half a second of delay, 0.2 s to slide in and a little margin
  // before the taps.
  runFor(0.3);
  ASSERT_EQ(popups("PopupBonus", "show").size(), 1u);
  // The greeting uses the bonus popup without a prize or raise, which is why the coin markup and
  // "Raise by " have nothing filled in.
  EXPECT_EQ(popups("PopupBonus", "create")[0]["texts"],
            (nlohmann::json{"Launching\nAR Fireworks", "Phooljhadi & Bomb\nUnlocked",
                            "<size=16>You won</size> <size=24><color=#fcd517></color> coins</size>",
                            "Raise by ", " "}));
  EXPECT_FLOAT_EQ(Popup::popupInstanceRect->size().y, 561.0f);

  tapUi("RaiseButton");  // does nothing
  runFor(0.3);
  EXPECT_TRUE(popups("PopupBonus", "hide").empty());

  tapUi("ClaimButton");
  runFor(0.25);  // slid out
  EXPECT_EQ(Prefs::getInt(PopupManager::SHOW_PHOOLJHADI_BOMB_UNLOCKED_FEATURE_POPUP, -1), 0);
  EXPECT_TRUE(popups("PopupOneLine", "create").empty()) << "the hint waits a second";
  runFor(1.0);
  auto hints = popups("PopupOneLine", "create");
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0]["text"], "Tap to light");
  Popup* hint = current();
  ASSERT_TRUE(hint);
  // Hud keeps index 0 and Carousel moves to 2. Later children are drawn on top, so the hint lies
  // over the first and under the second.
  EXPECT_EQ(indexOnCanvas(hint), 1) << "second among the canvas's children";
  EXPECT_TRUE(ui::findUiElement(scene, "Arrow")->activeSelf());
  // This pref steps through the hints: -1 is never written, 0 comes with the tap on the light hint
  // and 1 with the button of the recording hint.
  EXPECT_EQ(Prefs::getInt(PopupManager::RECORDING_HELP_POPUP, -1), -1);

  runFor(0.3);
  tapUi("TapCatcher");
  EXPECT_EQ(Prefs::getInt(PopupManager::RECORDING_HELP_POPUP, -1), 0);
  // No tick since the tap: this hint goes at once, without sliding out, and the recording hint
  // follows a tick later.
  EXPECT_EQ(popups("PopupOneLine", "destroy").size(), 1u);
  tick();
  auto recording = popups("PopupMsgWithButton", "create");
  ASSERT_EQ(recording.size(), 1u);
  EXPECT_EQ(recording[0]["texts"], (nlohmann::json{"Tap to record and share", "Okay"}));
  Popup* help = current();
  ASSERT_TRUE(help);
  EXPECT_EQ(indexOnCanvas(help), canvas->transform().childCount() - 1) << "over everything";

  runFor(0.3);
  // The full path picks the button of this very sheet, since "Button" alone would be a loose name.
  // The coin prompt logs the same popup kind but sits under MessagePopup.
  tapUi("Canvas/MessageSheetPopup/Card/Button");
  EXPECT_EQ(Prefs::getInt(PopupManager::RECORDING_HELP_POPUP, -1), 1);
  tick();
  EXPECT_FALSE(Popup::popupInstanceRect.alive());
}

TEST_F(HubPopupTest, TheSharedExperienceCardClosesWithItsButton) {
  hub->OpenInfoSharedExpPopup();
  auto created = popups("PopupInfoSharedExp", "create");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["texts"], (nlohmann::json{"Shared fireworks\nexperience",
                                                 "Enjoy eachother\u2019s rockets shots on\nyour "
                                                 "phone"}));
  EXPECT_EQ(popups("PopupInfoSharedExp", "show").size(), 1u) << "shown at once";
  EXPECT_FLOAT_EQ(Popup::popupInstanceRect->size().y, 461.0f);
  runFor(0.3);
  tapUi("Close");
  runFor(0.3);
  EXPECT_EQ(popups("PopupInfoSharedExp", "destroy").size(), 1u);
}

TEST_F(HubPopupTest, GetCoinsOpensTheCoinOfferWhoseAdvertPaysThreeHundred) {
  hub->OpenGetCoinsPopup("Not enough coins for this firework");
  auto prompt = popups("PopupMsgWithButton", "create");
  ASSERT_EQ(prompt.size(), 1u);
  EXPECT_EQ(prompt[0]["texts"],
            (nlohmann::json{"Not enough coins for this firework", "Get Coins"}));
  EXPECT_EQ(popups("PopupMsgWithButton", "show").size(), 1u);
  runFor(0.3);
  tapUi("Canvas/MessagePopup/Card/Button");
  EXPECT_EQ(popups("PopupMsgWithButton", "hide").size(), 1u);
  // Both events come within the tap, so the prompt is gone before the offer is created.
  EXPECT_EQ(popups("PopupMsgWithButton", "destroy").size(), 1u);
  runFor(0.35);
  auto offers = popups("PopupPurchaseCoins", "create");
  ASSERT_EQ(offers.size(), 1u) << "the offer opens once the prompt has gone";
  EXPECT_EQ(offers[0]["texts"], (nlohmann::json{"300", "Watch Ad"}));
  ASSERT_EQ(popups("PopupPurchaseCoins", "show").size(), 1u);
  EXPECT_FLOAT_EQ(Popup::popupInstanceRect->size().y, 621.0f);
  EXPECT_EQ(textOf("ShareHelp"), "          Earn 500 coins on first share on each new platfoms");
  EXPECT_FLOAT_EQ(ui::findUiElement(scene, "BoxTop")->getComponent<ui::RectTransform>()->size().y,
                  199.0f);
  EXPECT_FLOAT_EQ(
      ui::findUiElement(scene, "BoxBottom")->getComponent<ui::RectTransform>()->size().y, 325.0f);

  tapUi("WatchAdButton");
  ASSERT_TRUE(tickUntil([&] { return textOf("Coins") == "+300"; }));
  // 1000 + 300, the amount written on the offer.
  EXPECT_EQ(cloudCoins(), 1300);
  ASSERT_TRUE(tickUntil([&] { return !popups("PopupPurchaseCoins", "destroy").empty(); }, 120));
}

TEST_F(HubPopupTest, TheProfileControlOpensTheOfferWhichClosesWithoutAnAdvert) {
  // Withdraws the loaded advert, so the tap on WatchAdButton finds none and brings the dialog
  // instead of a reward.
  cloud::RewardedAds::script(cloud::AdOutcome::NoFill);
  hub->OnProfileButtonPressed();
  EXPECT_EQ(analytics("profile_tap_diwali").size(), 1u);
  runFor(0.35);
  ASSERT_EQ(popups("PopupPurchaseCoins", "show").size(), 1u);
  tapUi("WatchAdButton");
  EXPECT_EQ(popups("PopupPurchaseCoins", "hide").size(), 1u) << "closed at once";
  EXPECT_EQ(eventsOfKind("dialog").size(), 1u);
  runFor(0.3);
  EXPECT_FALSE(Popup::popupInstanceRect.alive());

  // Its close button closes it too.
  hub->OpenPurchaseCoinsPopup();
  runFor(0.35);
  tapUi("Canvas/PurchaseCoinsPopup/Close");
  runFor(0.3);
  // One from the tap that found no advert and one from the close button.
  EXPECT_EQ(popups("PopupPurchaseCoins", "destroy").size(), 2u);
  // Lets outstanding database work finish, so that a wrongly paid reward could not be missed.
  drain();
  EXPECT_EQ(cloudCoins(), 1000);
}

}  // namespace
}  // namespace glimora
