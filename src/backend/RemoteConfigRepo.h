// The game's remote configuration: the built-in defaults of every key, the start-up sequence
// that installs them and fetches the server's values, and the feature-flag snapshot the
// carousel consults.
//
// Readers of individual keys read them from cloud::RemoteConfig::defaultInstance() on demand,
// so each sees the values active when it reads; the snapshot keeps the values of its last
// `setFeatureFlags` call until the next one.
//
// Class-wide state, reset with engine::Statics. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "backend/FeatureFlagsConfig.h"
#include "platform/cloud/RemoteConfig.h"
#include "play/ARFireworksType.h"

namespace glimora {

class RemoteConfigRepo {
 public:
  // Key names.
  static constexpr const char* ANDROID_SHARE_MESSAGE = "android_share_message";
  static constexpr const char* IOS_SHARE_MESSAGE = "ios_share_message";
  static constexpr const char* SHARE_SUBJECT = "share_subject";
  static constexpr const char* SHARE_TITLE = "share_title";
  static constexpr const char* FIRESHOW_ENABLED = "fireshow_enabled";
  static constexpr const char* DUSSEHRA_DAY = "dussehra_day";
  static constexpr const char* RAVAN_SCALE = "ravan_scale";
  static constexpr const char* RAVAN_HEIGHT = "ravan_height";
  static constexpr const char* RAVAN_LOCK = "ravan_lock";
  static constexpr const char* LOGIN_BONUS_COINS = "login_bonus_coins";
  static constexpr const char* LOW_LIGHT_VALUE = "low_light_value";
  static constexpr const char* DUSSEHRA_SCREEN_VISIBILITY = "dussehra_screen_visibility";
  static constexpr const char* DIWALI_SCREEN_VISIBILITY = "diwali_screen_visibility";
  static constexpr const char* COIN_SCREEN_TAP = "coin_screen_tap";
  static constexpr const char* RECORD_BUTTON_VISIBILITY = "record_button_visibility";
  static constexpr const char* FIRECRACKS_SCROLL_PHOOLJADI = "firecracks_scroll_phooljadi";
  static constexpr const char* FIRECRACKS_SCROLL_BOMB = "firecracks_scroll_Bomb";
  static constexpr const char* FIRECRACKS_SCROLL_CHAKRI = "firecracks_scroll_Chakri";
  static constexpr const char* FIRECRACKS_SCROLL_ANAR = "firecracks_scroll_Anar";
  static constexpr const char* FIRECRACKS_SCROLL_SINGLESHOTROCKET =
      "firecracks_scroll_singleshotrocket";
  static constexpr const char* FIRECRACKS_SCROLL_MULTISHOTROCKET =
      "firecracks_scroll_multishotrocket";
  static constexpr const char* FIRECRACKS_SCROLL_DIWALISPECIALROCKET =
      "firecracks_scroll_diwalispecialrocket";
  static constexpr const char* FIRECRACKS_SCROLL_RANGOLI = "firecracks_scroll_rangoli";
  static constexpr const char* FIRECRACKS_SCROLL_LANTERNS = "firecracks_scroll_lanterns";
  static constexpr const char* CHAT_VISIBLE_DUSSEHRA = "chat_visible_dussehra";
  static constexpr const char* IS_USE_SERVER_TIME = "is_use_server_time";
  static constexpr const char* HOUR_OFFSET_DUSSEHRA = "hour_offset_dussehra";
  static constexpr const char* MAX_RECORDING_TIME = "max_recording_time";
  static constexpr const char* IS_DUSSEHRA_PRIMARYSCREEN = "is_Dussehra_PrimaryScreen";

  // The share text before the invitation link; the link (setting "app_invite_link") follows
  // after two blanks.
  static constexpr const char* DEFAULT_SHARE_TEXT =
      "Glimora Dussehra this year from the safety of your home.  You\u2019re invited to "
      "India\u2019s first virtual Dussehra celebration. Become a part to make it into Guinness "
      "Book of World Records. Both of us get coins when you click and download!";

  static RemoteConfigRepo Instance;
  // The current snapshot; absent until the first setFeatureFlags.
  static std::optional<FeatureFlagsConfig> featureFlagsConfig;

  // Replaces the snapshot with the switch values active now, then logs it.
  static void setFeatureFlags();
  // The carousel switch of a kind: on when the snapshot has no entry for it.
  static bool GetFeatureFlagValue(ARFireworksType type);

  // Every key that has a built-in default, in table order, with its declared type.
  static cloud::Defaults defaultValues();
  // The default share text with the invitation link appended.
  static std::string defaultShareMessage();

  // The start-up sequence, run once by the home screen: installs the defaults, starts one
  // fetch with zero cache expiry and, when it ends (whatever its outcome), activates the
  // fetched values and logs every key with its text value. `onActivated` runs after that.
  static void runStartUpSequence(std::function<void()> onActivated = {});
  // Logs every key with its text value.
  static void logAllKeys();
};

}  // namespace glimora
