/*
 * Takes the player from start-up to a game scene. onFirstRun installs the static hooks and checks
 * the cloud dependencies; if they are available, a repeating location check runs until it asks for
 * the regional database. Once DataBaseUtils::isRegionDBFind is set, either the start countdown or
 * a repeating check calls openNextScene, which loads the game for a returning player or shows the
 * onboarding pages. Sign-in reports back through the hooks, and loadGameScene picks the Dussehra
 * or the Diwali scene. Callbacks that touch the screen hold a handle, since they may run after it
 * is gone.
 */
#include "shell/HomePage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "backend/DataBaseUtils.h"
#include "backend/GoogleUser.h"
#include "backend/RemoteConfigRepo.h"
#include "dussehra/DateUtil.h"
#include "dussehra/PopupManager_Dussehra.h"
#include "economy/RewardedAdScreen.h"
#include "economy/UserRepo.h"
#include "platform/cloud/Analytics.h"
#include "platform/cloud/Auth.h"
#include "platform/cloud/CloudDependencies.h"
#include "platform/cloud/RemoteConfig.h"
#include "platform/engine/App.h"
#include "platform/engine/Device.h"
#include "platform/engine/Input.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Statics.h"
#include "platform/engine/Time.h"
#include "platform/media/Browser.h"
#include "platform/media/Dialog.h"
#include "platform/media/Permissions.h"
#include "platform/ui/Text.h"
#include "shell/AppManager.h"

