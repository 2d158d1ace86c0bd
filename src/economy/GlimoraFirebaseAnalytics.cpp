/*
 * Turns firework names into event names, adds the ad unit id as a parameter to the advert events,
 * and hands each event straight to cloud::Analytics. The log calls read no component state, so
 * they need no earlier call to onCreated, which claims Instance and keeps its object across scene
 * loads.
 */
#include "economy/GlimoraFirebaseAnalytics.h"

#include <algorithm>
#include <cctype>

#include "platform/cloud/Analytics.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Transform.h"

namespace glimora {

engine::Handle<GlimoraFirebaseAnalytics> GlimoraFirebaseAnalytics::Instance;

namespace {

engine::StaticsReset resetAnalytics{"GlimoraFirebaseAnalytics",
                                    [] { GlimoraFirebaseAnalytics::Instance = {}; }};

std::string lowerCase(std::string text) {
  // std::tolower is undefined for negative values other than EOF, and char may be signed, so each
  // character is taken as unsigned char first.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

void GlimoraFirebaseAnalytics::onCreated() {
  if (Instance) return;
  Instance = handleAs<GlimoraFirebaseAnalytics>();
  // Only this object stays; the hierarchy it was built in leaves with its scene.
  object().keepOnSceneLoad();
}

void GlimoraFirebaseAnalytics::LogFireworkPlaceEvent(const std::string& fireworkName) {
  // A name "Anar" is logged as "firework_place_anar", so spellings that differ in case count as
  // one event.
  cloud::Analytics::logEvent("firework_place_" + lowerCase(fireworkName));
}

void GlimoraFirebaseAnalytics::LogFireworkFireEvent(const std::string& fireworkName) {
  cloud::Analytics::logEvent("firework_fire_" + lowerCase(fireworkName));
}

void GlimoraFirebaseAnalytics::LogAdRewardPrompt(const std::string& adUnitId) {
  cloud::Analytics::logEvent(EVENT_AD_REWARD_PROMPT, PARAM_AD_UNIT_ID, adUnitId);
}

void GlimoraFirebaseAnalytics::LogAdRewardImpression(const std::string& adUnitId) {
  cloud::Analytics::logEvent(EVENT_AD_REWARD_IMPRESSION, PARAM_AD_UNIT_ID, adUnitId);
}

}  // namespace glimora
