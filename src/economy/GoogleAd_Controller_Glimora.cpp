/*
 * Keeps one rewarded advert ready and turns a watched advert into coins. CreateAndLoadRewardedAd
 * builds the advert, wires its callbacks and starts the load; Show_Reward_Ad stores the offer and
 * shows the advert if it is ready. The earned-reward callback then credits the stored amounts
 * through UserRepo, and the closed callback builds the next advert, which closes the loop. The
 * offer lives in static members and not in the advert, so the callbacks work with whatever was
 * stored last.
 */
#include "economy/GoogleAd_Controller_Glimora.h"

#include "platform/cloud/Json.h"

#include "economy/GlimoraFirebaseAnalytics.h"
#include "economy/RewardedAdScreen.h"
#include "economy/UserRepo.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Statics.h"
#include "platform/media/Dialog.h"

namespace glimora {
namespace {

engine::StaticsReset resetAdController{"GoogleAd_Controller_Glimora",
                                       [] { GoogleAd_Controller_Glimora::ResetStatics(); }};

void log(const std::string& text) {
  engine::Log::line(text);
}

// The configured unit; a malformed setting is reported and the default used.
std::string configuredAdUnitId() {
  const char* key = "rewarded_ad_unit_id";
  std::string id;
  // Text is read with the default as fallback, so an absent setting passes through here; the catch
  // deals with a value of another type.
  try {
    id = engine::Settings::getString(key, GoogleAd_Controller_Glimora::DEFAULT_AD_UNIT_ID);
  } catch (const std::exception& e) {
    log(std::string("ads: setting \"") + key + "\" must be text (" + e.what() + "); using \"" +
        GoogleAd_Controller_Glimora::DEFAULT_AD_UNIT_ID + "\"");
    return GoogleAd_Controller_Glimora::DEFAULT_AD_UNIT_ID;
  }
  // An empty answer means the id is usable; otherwise it is the reason, which goes into the log.
  if (std::string why = cloud::RewardedAds::checkAdUnitId(id); !why.empty()) {
    log(std::string("ads: setting \"") + key + "\": " + why + "; using \"" +
        GoogleAd_Controller_Glimora::DEFAULT_AD_UNIT_ID + "\"");
    return GoogleAd_Controller_Glimora::DEFAULT_AD_UNIT_ID;
  }
  return id;
}

}  // namespace

// Repeats the initial values from the class declaration, so a new static member needs a line here
// as well.
void GoogleAd_Controller_Glimora::ResetStatics() {
  InstandAD = {};
  rewardedAd.reset();
  actionAfterSuccessfullReward = {};
  amountInt = 0;
  raiseAmountInt = 0;
  adUnitId = "unused";
  isTestAd = false;
}

void GoogleAd_Controller_Glimora::onFirstRun() {
  if (InstandAD) return;  // the first controller keeps the advert; later ones stay idle
  InstandAD = handleAs<GoogleAd_Controller_Glimora>();
  // The delayed reload in Show_Reward_Ad is scheduled on this component, so its object has to
  // outlive the scene that made it.
  object().keepOnSceneLoad();
  CreateAndLoadRewardedAd();
}

void GoogleAd_Controller_Glimora::CreateAndLoadRewardedAd() {
  // The setting is read again for each advert, so a changed unit takes effect with the next load.
  adUnitId = configuredAdUnitId();
  rewardedAd = cloud::RewardedAd::create(adUnitId);
  // The callbacks are set before loadAd, so no result can arrive without a handler. They capture
  // nothing and reach only static members.
  rewardedAd->onAdLoaded = [] { HandleRewardedAdLoaded(); };
  rewardedAd->onAdFailedToLoad = [](const std::string& e) { HandleRewardedAdFailedToLoad(e); };
  rewardedAd->onAdOpening = [] { HandleRewardedAdOpening(); };
  rewardedAd->onAdFailedToShow = [](const std::string& e) { HandleRewardedAdFailedToShow(e); };
  rewardedAd->onUserEarnedReward = [](const cloud::AdReward& r) { HandleUserEarnedReward(r); };
  rewardedAd->onAdClosed = [] { HandleRewardedAdClosed(); };
  rewardedAd->loadAd(CreateAdRequest());
}

std::vector<std::string> GoogleAd_Controller_Glimora::AddTestDevices() {
  const char* key = "ads_test_device_ids";
  std::vector<std::string> devices;
  if (auto value = engine::Settings::getJson(key)) {
    // The list is taken whole or not at all: with ["a", ""] the empty second entry clears ok, and
    // "a" is not used either.
    bool ok = value->is_array();
    for (std::size_t i = 0; ok && i < value->size(); ++i)
      ok = (*value)[i].is_string() && !(*value)[i].get<std::string>().empty();
    if (ok) {
      for (const auto& id : *value)
        devices.push_back(id.get<std::string>());
    } else {
      log(std::string("ads: setting \"") + key + "\" must be a list of device ids (texts), not " +
          value->dump() + "; asking without test devices");
    }
  }
  if (isTestAd) devices.push_back(cloud::RewardedAds::deviceTestId());
  return devices;
}

cloud::AdRequest GoogleAd_Controller_Glimora::CreateAdRequest() {
  cloud::AdRequest request;
  request.testDevices = AddTestDevices();
  // Added outside AddTestDevices, so a request names at least this device even when nothing is
  // configured.
  request.testDevices.push_back(TEST_DEVICE_SIMULATOR);
  request.tagForChildDirectedTreatment = false;
  request.extras["color_bg"] = "F49B00";
  return request;
}

void GoogleAd_Controller_Glimora::Show_Reward_Ad(int amount, int raiseAmount,
                                                 Action actionAfterSuccess,
                                                 Action actionAfterFailed) {
  // Logged before readiness is checked, so offers that find no advert are counted too.
  GlimoraFirebaseAnalytics::LogAdRewardPrompt(adUnitId);
  amountInt = amount;
  raiseAmountInt = raiseAmount;
  if (actionAfterSuccess) actionAfterSuccessfullReward = std::move(actionAfterSuccess);
  if (rewardedAd && rewardedAd->isLoaded()) {
    rewardedAd->show();
    return;
  }
  if (actionAfterFailed) actionAfterFailed();
  if (GoogleAd_Controller_Glimora* controller = InstandAD.get()) {
    controller->invoke("CreateAndLoadRewardedAd", RELOAD_DELAY, [] { CreateAndLoadRewardedAd(); });
  } else {
    log("ads: no advert controller is running; no new advert will be asked for");
  }
  media::Dialog::show(NO_AD_TITLE, NO_AD_MESSAGE);
  RewardedAdScreen::ShowNotice(NO_AD_TITLE, NO_AD_MESSAGE);
}

void GoogleAd_Controller_Glimora::GiveCoinsToUser() {
  // Copied now because a new offer can change the static amounts before the answer comes. An offer
  // of 400 with a raise of 50 credits 450.
  const int coins = amountInt + raiseAmountInt;
  UserRepo::OnCoinsAddedUpdateDatabase(
      coins,
      [] {
        if (actionAfterSuccessfullReward) actionAfterSuccessfullReward();
      },
      [coins](const std::string& message) {
        log("ads: the reward of " + std::to_string(coins) + " coins was not credited: " + message);
        // The player watched the advert for these coins: say why they did not arrive.
        media::Dialog::show(NO_AD_TITLE, message);
        RewardedAdScreen::ShowNotice(NO_AD_TITLE, message);
      });
}

void GoogleAd_Controller_Glimora::HandleRewardedAdLoaded() {
  log("ads: rewarded advert loaded (" + adUnitId + ")");
}

void GoogleAd_Controller_Glimora::HandleRewardedAdFailedToLoad(const std::string& error) {
  // No retry starts here; the next offer that finds no loaded advert schedules one.
  log("ads: rewarded advert failed to load: " + error);
}

void GoogleAd_Controller_Glimora::HandleRewardedAdOpening() {
  GlimoraFirebaseAnalytics::LogAdRewardImpression(adUnitId);
}

void GoogleAd_Controller_Glimora::HandleRewardedAdFailedToShow(const std::string& error) {
  log("ads: rewarded advert failed to show: " + error);
}

void GoogleAd_Controller_Glimora::HandleRewardedAdClosed() {
  CreateAndLoadRewardedAd();
}

void GoogleAd_Controller_Glimora::HandleUserEarnedReward(const cloud::AdReward& reward) {
  log("ads: reward earned: " + std::to_string(reward.amount) + " " + reward.type);
  // The coins come from the stored offer; the amount the service reports is only logged.
  GiveCoinsToUser();
}

}  // namespace glimora
