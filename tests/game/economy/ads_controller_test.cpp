// The rewarded-advert controller: offers, the pending offer a later one replaces, the
// configured unit and test devices, and the advert it keeps ready.
#include <gtest/gtest.h>

#include "economy/GoogleAd_Controller_Glimora.h"
#include "game/economy/popup_test_support.h"
#include "platform/cloud/RewardedAds.h"
#include "platform/media/Dialog.h"

namespace glimora {
namespace {

using Ads = GoogleAd_Controller_Glimora;

// Each test starts signed in with 1000 coins, the base for the balances checked below. Adverts run
// only in tests that call startAdverts.
class AdsControllerTest : public testing::EconomyScreenTest {
 protected:
  void SetUp() override {
    EconomyScreenTest::SetUp();
    signedInWith(1000);
  }
};

// The second offer fails at once, yet its amounts and success action replace those of the first.
// When the advert already on screen pays out, it pays the second offer: 1000 + 200 + 5 = 1205
// coins, and the first action never runs.
TEST_F(AdsControllerTest, ASecondOfferWhileAnAdvertShowsReplacesThePendingOne) {
  startAdverts();
  int first = 0, second = 0, secondFailed = 0;
  Ads::Show_Reward_Ad(100, 0, [&] { ++first; });
  tick();
  ASSERT_EQ(adEvents("show").size(), 1u);
  // The advert is on screen: no advert is ready for this one, but its amounts now count.
  Ads::Show_Reward_Ad(
      200, 5, [&] { ++second; }, [&] { ++secondFailed; });
  EXPECT_EQ(secondFailed, 1);
  EXPECT_EQ(Ads::amountInt, 200);
  EXPECT_EQ(Ads::raiseAmountInt, 5);
  ASSERT_TRUE(tickUntil([&] { return second == 1; }));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(cloudCoins(), 1205);
  // Both offers count as prompts, but only one advert was really shown.
  EXPECT_EQ(analytics("ad_reward_prompt").size(), 2u);
  EXPECT_EQ(analytics("ad_reward_impression").size(), 1u);
  // An offer without a success action keeps the last one.
  Ads::Show_Reward_Ad(1, 0);
  EXPECT_TRUE(static_cast<bool>(Ads::actionAfterSuccessfullReward));
}

TEST_F(AdsControllerTest, TheUnitAndTestDevicesComeFromSettings) {
  engine::Settings::set("rewarded_ad_unit_id", "ca-app-pub-1/2");
  // The braces make a JSON array with one string; the bare string "ABC" used further down is not a
  // list and is refused.
  engine::Settings::set("ads_test_device_ids", nlohmann::json{"333422B3F7088CEC57E7E9C24342C760"});
  // With this flag on, the device's own test id is added after the configured ones, which is why
  // the request below is marked as a test.
  Ads::isTestAd = true;
  auto devices = Ads::AddTestDevices();
  EXPECT_EQ(devices, (std::vector<std::string>{"333422B3F7088CEC57E7E9C24342C760",
                                               cloud::RewardedAds::deviceTestId()}));
  auto request = Ads::CreateAdRequest();
  EXPECT_EQ(request.testDevices.back(), "SIMULATOR");
  EXPECT_FALSE(request.tagForChildDirectedTreatment);
  EXPECT_EQ(request.extras.at("color_bg"), "F49B00");
  startAdverts();
  EXPECT_EQ(Ads::adUnitId, "ca-app-pub-1/2");
  auto requested = adEvents("request");
  ASSERT_EQ(requested.size(), 1u);
  EXPECT_EQ(requested[0]["unit"], "ca-app-pub-1/2");
  EXPECT_EQ(requested[0]["test"], true) << "this device is a test device";

  // Malformed settings are reported; the defaults stand in.
  engine::Settings::set("rewarded_ad_unit_id", "has spaces");
  engine::Settings::set("ads_test_device_ids", "ABC");
  // With the flag off nothing is added, so a refused setting leaves the list empty.
  Ads::isTestAd = false;
  EXPECT_TRUE(Ads::AddTestDevices().empty());
  EXPECT_TRUE(logged("setting \"ads_test_device_ids\" must be a list of device ids"));
  Ads::CreateAndLoadRewardedAd();
  EXPECT_EQ(Ads::adUnitId, Ads::DEFAULT_AD_UNIT_ID);
  EXPECT_TRUE(logged("setting \"rewarded_ad_unit_id\": the ad unit id \"has spaces\""));
}

TEST_F(AdsControllerTest, TheFirstControllerKeepsAnAdvertReadyAcrossScenes) {
  startAdverts();
  auto* first = Ads::InstandAD.get();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->object().keptOnSceneLoad());
  scene.createObject("Ads2").addComponent<Ads>();
  tick();
  EXPECT_EQ(Ads::InstandAD.get(), first) << "a later controller stays idle";
  EXPECT_EQ(adEvents("request").size(), 1u);

  // After each closed advert the next one is asked for.
  cloud::RewardedAds::script(cloud::AdOutcome::Close);
  Ads::Show_Reward_Ad(10, 0, {});
  ASSERT_TRUE(tickUntil([&] { return adEvents("request").size() == 2; }, 200));
  // Waits just past the load time, so the advert requested after the close has arrived.
  runFor(AD_LATENCY + 0.1);
  EXPECT_TRUE(Ads::rewardedAd->isLoaded());
  // A coin write still under way would show up here, before the balance is compared.
  drain();
  EXPECT_EQ(cloudCoins(), 1000) << "closed early: no reward";
}

// No controller is started, so the failure action has to run within the call itself, and a dialog
// tells the player why nothing plays.
TEST_F(AdsControllerTest, AnOfferWithNoControllerStillTellsThePlayer) {
  int failed = 0;
  Ads::Show_Reward_Ad(300, 0, {}, [&] { ++failed; });
  EXPECT_EQ(failed, 1);
  ASSERT_TRUE(media::Dialog::current());
  EXPECT_EQ(media::Dialog::current()->message, Ads::NO_AD_MESSAGE);
  EXPECT_TRUE(logged("no advert controller is running"));
}

}  // namespace
}  // namespace glimora
