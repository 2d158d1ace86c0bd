// The rewarded-advert controller: keeps one rewarded advert loaded, shows it when an offer
// asks for it, and credits the offer's coins once the player has earned the reward.
//
// The component lives on an object that survives scene loads; all of its state is
// class-wide, and `Show_Reward_Ad` works from any scene. The first controller that runs
// becomes `InstandAD` and loads the first advert; after every closed advert it loads the next
// one, and when an offer finds no advert ready it asks again 3 seconds later.
//
// An offer (`Show_Reward_Ad`) replaces the pending one: the reward of whatever advert is
// showing credits the amounts of the last offer made before the reward arrives.
//
// Settings: "rewarded_ad_unit_id" (the ad unit), "ads_test_device_ids" (a list of advertising
// test-device ids). Neither holds a secret.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cloud/RewardedAds.h"
#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace glimora {

class GoogleAd_Controller_Glimora : public engine::Component {
 public:
  using Action = std::function<void()>;

  static constexpr const char* NO_AD_TITLE = "Glimora";
  static constexpr const char* NO_AD_MESSAGE = "Sorry no ad to show. Please try after few seconds";
  static constexpr double RELOAD_DELAY = 3.0;
  // The unit asked for when the "rewarded_ad_unit_id" setting is absent.
  static constexpr const char* DEFAULT_AD_UNIT_ID = "glimora-rewarded-coins";
  static constexpr const char* TEST_DEVICE_SIMULATOR = "SIMULATOR";

  // --- Class-wide state ------------------------------------------------------------------
  static inline engine::Handle<GoogleAd_Controller_Glimora> InstandAD;
  static inline std::shared_ptr<cloud::RewardedAd> rewardedAd;
  static inline Action actionAfterSuccessfullReward;
  static inline int amountInt = 0;
  static inline int raiseAmountInt = 0;
  static inline std::string adUnitId = "unused";
  // Adds this device's own advertising test id to the test devices.
  static inline bool isTestAd = false;

  // --- Class-wide operations -------------------------------------------------------------
  // Offers an advert worth `amount` + `raiseAmount` coins. With an advert ready it is shown,
  // and `actionAfterSuccess` runs once the reward's coins are credited. Without one,
  // `actionAfterFailed` runs, the player is told so in a message dialog and a new advert is
  // asked for 3 seconds later. An absent `actionAfterSuccess` keeps the previous one.
  static void Show_Reward_Ad(int amount, int raiseAmount, Action actionAfterSuccess = {},
                             Action actionAfterFailed = {});
  // Makes a new advert for the configured unit and starts loading it.
  static void CreateAndLoadRewardedAd();
  // Credits the pending offer.
  static void GiveCoinsToUser();

  // The advertising service's callbacks.
  static void HandleRewardedAdLoaded();
  static void HandleRewardedAdFailedToLoad(const std::string& error);
  static void HandleRewardedAdOpening();
  static void HandleRewardedAdFailedToShow(const std::string& error);
  static void HandleRewardedAdClosed();
  static void HandleUserEarnedReward(const cloud::AdReward& reward);

  // The test devices of a request: the configured ones, plus this device's when isTestAd.
  static std::vector<std::string> AddTestDevices();
  static cloud::AdRequest CreateAdRequest();

  // Back to the initial class-wide state (engine::Statics runs it).
  static void ResetStatics();

 protected:
  void onFirstRun() override;
};

}  // namespace glimora
