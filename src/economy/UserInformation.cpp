/*
 * Fills the profile strip from the local user record and lets the coin ledger drive it. On start
 * the strip publishes itself in `Instance` and installs hooks in UserRepo::screens; from then on
 * balance events and the deduction hook both end in UpdateUserUI, which reads the user afresh. The
 * badge is worked out from a local time alone and then painted, while the picture arrives later
 * through a routine that waits on a download. Crediting, sharing and scene switching are handed to
 * other classes, and their failures are logged.
 */
#include "economy/UserInformation.h"

#include <cmath>
#include <stdexcept>

#include "backend/RemoteConfigRepo.h"
#include "economy/GoogleAd_Controller_Glimora.h"
#include "economy/UserRepo.h"
#include "platform/cloud/RemoteConfig.h"
#include "platform/engine/Log.h"
#include "platform/engine/Paths.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Statics.h"
#include "platform/media/Dialog.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ShareSheet.h"
#include "platform/media/WebDownload.h"
#include "play/ARFireworksManager.h"
#include "play/PlaceObjectWithScrollSelect.h"
#include "shell/AppManager.h"

namespace glimora {
namespace {

engine::StaticsReset resetUserInformation{"UserInformation",
                                          [] { UserInformation::ResetStatics(); }};

constexpr std::int64_t MILLIS_PER_DAY = 24LL * 60 * 60 * 1000;
constexpr std::size_t MAX_PICTURE_NAME = 200;  // leaves room for ".png" on any file system
constexpr double DEFAULT_PICTURE_BYTES = 4.0 * 1024 * 1024;
constexpr double MAX_PICTURE_BYTES = 64.0 * 1024 * 1024;
constexpr double DEFAULT_PICTURE_TIMEOUT = 15.0;
constexpr double MAX_PICTURE_TIMEOUT = 120.0;
// A profile picture is asked for at 500 pixels; this bounds what a hostile one can allocate.
constexpr int MAX_PICTURE_SIDE = 2048;

const char* const MONTHS[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

void log(const std::string& text) {
  engine::Log::line(text);
}

void setLabel(const engine::Handle<ui::Text>& label, const std::string& text) {
  if (ui::Text* t = label.get()) t->setText(text);
}

// A month outside 1 to 12 gives an empty text instead of reading past the table; October, 10,
// reads entry 9, "OCT".
std::string monthOf(const engine::LocalDateTime& t) {
  return t.month >= 1 && t.month <= 12 ? MONTHS[t.month - 1] : "";
}

// A size or time setting for the picture download, checked against its range.
double pictureSetting(const char* key, double fallback, double hi) {
  double v = fallback;
  try {
    v = engine::Settings::getDouble(key, fallback);
  } catch (const std::exception& e) {
    log(std::string("profile: setting \"") + key + "\" is not a number (" + e.what() + ")");
    return fallback;
  }
  // NaN compares false with both bounds, so the finite test is what stops it. A value out of range
  // is replaced by the fallback, not clamped to the nearest limit.
  if (!std::isfinite(v) || v <= 0.0 || v > hi) {
    log(std::string("profile: setting \"") + key + "\" must be above 0 and at most " +
        std::to_string(hi) + ", not " + std::to_string(v));
    return fallback;
  }
  return v;
}

}  // namespace

void UserInformation::ResetStatics() {
  Instance = {};
  isDiwaliOver = false;
}

// --- Lifecycle --------------------------------------------------------------------------------

void UserInformation::onFirstRun() {
  // The hooks below look `Instance` up on each call instead of holding this strip, so a later
  // strip takes over simply by replacing it, and an empty handle makes the ledger see no game
  // scene.
  Instance = handleAs<UserInformation>();
  UserRepo::screens.profileScreenPresent = [] { return static_cast<bool>(Instance); };
  UserRepo::screens.updateUserUI = [](std::int64_t deducted) {
    if (UserInformation* strip = Instance.get()) strip->UpdateUserUI(static_cast<int>(deducted));
  };
  auto self = handleAs<UserInformation>();
  // The handler holds a handle, not `this`, so an event that reaches it after the strip is gone
  // finds null and does nothing.
  coinChange_ = UserRepo::OnUserCoinChangeEvent.connect([self] {
    if (UserInformation* strip = self.get()) strip->HandleOnUserCoinChangeEventByUpdateTextValue();
  });
  UpdateUserUI(0);
  UpdateDayUI();
  if (engine::SceneObject* panel = loadingPanel.get()) panel->setActive(false);
  const std::string url = UserRepo::getUser().userImageUrl;
  if (!url.empty()) startRoutine("imageGet", imageGet(url));
}

void UserInformation::onDestroyed() {
  coinChange_.disconnect();
}

// --- Name and balance -------------------------------------------------------------------------

void UserInformation::UpdateUserUI(int coinDeductValue) {
  // The ledger saves the new balance before it notifies, so this read already has the changed
  // coins.
  const User user = UserRepo::getUser();
  setLabel(userName, user.name.empty() ? "Guest" : user.name);
  setLabel(uerCoins, std::to_string(user.coins));
  // A plain refresh passes 0 and leaves the last "-N" text and any running animation alone.
  if (coinDeductValue > 0) {
    setLabel(coinDeduct, "-" + std::to_string(coinDeductValue));
    if (fx::Animation* a = coinAnimation.get()) {
      a->stop();  // each deduction plays from the start
      a->play();
    }
  }
}

void UserInformation::HandleOnUserCoinChangeEventByUpdateTextValue() {
  UpdateUserUI(0);
}

// --- Countdown badge --------------------------------------------------------------------------

UserInformation::DayBadge UserInformation::dayBadgeAt(const engine::LocalDateTime& now) {
  const engine::LocalDateTime dussehra{DUSSEHRA_YEAR, DUSSEHRA_MONTH, DUSSEHRA_DAY};
  // Whole days, truncated toward zero: 0 within the 24 hours either side of the day's start.
  const auto a = static_cast<int>((dussehra.toMillis() - now.toMillis()) / MILLIS_PER_DAY);
  int d = a;
  DayBadge b;
  b.caption = "Days to go";
  auto eventDay = [&](const char* name) {
    b.eventDay = true;
    b.caption = name;
    b.month = monthOf(now);
    b.days = std::to_string(now.day);
  };
  // From the start of 26 October the count runs to Diwali on 14 November: on the 26th a is -1, so
  // d is 19 and the badge reads "19", "Days to go". On 13 November a is -19 and d is 1, which
  // gives "01", "Day to go".
  if (a < 0) {
    d = a + DAYS_FROM_DUSSEHRA_TO_DIWALI;
    b.caption = d > 1 ? "Days to go" : "Day to go";
    // On 12 November a is -18, so d is 2; on the 14th a is -20 and d is 0; from the 15th a is -21
    // or less, d is negative and the festival counts as over.
    if (d == 2) {
      eventDay("Dhanteras");
    } else if (d == 0) {
      eventDay("Diwali");
    } else if (d < 0) {
      eventDay("Glimora");
      b.diwaliOver = true;
    }
  } else if (now.day >= 15 && now.day <= 24) {
    // The division drops the part day that is left, and adding 1 brings it back. At noon on 20
    // October 4.5 days remain, a is 4 and the badge shows "05"; at noon on the 24th a is 0 and it
    // shows "01", "Day to go".
    d = a + 1;
    b.caption = d > 1 ? "Days to go" : "Day to go";
  } else if (d == 0 && now.day == DUSSEHRA_DAY) {
    // During Dussehra itself the difference is a negative part of a day that truncates to 0: at
    // 15:00 it is -0.625, so the test for a below 0 does not catch it and the day is recognised
    // here.
    eventDay("Dussehra");
  }
  // A negative d was already turned into an event above, so the number padded here is 0 or more: 5
  // becomes "05" and 12 stays "12".
  if (!b.eventDay) b.days = (d <= 9 ? "0" : "") + std::to_string(d);
  return b;
}

void UserInformation::UpdateDayUI() {
  const engine::LocalDateTime now = engine::DeviceClock::now();
  const DayBadge badge = dayBadgeAt(now);
  std::string caption = "Days to go";
  std::string days = badge.days;
  bool isEventDay = false;
  // The ordinary look is restored first, so an earlier event background and month do not linger
  // when the badge is refreshed on a plain day.
  if (ui::Image* bg = daysBg.get()) bg->setSprite(spriteWithDay);
  setLabel(monthText, "");
  isDiwaliOver = false;
  if (badge.eventDay) {
    // Caption, day and flag are passed by reference and filled in by the call; the two labels are
    // written only after it, below.
    SetEventDayIcon(caption, days, isEventDay, badge.caption);
  } else {
    caption = badge.caption;
  }
  isDiwaliOver = badge.diwaliOver;
  setLabel(daysText, days);
  setLabel(eventText, caption);
}

void UserInformation::SetEventDayIcon(std::string& caption, std::string& daysTextValue,
                                      bool& isEventDay, const std::string& eventName) {
  const engine::LocalDateTime now = engine::DeviceClock::now();
  isEventDay = true;
  caption = eventName;
  if (ui::Image* bg = daysBg.get()) bg->setSprite(spriteWithEvent);
  setLabel(monthText, monthOf(now));
  daysTextValue = std::to_string(now.day);
}

// --- Profile picture --------------------------------------------------------------------------

std::optional<std::string> UserInformation::pictureFileName(const std::string& userId) {
  if (userId.empty() || userId.size() > MAX_PICTURE_NAME) return std::nullopt;
  // Reading the bytes as unsigned keeps those of non-ASCII letters, 0x80 and up, from turning
  // negative on some platforms and being refused as control characters. Refusing the slashes and
  // the dot keeps the name a single file directly inside the data folder.
  for (unsigned char c : userId) {
    if (c < 0x20 || c == 0x7F || c == '.' || c == '$' || c == '#' || c == '[' || c == ']' ||
        c == '/' || c == '\\') {
      return std::nullopt;
    }
  }
  return userId + ".png";
}

// The address is taken by value because the routine is suspended during the download, when a
// reference to the caller's string could dangle.
engine::Routine UserInformation::imageGet(std::string url) {
  if (url.empty()) co_return;
  // An address that already has a query gets the size appended to it: "?a=1" becomes
  // "?a=1&sz=500".
  const std::string address = url + (url.find('?') == std::string::npos ? "?sz=500" : "&sz=500");
  media::DownloadOptions options;
  options.maxBytes = static_cast<std::size_t>(
      pictureSetting("profile_picture_max_bytes", DEFAULT_PICTURE_BYTES, MAX_PICTURE_BYTES));
  options.timeoutSeconds = pictureSetting("profile_picture_timeout_seconds",
                                          DEFAULT_PICTURE_TIMEOUT, MAX_PICTURE_TIMEOUT);
  // The id is read once, before the wait, so the file name and the texture name agree even if the
  // user record changes during the download.
  const std::string userId = UserRepo::getUser().id;
  std::optional<std::filesystem::path> keepAs;
  if (auto file = pictureFileName(userId)) {
    keepAs = engine::dataDir() / *file;
  } else {
    log("profile picture will not be kept: the user id \"" + userId +
        "\" is not a valid file name");
  }

  // Decoding and encoding a 500-pixel picture takes several frames' time, so both happen on
  // the transfer's thread; the frame only takes the finished texture.
  struct Picture {
    std::optional<engine::Texture> texture;
    std::string keepError;
  };
  // Both results live in shared storage because the callbacks can outlast this routine, for
  // instance when it is stopped during the wait; references to its locals would then dangle.
  auto picture = std::make_shared<Picture>();
  auto arrived = std::make_shared<std::optional<media::DownloadResult>>();
  media::WebDownload::get(
      address, options,
      [picture, keepAs, userId](media::DownloadResult& r) {
        std::string why;
        picture->texture = media::decodeImage(r.body, &why, MAX_PICTURE_SIDE);
        if (!picture->texture) {
          // Marking the transfer itself as failed sends an undecodable picture down the same path
          // as a failed download, with its own reason in the log.
          r.ok = false;
          r.error = "the picture from " + r.url + " cannot be shown: " + why;
          return;
        }
        picture->texture->name = userId;
        if (keepAs) picture->keepError = media::writePngFile(*picture->texture, *keepAs);
      },
      [arrived](media::DownloadResult r) { *arrived = std::move(r); });
  // Named: the condition must outlive the suspension (see Routine.h).
  auto downloaded = engine::waitUntil([arrived] { return arrived->has_value(); });
  co_await downloaded;

  const media::DownloadResult& result = **arrived;
  if (!result.ok || !picture->texture) {
    log("profile picture not loaded: " + result.error);
    co_return;
  }
  // Failing to write the file does not stop the picture from being shown.
  if (!picture->keepError.empty()) log("profile picture not kept: " + picture->keepError);
  auto sprite = engine::Sprite::whole(
      std::make_shared<engine::Texture>(std::move(*picture->texture)), "profile");
  if (ui::Image* image = profile.get()) image->setSprite(std::move(sprite));
}

// --- Coins, sharing, the loading panel, the Dussehra view ------------------------------------

void UserInformation::GiveCoinsToUser(int coins, engine::Handle<engine::SceneObject> objectToHide,
                                      Action callbackOnSuccess) {
  // The answer may come after the scene has changed, so the object to hide is kept as a handle and
  // looked up then.
  UserRepo::OnCoinsAddedUpdateDatabase(
      coins,
      [objectToHide, callback = std::move(callbackOnSuccess)] {
        if (engine::SceneObject* obj = objectToHide.get()) obj->setActive(false);
        if (callback) callback();
      },
      [coins](const std::string& message) {
        log("the " + std::to_string(coins) + " reward coins were not credited: " + message);
        // The coins were earned (an advert watched): the player learns why they are missing.
        media::Dialog::show(GoogleAd_Controller_Glimora::NO_AD_TITLE, message);
      });
}

void UserInformation::ShareVideo(const std::string& path, const std::string& packageName) {
#if defined(__ANDROID__)
  const char* key = RemoteConfigRepo::ANDROID_SHARE_MESSAGE;
#else
  const char* key = RemoteConfigRepo::IOS_SHARE_MESSAGE;
#endif
  media::ShareRequest request;
  request.subject = SHARE_SUBJECT;
  request.title = SHARE_TITLE;
  request.text = cloud::RemoteConfig::defaultInstance().getString(key);
  request.targetPackage = packageName;
  request.file = path;
  media::ShareResult result = media::ShareSheet::share(request);
  if (!result.ok) log("video not shared: " + result.error);
}

void UserInformation::ToggleLoadingPanel() {
  if (engine::SceneObject* panel = loadingPanel.get()) panel->setActive(!panel->activeSelf());
}

void UserInformation::View_Dussehra_Manual_Select_ByUser(bool value) {
  log("User Tap to view Dussehra");
  // A firework burning keeps the player in this scene.
  if (PlaceObjectWithScrollSelect::isFireworkRunning) return;
  // The choice is stored before the load is requested, so it is in place by the time the new scene
  // starts. The early return above leaves it unchanged.
  if (AppManager* app = AppManager::Instance.get()) app->isManualSelect_DussehraView = value;
  try {
    scene().loadScene(DUSSEHRA_SCENE_INDEX);
  } catch (const std::invalid_argument& e) {
    log(std::string("the Dussehra view cannot open: ") + e.what());
  }
}

}  // namespace glimora