namespace glimora {
namespace {

engine::StaticsReset resetHomePage{"HomePage", [] { HomePage::ResetStatics(); }};

constexpr const char* SIGN_IN_DIALOG_TITLE = "Sign-in";
constexpr const char* REGION_DIALOG_TITLE = "No connection";
constexpr const char* REGION_DIALOG_MESSAGE =
    "The festival servers could not be reached. Check your connection and try again.";
constexpr const char* REGION_DIALOG_BUTTON = "Try again";

void log(const std::string& text) {
  engine::Log::line(text);
}

// The whole text as a number; anything else reads as 0.
double parseCoordinate(const std::string& text) {
  // The end pointer must reach the end of the text, so "12.5" gives 12.5 but "12.5N" gives 0. The
  // finite check is needed because strtod also accepts "inf" and "nan".
  if (text.empty()) return 0.0;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return 0.0;
  return value;
}

// to_chars writes the shortest text that reads back as the same double, so 0.1 stays "0.1" where
// to_string gives "0.100000". The longest such text has 24 characters, which fits the buffer.
std::string decimal(double value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

// The switch on a living AppManager wins; the backend's own value decides only while there is
// none. googleLoginEnabled follows the same order.
bool locationEnabled() {
  if (AppManager* m = AppManager::Instance.get()) return m->enableLocationService;
  return DataBaseUtils::locationServiceEnabled();
}

bool googleLoginEnabled() {
  if (AppManager* m = AppManager::Instance.get()) return m->enable_Google_Login_For_iOS;
  return GoogleUser::googleLoginEnabled();
}

}  // namespace

void HomePage::ResetStatics() {
  Instance = {};
}

void HomePage::onFirstRun() {
  if (!Instance) Instance = handleAs<HomePage>();
  engine::Screen::setOrientation(engine::ScreenOrientation::Portrait);
  // Both sides are cast before dividing, because 1080 / 1920 in whole numbers would be 0 instead
  // of 0.5625.
  OnBoardingScreenBg::fitAll(onBoardingScreenBgs, static_cast<float>(engine::Screen::width()) /
                                                      static_cast<float>(engine::Screen::height()));
  countdownOnce = Countdown(false, START_DELAY);
  auto self = handleAs<HomePage>();
  // This check and the countdown in onUpdate are two routes to openNextScene, and both wait for
  // the region. The name is also the key that onDelayLoadNextScene cancels, so the two strings
  // must match.
  invokeRepeating("onDelayLoadNextScene", SCENE_CHECK_DELAY, SCENE_CHECK_RATE, [self] {
    if (HomePage* h = self.get()) h->onDelayLoadNextScene();
  });
  cloud::CloudDependencies::checkAndFixDependencies([self](cloud::DependencyStatus status) {
    HomePage* h = self.get();
    if (!h) return;
    if (status == cloud::DependencyStatus::Available) {
      h->initializeCloudServices();
    } else {
      h->cloudFailed_ = true;
      log(std::string("Could not resolve all cloud dependencies: ") + cloud::toString(status));
    }
  });
  if (locationEnabled()) locationProvider = locationProviderSource;
  if (!googleLoginEnabled()) {
    if (engine::SceneObject* button = btn_login_with_google.get()) {
      // The button's parts are found by position: child 0 carries the label and child 1 the icon.
      // If the scene reorders them, the component lookups find nothing and the button silently
      // keeps its Google look.
      const auto& children = button->transform().children();
      if (!children.empty()) {
        if (auto* label = children[0]->object().getComponent<ui::Text>())
          label->setText(CONTINUE_LABEL);
      }
      if (children.size() > 1) {
        if (auto* icon = children[1]->object().getComponent<ui::Image>())
          icon->setSprite(spr_Continue);
      }
    }
  }

  // What the sign-in and the login bonus ask of the home screen.
  UserRepo::screens.loadGameScene = [self] {
    if (HomePage* h = self.get()) h->loadGameScene();
  };
  UserRepo::screens.showLoginBonus = [self] {
    HomePage* h = self.get();
    if (!h) return;
    h->setLoadingPanel(false);
    // Without a popup hub nothing could lead the player on from the bonus, so the game is loaded
    // directly.
    if (PopupManager_Dussehra* hub = PopupManager_Dussehra::Instance.get()) {
      hub->CreateBonusPopup();
    } else {
      log("login bonus: no popup hub on the home screen; loading the game");
      h->loadGameScene();
    }
  };
  UserRepo::screens.signInFailed = [self](const std::string& message) {
    // Only the panel depends on the home screen; the dialog below is shown even if the handle is
    // empty.
    if (HomePage* h = self.get()) h->setLoadingPanel(false);
    media::Dialog::show(SIGN_IN_DIALOG_TITLE, message);
  };
  GoogleUser::showLoadingPanel = [self] {
    HomePage* h = self.get();
    if (!h) return;
    h->setLoadingPanel(true);
    h->showSignInStatus("");
  };
  GoogleUser::signInStopped = [self](bool cancelled, const std::string& detail) {
    HomePage* h = self.get();
    if (!h) return;
    if (cancelled) return h->showSignInStatus(SIGN_IN_CANCELLED);
    // The reason is for the player who can act on it (an account file to fix); the
    // sentence around it says what to do.
    h->showSignInStatus(detail.empty() ? std::string(SIGN_IN_FAILED)
                                       : std::string(SIGN_IN_FAILED) + "\n(" + detail + ")");
  };
  GoogleUser::hideLoadingPanel = [self] {
    if (HomePage* h = self.get()) h->setLoadingPanel(false);
  };
  PopupManager_Dussehra::playHomeCoinSound = [self] {
    if (HomePage* h = self.get()) h->playCoinSound();
  };
  // Without its regional database the home screen cannot move on: say so, and ask again when
  // the player is ready.
  DataBaseUtils::onLookupFailed = [self](const std::string&) {
    // The handle is looked up again when the button is pressed, because the home screen may have
    // gone while the dialog was up.
    media::Dialog::show(REGION_DIALOG_TITLE, REGION_DIALOG_MESSAGE, REGION_DIALOG_BUTTON, [self] {
      if (HomePage* h = self.get()) h->retryRegionDatabase();
    });
  };
}

void HomePage::onDestroyed() {
  // The hooks are static and would outlive this object. The handles inside would turn most of them
  // into no-ops, but signInFailed and onLookupFailed would still raise their dialogs over another
  // scene.
  UserRepo::screens.loadGameScene = {};
  UserRepo::screens.showLoginBonus = {};
  UserRepo::screens.signInFailed = {};
  GoogleUser::showLoadingPanel = {};
  GoogleUser::hideLoadingPanel = {};
  GoogleUser::signInStopped = {};
  PopupManager_Dussehra::playHomeCoinSound = {};
  DataBaseUtils::onLookupFailed = {};
}

void HomePage::initializeCloudServices() {
  cloudStarted_ = true;
  cloud::Analytics::setAnalyticsCollectionEnabled(true);
  UserRepo::getUser();
  auto self = handleAs<HomePage>();
  // The first check has no delay, so a stored position or a remembered region can start the lookup
  // without waiting a full interval.
  invokeRepeating("getLocationWait", 0.0, LOCATION_CHECK_RATE, [self] {
    if (HomePage* h = self.get()) h->getLocationWait();
  });
  cloud::Analytics::setUserId(engine::Device::identifier());
  cloud::Analytics::setSessionTimeoutDuration(ANALYTICS_SESSION_TIMEOUT);
  GoogleUser::Instance().auth = &cloud::Auth::defaultInstance();
  RemoteConfigRepo::runStartUpSequence();
}

void HomePage::requestRegionDatabase(double lat, double lng) {
  regionRequested_ = true;
  timeSpanRequestDB = engine::DeviceClock::now();
  DataBaseUtils::mappingRequestTime = engine::Time::time();
  DataBaseUtils::getDatabaseByGeoHash(lat, lng);
  // Ends the repeating check; otherwise getLocationWait would send another lookup at every
  // interval. After a retry there is normally nothing left to cancel.
  cancelInvoke("getLocationWait");
}

void HomePage::retryRegionDatabase() {
  if (DataBaseUtils::isRegionDBFind) return;
  // The retry relies on the stored pair, latitude first and longitude second. getLocationWait
  // saves a fresh reading before its lookup, so that reading is used here too; text that does not
  // parse becomes 0.
  const std::vector<std::string> stored = UserRepo::getUserLatLong();
  requestRegionDatabase(parseCoordinate(stored[0]), parseCoordinate(stored[1]));
}

void HomePage::getLocationWait() {
  if (!locationEnabled()) return requestRegionDatabase(0.0, 0.0);
  // Time is counted in checks, not read from a clock. The first check already adds one interval,
  // so after n checks the total is n times LOCATION_CHECK_RATE.
  timeOutForLocationProvider += static_cast<float>(LOCATION_CHECK_RATE);
  const std::vector<std::string> stored = UserRepo::getUserLatLong();
  const double lat = parseCoordinate(stored[0]);
  const double lng = parseCoordinate(stored[1]);
  const std::string region =
      engine::Prefs::getString(DataBaseUtils::PREF_USER_GEO_DB, DataBaseUtils::NOT_FOUND);
  // Any one of three things ends the wait: a stored position, the time-out, or a region remembered
  // from before. Both coordinates must be above 0, so 12.9 and 77.6 pass while 12.9 and 0 count as
  // no position. In the other two cases the lookup may go out with 0 for either coordinate.
  if ((lat > 0 && lng > 0) || timeOutForLocationProvider > LOCATION_TIMEOUT ||
      region != DataBaseUtils::NOT_FOUND) {
    return requestRegionDatabase(lat, lng);
  }
  // An unset locationSourceAvailable counts as "there may be a source", so the checks go on until
  // the time-out.
  if (locationSourceAvailable && !locationSourceAvailable()) {
    // Nothing on this device can ever report a position: waiting out the time-out would only
    // keep the player on the splash.
    log("this device has no location source: the region is looked up with the stored position");
    return requestRegionDatabase(lat, lng);
  }
  if (locationProvider) {
    if (auto reading = locationProvider();
        reading && reading->latitude > 0 && reading->longitude > 0) {
      UserRepo::setUserLatLong(decimal(reading->latitude), decimal(reading->longitude));
      return requestRegionDatabase(reading->latitude, reading->longitude);
    }
  }
  // No position yet: the next check tries again.
}

void HomePage::onUpdate() {
  // The back key is offered first to the rewarded ad, then to an open account picker, and only
  // then quits. TakeBackKey runs only on a frame where the key went down.
  if (engine::Input::getKeyDown(engine::Key::Back) && !RewardedAdScreen::TakeBackKey()) {
    if (AccountPicker* picker = accountPicker.get(); picker && picker->isOpen()) {
      picker->back();
    } else {
      engine::App::quit();
      return;
    }
  }
  if (checkForPermission) {
    // Cleared before the request, so one press of an accept button leads to one request instead of
    // one per frame.
    checkForPermission = false;
    auto self = handleAs<HomePage>();
    media::Permissions::request(media::Permissions::CAMERA, [self](bool granted) {
      HomePage* h = self.get();
      if (!h || !granted) return;
      if (auto* pager = h->horizontalScrollSnap.get()) pager->goToScreen(2);
    });
  }
  // Progress stands on the left so that the countdown is advanced even while the region is
  // unknown; with the operands swapped it would not start to run until the region was found.
  if (countdownOnce.Progress() && DataBaseUtils::isRegionDBFind) openNextScene();
  refreshSplash();
  refreshPager();
}

void HomePage::refreshSplash() {
  const char* status = STATUS_STARTING;
  float target = 0.05f;
  // The stages are tested from the latest back to the earliest, because cloudStarted_ and
  // regionRequested_ stay set once reached. A cloud failure comes before all of them and leaves
  // the target at 0.05.
  if (cloudFailed_) {
    status = STATUS_CLOUD_UNAVAILABLE;
  } else if (DataBaseUtils::isRegionDBFind) {
    status = STATUS_READY;
    target = 1.0f;
  } else if (regionRequested_) {
    status = STATUS_CONNECTING;
    target = 0.75f;
  } else if (cloudStarted_) {
    // With half the time-out gone the target is 0.15 + 0.55 * 0.5 = 0.425. The cap holds it at
    // 0.70, below the 0.75 of the connecting stage, so the bar does not fall back when the lookup
    // starts.
    status = STATUS_FINDING_REGION;
    // The wait for a fix fills most of the bar as it runs towards its time-out.
    target = 0.15f + 0.55f * std::min(1.0f, timeOutForLocationProvider / LOCATION_TIMEOUT);
  }
  if (ui::Text* line = splashStatus.get()) line->setText(status);
  // The bar glides to where start-up stands, so a jump reads as progress, not a flicker.
  const float step = static_cast<float>(engine::Time::deltaTime()) * 2.5f;
  // The bar rises by at most 2.5 per second, so from 0.15 to 0.75 takes about 0.24 seconds, and
  // min stops it from overshooting. A lower target is taken at once.
  shownProgress_ = target > shownProgress_ ? std::min(target, shownProgress_ + step) : target;
  if (ui::Image* bar = splashProgress.get()) bar->setFillAmount(shownProgress_);
}

void HomePage::refreshPager() {
  ui::PagedScroller* pager = diwali_horizontalScrollSnap.get();
  if (!pager || !pager->object().activeInHierarchy()) return;
  // A negative page from the pager is treated as page 0, so the first dot is lit.
  const int page = std::max(0, pager->currentPage());
  for (std::size_t i = 0; i < pageDots.size(); ++i) {
    if (engine::SceneObject* dot = pageDots[i].get()) dot->setActive(static_cast<int>(i) == page);
  }
  for (const PageControl& c : pageControls) {
    engine::SceneObject* control = c.control.get();
    if (!control) continue;
    // A control listed for pages 0 and 2 is on there and off on page 1; one with an empty list is
    // off on every page.
    control->setActive(std::find(c.pages.begin(), c.pages.end(), page) != c.pages.end());
  }
}

void HomePage::showSignInStatus(const std::string& text) {
  if (ui::Text* line = signInStatus.get()) line->setText(text);
}

void HomePage::onDelayLoadNextScene() {
  if (!DataBaseUtils::isRegionDBFind) return;
  cancelInvoke("onDelayLoadNextScene");
  openNextScene();
}

bool HomePage::cameraGranted() {
  return media::Permissions::isGranted(media::Permissions::CAMERA);
}

void HomePage::openNextScene() {
  // Going straight to the game takes three things: onboarding done, camera granted and sign-in
  // complete. A player with the first two but no finished sign-in is logged in analytics and still
  // gets the onboarding pages.
  if (engine::Prefs::getInt(PREF_ONBOARDING_DONE, 0) == 1 && cameraGranted()) {
    cloud::Analytics::logEvent("Permission_Given_ByUser_Location_Camera");
    if (engine::Prefs::getInt(UserRepo::PREFS_SIGN_IN_COMPLETE, 0) == 1) return loadGameScene();
  }
  if (auto* pager = diwali_horizontalScrollSnap.get()) pager->object().setActive(true);
  // Called here as well as from onUpdate, because refreshPager skips an inactive pager and the
  // dots should match as soon as it appears.
  refreshPager();
}

void HomePage::loadGameScene() {
  RemoteConfigRepo::setFeatureFlags();
  // Onboarding counts as done only once the game is being loaded, so a player who leaves earlier
  // sees the pages again at the next start.
  engine::Prefs::setInt(PREF_ONBOARDING_DONE, 1);
  const double now = static_cast<double>(DateUtil::getTimeNow().toMillis());
  const double burning = static_cast<double>(DateUtil::getDateTime_RavanDahan().toMillis());
  AppManager* app = AppManager::Instance.get();
  // Both times are in milliseconds and the grace is in minutes; a grace of 30 would add 1,800,000.
  // Until that moment has passed, the Dussehra scene opens without the remote flag being consulted
  // and without AppManager being changed.
  if (now > burning + DUSSEHRA_GRACE_MINUTES * 60'000.0) {
    const bool primary =
        cloud::RemoteConfig::defaultInstance().getBool(RemoteConfigRepo::IS_DUSSEHRA_PRIMARYSCREEN);
    if (app) app->is_Dussehra_PrimaryScreen = primary;
    if (!primary) {
      auto self = handleAs<HomePage>();
      invoke("load_Diwali_Scene", 1.0, [self] {
        if (HomePage* h = self.get()) h->load_Diwali_Scene();
      });
      return;
    }
    // After the grace, the Dussehra scene opens only as the primary screen. Marking it as chosen
    // by hand keeps it from moving on to the Diwali scene.
    if (app) app->isManualSelect_DussehraView = true;
  }
  // A scene that cannot be loaded is logged, and the player stays on the home screen.
  try {
    scene().loadScene(DUSSEHRA_SCENE);
  } catch (const std::invalid_argument& e) {
    log(std::string("the Dussehra scene cannot open: ") + e.what());
  }
}

void HomePage::load_Diwali_Scene() {
  try {
    scene().loadScene(DIWALI_SCENE);
  } catch (const std::invalid_argument& e) {
    log(std::string("the Diwali scene cannot open: ") + e.what());
  }
}

void HomePage::playCoinSound() {
  if (fx::AudioSource* s = coinSound.get()) s->play();
}

void HomePage::Diwali_GoToScreen(int index) {
  cloud::Analytics::logEvent("press_onboarding_screenNo_" + std::to_string(index));
  if (auto* pager = diwali_horizontalScrollSnap.get()) pager->goToScreen(index);
}

// Pages count from 0, so with four pages the jump goes to page 3.
void HomePage::onSkip_Onboarding() {
  cloud::Analytics::logEvent("press_onboarding_skip");
  // Straight to the last page, where the player signs in.
  if (auto* pager = diwali_horizontalScrollSnap.get()) pager->goToScreen(pager->pageCount() - 1);
}

void HomePage::Diwali_onAcceptClicked() {
  if (cameraGranted()) {
    OnLoginClicked();
  } else {
    showPermissionDialog();
  }
  // Login is tried again after one second in both cases, whatever the answer about the camera. The
  // isInvoking test keeps repeated presses from queuing several tries.
  if (!isInvoking("auto_Call_Login_After_CheckPermission")) {
    auto self = handleAs<HomePage>();
    invoke("auto_Call_Login_After_CheckPermission", 1.0, [self] {
      if (HomePage* h = self.get()) h->auto_Call_Login_After_CheckPermission();
    });
  }
}

void HomePage::auto_Call_Login_After_CheckPermission() {
  cancelInvoke("auto_Call_Login_After_CheckPermission");
  OnLoginClicked();
}

void HomePage::onAcceptClicked() {
  if (cameraGranted()) {
    // The same page that onUpdate goes to after a grant, so both ways through the permission end
    // in one place.
    if (auto* pager = horizontalScrollSnap.get()) pager->goToScreen(2);
  } else {
    showPermissionDialog();
  }
}

void HomePage::OnNextClicked() {
  if (auto* pager = horizontalScrollSnap.get()) pager->goToScreen(1);
}

void HomePage::showPermissionDialog() {
  // After a final refusal a request can no longer bring up the system prompt, so the player is
  // sent to the app's settings. Otherwise this only raises a flag, and onUpdate makes the request.
  if (media::Permissions::isDeniedForGood(media::Permissions::CAMERA)) {
    media::Permissions::openAppSettings();
  } else {
    checkForPermission = true;
  }
}

bool HomePage::loginBonusShowing() const {
  PopupManager_Dussehra* hub = PopupManager_Dussehra::Instance.get();
  return hub && hub->bonusPopup.get() != nullptr;
}

void HomePage::OnLoginClicked() {
  if (engine::Prefs::getInt(UserRepo::PREFS_SIGN_IN_COMPLETE, 0) == 1) {
    // The login-bonus popup on screen is the way into the game; a second press (or the
    // retry after accepting) must not skip it.
    if (loginBonusShowing()) return;
    cloud::Analytics::logEvent("auto_login");
    return loadGameScene();
  }
  // Reached only while no sign-in is recorded as complete. Progress, cancellation and failure come
  // back through the hooks set in onFirstRun.
  GoogleUser::Instance().signIn();
}

void HomePage::setLoadingPanel(bool shown) {
  if (engine::SceneObject* panel = Panel_Loading.get()) panel->setActive(shown);
}

void HomePage::openUrlSetting(const char* key) {
  std::string url;
  // A setting that cannot be read leaves the address empty, so it ends like an empty setting:
  // logged, with no browser opened.
  try {
    url = engine::Settings::getString(key, "");
  } catch (const std::exception& e) {
    log(std::string("settings: ") + e.what());
  }
  if (url.empty()) {
    log(std::string("no web page to open: the setting \"") + key + "\" is empty");
    return;
  }
  media::Browser::openUrl(url);
}

void HomePage::onPrivacyPolicyClicked() {
  openUrlSetting(SETTING_PRIVACY_POLICY_URL);
}

void HomePage::onTncClicked() {
  openUrlSetting(SETTING_TERMS_URL);
}

}  // namespace glimora
