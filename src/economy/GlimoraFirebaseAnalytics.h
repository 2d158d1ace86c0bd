// The firework and advert events, logged through the analytics service under the names the
// rest of the game shares. The component lives on an object that survives scene loads; the
// operations are class-wide and work whether or not it exists.
//
// Main thread only.
#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Handle.h"

namespace glimora {

class GlimoraFirebaseAnalytics : public engine::Component {
 public:
  static constexpr const char* EVENT_AD_REWARD_PROMPT = "ad_reward_prompt";
  static constexpr const char* EVENT_AD_REWARD_IMPRESSION = "ad_reward_impression";
  static constexpr const char* PARAM_AD_UNIT_ID = "ad_unit_id";

  // "firework_place_" + the name in lower case.
  static void LogFireworkPlaceEvent(const std::string& fireworkName);
  // "firework_fire_" + the name in lower case.
  static void LogFireworkFireEvent(const std::string& fireworkName);
  static void LogAdRewardPrompt(const std::string& adUnitId);
  static void LogAdRewardImpression(const std::string& adUnitId);

  // The first component created; later ones (the home scene entered again) stay ordinary
  // scene components and leave with their scene.
  static engine::Handle<GlimoraFirebaseAnalytics> Instance;

 protected:
  void onCreated() override;
};

}  // namespace glimora
