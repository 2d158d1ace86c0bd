// The profile strip of the game scenes: the player's name, picture and coin balance, the
// "-N" mark and coin animation of a deduction, and the festival countdown badge (days to go
// until Dussehra, then until Diwali, and the festival's date on Dhanteras, Diwali and
// Dussehra themselves). It also credits share rewards, shares a video to one app and
// switches to the Dussehra view on request.
//
// While a strip exists (`Instance`, the last one that started) the coin ledger treats the
// player as in a game scene: it refreshes the strip on balance changes and marks deductions.
// The badge is computed once, when the strip starts, from the device's local clock; the
// festival dates are fixed (Dussehra on 2020-10-25, Diwali 20 days later).
//
// The profile picture is downloaded from the user record's `userImageUrl` (http or https
// only, at most "profile_picture_max_bytes" bytes (default 4 MiB), within
// "profile_picture_timeout_seconds" (default 15)), decoded (at most 2048 pixels a side) and
// kept as <data folder>/<user id>.png off the main thread, then shown; a user id that is not
// a valid record key is never used as a file name. A failed download leaves the placeholder.
//
// Scene references are set by the scene; any missing label, image or animation is skipped.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Event.h"
#include "platform/engine/Handle.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sprite.h"
#include "platform/fx/Animation.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace glimora {

class UserInformation : public engine::Component {
 public:
  using Action = std::function<void()>;

  static constexpr int DUSSEHRA_YEAR = 2020;
  static constexpr int DUSSEHRA_MONTH = 10;
  static constexpr int DUSSEHRA_DAY = 25;
  static constexpr int DAYS_FROM_DUSSEHRA_TO_DIWALI = 20;
  static constexpr int DUSSEHRA_SCENE_INDEX = 1;
  static constexpr const char* SHARE_SUBJECT = "Glimora";
  static constexpr const char* SHARE_TITLE = "Glimora";

  // --- Class-wide state ------------------------------------------------------------------
  static inline engine::Handle<UserInformation> Instance;
  // Set by the badge once the days after Diwali have begun.
  static inline bool isDiwaliOver = false;

  // --- Scene references --------------------------------------------------------------------
  engine::Handle<ui::Text> userName;
  engine::Handle<ui::Text> uerCoins;
  engine::Handle<ui::Text> coinDeduct;
  engine::Handle<ui::Image> profile;
  engine::Handle<fx::Animation> coinAnimation;
  engine::Handle<ui::Text> daysText;
  engine::Handle<ui::Text> monthText;
  engine::Handle<ui::Text> eventText;
  engine::Handle<ui::Image> daysBg;
  std::shared_ptr<engine::Sprite> spriteWithDay;
  std::shared_ptr<engine::Sprite> spriteWithEvent;
  engine::Handle<engine::SceneObject> loadingPanel;

  // Refreshes name and balance; a positive `coinDeductValue` also shows "-N" and plays the
  // coin animation.
  void UpdateUserUI(int coinDeductValue);
  // The ledger's balance-change notification.
  void HandleOnUserCoinChangeEventByUpdateTextValue();
  // Refreshes the countdown badge from the device clock.
  void UpdateDayUI();
  // Switches the badge to an event day: caption `eventName`, today's day and month.
  void SetEventDayIcon(std::string& caption, std::string& daysTextValue, bool& isEventDay,
                       const std::string& eventName);
  // Downloads, shows and keeps the profile picture at `url`.
  engine::Routine imageGet(std::string url);
  // Credits `coins`; on success deactivates `objectToHide` (if any) and calls the callback.
  static void GiveCoinsToUser(int coins, engine::Handle<engine::SceneObject> objectToHide,
                              Action callbackOnSuccess);
  // Shares the file at `path` to the app `packageName` with the configured share text.
  static void ShareVideo(const std::string& path, const std::string& packageName);
  void ToggleLoadingPanel();
  // Opens the Dussehra view, unless a firework is running.
  void View_Dussehra_Manual_Select_ByUser(bool value);

  // The badge's parts for a local time (what UpdateDayUI shows), for tools and tests.
  struct DayBadge {
    std::string days;     // "05", or the day of the month on an event day
    std::string caption;  // "Days to go", "Day to go" or the event's name
    std::string month;    // "OCT" on an event day, else empty
    bool eventDay = false;
    bool diwaliOver = false;
  };
  static DayBadge dayBadgeAt(const engine::LocalDateTime& now);

  // The file name the picture of `userId` is kept under, or nullopt when the id is not a
  // valid record key (empty, too long, or holding '.', '$', '#', '[', ']', '/', '\' or a
  // control character).
  static std::optional<std::string> pictureFileName(const std::string& userId);

  // Back to the initial class-wide state (engine::Statics runs it).
  static void ResetStatics();

 protected:
  void onFirstRun() override;
  void onDestroyed() override;

 private:
  engine::Connection coinChange_;
};

}  // namespace glimora
