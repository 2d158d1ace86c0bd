// The home screen: splash, cloud start-up, the wait for a position and the regional database,
// onboarding with the camera-permission request, sign-in, and the choice of the game scene.
//
// When it first runs it locks the screen to portrait, fits the onboarding backgrounds to the
// screen's shape, starts a one-shot 2 s countdown (the earliest moment the next screen may
// open) and a scene check every second from 5 s on, and asks the cloud client to check its
// dependencies. Once they are available it starts analytics, the local user, the location
// wait (every 0.5 s), authentication and the remote configuration. The location wait asks
// for the regional database as soon as a position is known, at once with the location
// service off (for (0, 0)), or when the wait has run past 8 s. Once the region is known the
// next screen opens: the game for a returning player who finished onboarding, allowed the
// camera and signed in; the onboarding pager otherwise.
//
// A game scene is chosen by the clock: the Dussehra scene (1) until 2.13333 minutes after the
// scheduled effigy burning, the Diwali scene (2, one second later) afterwards, unless the
// remote flag "is_Dussehra_PrimaryScreen" keeps the Dussehra scene first.
//
// A failed lookup of the regional database is reported in a dialog whose button asks again.
//
// The splash says what start-up is waiting for and shows how far it has come. On a device
// whose location provider has no source at all (a computer) the wait for a fix ends at the
// first check, asking with the stored position, since no fix can ever come.
//
// The onboarding pager changes pages by swipe and by its Next button; its dots show the page,
// and each control is shown only on the pages it belongs to. Skip goes to the last page, where
// the player signs in. A sign-in that was cancelled or failed says so on the pager, which
// stays where it is so the player can try again. While the account picker is open, the back
// key belongs to it.
//
// The back key quits the app. The privacy-policy and terms pages are the settings
// "privacy_policy_url" and "terms_url".
//
// Scene references are set by the scene; missing ones are skipped. `Instance` is the first
// home screen that ran. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/DeviceClock.h"
#include "platform/engine/Handle.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Sprite.h"
#include "platform/fx/AudioSource.h"
#include "platform/ui/Image.h"
#include "platform/ui/PagedScroller.h"
#include "platform/ui/Text.h"
#include "shell/AccountPicker.h"
#include "shell/OnBoardingScreenBg.h"
#include "util/Countdown.h"

namespace glimora {

class HomePage : public engine::Component {
 public:
  static constexpr const char* PREF_ONBOARDING_DONE = "onboarding_done";
  static constexpr const char* CAMERA_PERMISSION = "android.permission.CAMERA";
  static constexpr const char* SETTING_PRIVACY_POLICY_URL = "privacy_policy_url";
  static constexpr const char* SETTING_TERMS_URL = "terms_url";
  static constexpr const char* CONTINUE_LABEL = "Continue";
  static constexpr int DUSSEHRA_SCENE = 1;
  static constexpr int DIWALI_SCENE = 2;
  static constexpr float START_DELAY = 2.0f;        // the one-shot countdown
  static constexpr double SCENE_CHECK_DELAY = 5.0;  // first repeating scene check
  static constexpr double SCENE_CHECK_RATE = 1.0;
  static constexpr double LOCATION_CHECK_RATE = 0.5;
  static constexpr float LOCATION_TIMEOUT = 8.0f;
  // How long after the burning time the Dussehra scene still opens first, in minutes.
  static constexpr double DUSSEHRA_GRACE_MINUTES = 2.13333;
  static constexpr double ANALYTICS_SESSION_TIMEOUT = 30.0 * 60.0;

  struct LocationReading {
    double latitude = 0.0;
    double longitude = 0.0;
  };
  // The current reading of a location provider; nullopt while it has no fix.
  using LocationProvider = std::function<std::optional<LocationReading>()>;

  static inline engine::Handle<HomePage> Instance;

