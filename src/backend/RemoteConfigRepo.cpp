/*
 * Supplies the built-in configuration values, brings in the server's values at start-up and keeps
 * a snapshot of the feature switches. runStartUpSequence installs the defaults, then fetches, then
 * activates, each step starting from the end of the one before. It does not build the snapshot:
 * setFeatureFlags has to be called for newly active values to reach GetFeatureFlagValue. Until
 * then the carousel switches read as on.
 */
#include "backend/RemoteConfigRepo.h"

#include <array>
#include <utility>

#include "platform/engine/Log.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Statics.h"

namespace glimora {

RemoteConfigRepo RemoteConfigRepo::Instance;
std::optional<FeatureFlagsConfig> RemoteConfigRepo::featureFlagsConfig;

namespace {

// Only the snapshot is dropped here; the values held by the remote configuration service are not
// touched.
engine::StaticsReset resetRepo{"RemoteConfigRepo",
                               [] { RemoteConfigRepo::featureFlagsConfig.reset(); }};

using R = RemoteConfigRepo;

// The carousel switches in the order the snapshot lists them.
constexpr std::array<std::pair<ARFireworksType, const char*>, 9> CAROUSEL_KEYS = {{
    {ARFireworksType::Phooljhadi, R::FIRECRACKS_SCROLL_PHOOLJADI},
    {ARFireworksType::Bomb, R::FIRECRACKS_SCROLL_BOMB},
    {ARFireworksType::Chakri, R::FIRECRACKS_SCROLL_CHAKRI},
    {ARFireworksType::Anar, R::FIRECRACKS_SCROLL_ANAR},
    {ARFireworksType::RocketSingle, R::FIRECRACKS_SCROLL_SINGLESHOTROCKET},
    {ARFireworksType::RocketMultiple, R::FIRECRACKS_SCROLL_MULTISHOTROCKET},
    {ARFireworksType::RocketDiwaliSpecial, R::FIRECRACKS_SCROLL_DIWALISPECIALROCKET},
    {ARFireworksType::Rangoli, R::FIRECRACKS_SCROLL_RANGOLI},
    {ARFireworksType::Lanterns, R::FIRECRACKS_SCROLL_LANTERNS},
}};

const char* onOff(bool v) {
  return v ? "true" : "false";
}

}  // namespace

// If reading the link throws, the message is still built and simply ends after the two blanks.
std::string RemoteConfigRepo::defaultShareMessage() {
  std::string link;
  try {
    link = engine::Settings::getString("app_invite_link", "");
  } catch (const std::exception& e) {
    engine::Log::line(std::string("remote config: ") + e.what() + "; the share text has no link");
  }
  return std::string(DEFAULT_SHARE_TEXT) + "  " + link;
}

cloud::Defaults RemoteConfigRepo::defaultValues() {
  // Built once so that the Android and iOS entries share the same text and the link setting is
  // read a single time.
  const std::string share = defaultShareMessage();
  return {
      {ANDROID_SHARE_MESSAGE, share},
      {IOS_SHARE_MESSAGE, share},
      {SHARE_SUBJECT, std::string("Glimora")},
      {SHARE_TITLE, std::string("Glimora")},
      {FIRESHOW_ENABLED, false},
      {DUSSEHRA_DAY, std::int32_t{1603609200}},
      {RAVAN_SCALE, std::int32_t{1}},
      {RAVAN_HEIGHT, std::int32_t{0}},
      {RAVAN_LOCK, std::int32_t{1}},
      {LOGIN_BONUS_COINS, std::int32_t{10000}},
      {LOW_LIGHT_VALUE, 0.1},
      {DUSSEHRA_SCREEN_VISIBILITY, true},
      {DIWALI_SCREEN_VISIBILITY, true},
      {COIN_SCREEN_TAP, true},
      {RECORD_BUTTON_VISIBILITY, true},
      {FIRECRACKS_SCROLL_PHOOLJADI, true},
      {FIRECRACKS_SCROLL_BOMB, true},
      {FIRECRACKS_SCROLL_CHAKRI, true},
      {FIRECRACKS_SCROLL_ANAR, true},
      {FIRECRACKS_SCROLL_SINGLESHOTROCKET, true},
      {FIRECRACKS_SCROLL_MULTISHOTROCKET, true},
      // The festival-special rocket and the lanterns have no default: they stay hidden until
      // the server switches them on.
      {FIRECRACKS_SCROLL_RANGOLI, true},
      {CHAT_VISIBLE_DUSSEHRA, false},
      {IS_USE_SERVER_TIME, false},
      {HOUR_OFFSET_DUSSEHRA, std::int32_t{43}},
      {MAX_RECORDING_TIME, std::int32_t{120}},
      {IS_DUSSEHRA_PRIMARYSCREEN, false},
  };
}

// Reads each switch from the active values and replaces the whole snapshot. The old one is
// destroyed by emplace, so references into it must not be kept across this call.
void RemoteConfigRepo::setFeatureFlags() {
  auto& config = cloud::RemoteConfig::defaultInstance();
  std::vector<RemoteFirecracker> firecrackers;
  // One entry per carousel key, so the list never has to grow while it is filled.
  firecrackers.reserve(CAROUSEL_KEYS.size());
  for (auto& [type, key] : CAROUSEL_KEYS)
    firecrackers.emplace_back(config.getBool(key), type);
  featureFlagsConfig.emplace(config.getBool(DUSSEHRA_SCREEN_VISIBILITY),
                             config.getBool(DIWALI_SCREEN_VISIBILITY),
                             config.getBool(COIN_SCREEN_TAP),
                             config.getBool(RECORD_BUTTON_VISIBILITY), std::move(firecrackers));

  // Logs from the stored snapshot because the local list was given away by the move above.
  const auto& f = *featureFlagsConfig;
  engine::Log::line(std::string("feature flags: dussehra_screen_visibility=") +
                    onOff(f.dussehra_screen_visibility) +
                    " diwali_screen_visible=" + onOff(f.diwali_screen_visible) +
                    " coin_screen_tap=" + onOff(f.coin_screen_tap) +
                    " record_button_visibility=" + onOff(f.record_button_visibility));
  for (const auto& entry : f.firecrackers) {
    engine::Log::line("feature flags: " + toString(entry.FireworksType()) + "=" +
                      onOff(entry.IsOn()));
  }
}

// With no snapshot the answer is on for any kind. Lanterns, for example, reads as on before the
// first setFeatureFlags and afterwards as whatever its key held when the snapshot was taken.
bool RemoteConfigRepo::GetFeatureFlagValue(ARFireworksType type) {
  if (!featureFlagsConfig) return true;
  for (const auto& entry : featureFlagsConfig->firecrackers) {
    // The first match decides; setFeatureFlags adds each kind once, so the order of entries does
    // not affect the result.
    if (entry.FireworksType() == type) return entry.IsOn();
  }
  return true;
}

// Reads every value as text whatever its type, so one loop serves switches, numbers and strings
// alike.
void RemoteConfigRepo::logAllKeys() {
  auto& config = cloud::RemoteConfig::defaultInstance();
  for (const auto& key : config.keys())
    engine::Log::line("remote config: " + key + " = " + config.getString(key));
}

void RemoteConfigRepo::runStartUpSequence(std::function<void()> onActivated) {
  auto& config = cloud::RemoteConfig::defaultInstance();
  // Defaults go in before the fetch starts, so readers have values to use while it is still
  // running.
  config.setDefaults(defaultValues());
  // The callback is moved from one lambda into the next. The outer lambda must be mutable for
  // that, because a const capture would be copied instead of moved.
  config.fetch(0.0, [onActivated = std::move(onActivated)](const cloud::FetchResult&) mutable {
    // A failed fetch is already logged by the service; the active values then stay as they
    // were, and activation still runs so the sequence always ends the same way.
    cloud::RemoteConfig::defaultInstance().activate([onActivated = std::move(onActivated)](bool) {
      // Logging comes before the callback, so the log shows the values onActivated starts with.
      // The activation result is ignored and the callback runs either way.
      logAllKeys();
      if (onActivated) onActivated();
    });
  });
}

}  // namespace glimora