  // --- Start-up state ----------------------------------------------------------------------
  Countdown countdownOnce{false, START_DELAY};
  bool checkForPermission = false;
  float timeOutForLocationProvider = 0.0f;
  // Local time at which the regional database was requested.
  engine::LocalDateTime timeSpanRequestDB;
  // The location provider the scene offers, and the one taken at first run (only when
  // location is enabled).
  LocationProvider locationProviderSource;
  LocationProvider locationProvider;
  // Whether the device has any source of a position; unset means it has.
  std::function<bool()> locationSourceAvailable;

  // --- Scene references --------------------------------------------------------------------
  engine::Handle<ui::PagedScroller> horizontalScrollSnap;
  engine::Handle<ui::PagedScroller> diwali_horizontalScrollSnap;
  engine::Handle<engine::SceneObject> Panel_Loading;
  // Child 0: its label (a Text); child 1: its icon (an Image).
  engine::Handle<engine::SceneObject> btn_login_with_google;
  std::shared_ptr<engine::Sprite> spr_Continue;
  std::vector<OnBoardingScreenBg> onBoardingScreenBgs;
  engine::Handle<fx::AudioSource> coinSound;
  // The splash's progress: a line saying what start-up waits for and a filled bar.
  engine::Handle<ui::Text> splashStatus;
  engine::Handle<ui::Image> splashProgress;
  // The onboarding pager's dots: each dot's "on" mark, shown on its page only.
  std::vector<engine::Handle<engine::SceneObject>> pageDots;
  // Controls shown only on some pages of the pager.
  struct PageControl {
    engine::Handle<engine::SceneObject> control;
    std::vector<int> pages;
  };
  std::vector<PageControl> pageControls;
  // Where a cancelled or failed sign-in is reported.
  engine::Handle<ui::Text> signInStatus;
  engine::Handle<AccountPicker> accountPicker;

  // --- Screen controls ---------------------------------------------------------------------
  void OnLoginClicked();
  void Diwali_GoToScreen(int index);
  void onSkip_Onboarding();
  void Diwali_onAcceptClicked();
  void onAcceptClicked();
  void OnNextClicked();
  void onPrivacyPolicyClicked();
  void onTncClicked();

  // --- Used by other parts -----------------------------------------------------------------
  void loadGameScene();
  void load_Diwali_Scene();
  void playCoinSound();
  void showPermissionDialog();
  void openNextScene();
  // Shows the dots and controls of the pager's current page.
  void refreshPager();
  // The splash's line and bar as start-up stands now.
  void refreshSplash();

  static constexpr const char* STATUS_STARTING = "Starting…";
  static constexpr const char* STATUS_FINDING_REGION = "Finding your region…";
  static constexpr const char* STATUS_CONNECTING = "Connecting to the festival servers…";
  static constexpr const char* STATUS_READY = "Ready";
  static constexpr const char* STATUS_CLOUD_UNAVAILABLE =
      "Glimora cannot reach its online services on this device.";
  static constexpr const char* SIGN_IN_CANCELLED =
      "Sign-in was cancelled. You can sign in whenever you are ready.";
  static constexpr const char* SIGN_IN_FAILED = "Sign-in didn’t work. Please try again.";

  // The start-up steps, public for the scene's timers and tests.
  void onDelayLoadNextScene();
  void getLocationWait();
  void auto_Call_Login_After_CheckPermission();
  // Asks for the regional database again with the stored position (after a failed lookup,
  // from the dialog that reports it).
  void retryRegionDatabase();

  static void ResetStatics();

 protected:
  void onFirstRun() override;
  void onUpdate() override;
  void onDestroyed() override;

 private:
  void initializeCloudServices();
  void requestRegionDatabase(double lat, double lng);
  bool cameraGranted();
  void setLoadingPanel(bool shown);
  bool loginBonusShowing() const;
  void openUrlSetting(const char* key);
  void showSignInStatus(const std::string& text);
  bool scenePending_ = false;
  bool cloudStarted_ = false;
  bool cloudFailed_ = false;
  bool regionRequested_ = false;
  float shownProgress_ = 0.0f;
};

}  // namespace glimora
