/*
 * Drives a login press through asynchronous callbacks that meet in signedIn, where the databases
 * are bound and the record goes to the ledger. With Google on, the account provider's result
 * supplies the id token and profile for the authentication service; with it off, the local record
 * goes straight to an anonymous sign-in. Failures and cancellations before signedIn leave through
 * ended. Every callback carries the generation it started under and does nothing once reset has
 * run.
 */
#include "backend/GoogleUser.h"

#include "backend/DataBaseUtils.h"
#include "dussehra/DussehraRepo.h"
#include "economy/UserRepo.h"
#include "platform/cloud/Analytics.h"
#include "platform/cloud/Database.h"
#include "platform/engine/Log.h"
#include "platform/engine/Prefs.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Statics.h"

namespace glimora {

std::string GoogleUser::androidwebClientId;
std::string GoogleUser::iosWebClientId;
std::function<void()> GoogleUser::showLoadingPanel;
std::function<void()> GoogleUser::hideLoadingPanel;
std::function<void(bool, const std::string&)> GoogleUser::signInStopped;

namespace {

// Sign-ins started before a clean slate are dropped when they complete.
std::uint64_t generation = 0;

engine::StaticsReset resetGoogleUser{"GoogleUser", [] { GoogleUser::reset(); }};

void log(const std::string& text) {
  engine::Log::line(text);
}

void loginEvent(const char* parameter, const char* value) {
  cloud::Analytics::logEvent(cloud::Analytics::EVENT_LOGIN, parameter, value);
}

std::string settingText(const char* key) {
  try {
    return engine::Settings::getString(key, "");
  } catch (const std::exception& e) {
    log(std::string("settings: ") + e.what());
    return {};
  }
}

}  // namespace

GoogleUser& GoogleUser::self() {
  static GoogleUser instance;
  return instance;
}

GoogleUser& GoogleUser::Instance() {
  GoogleUser& instance = self();
  if (!instance.configured_) instance.configure();
  return instance;
}

// Marks the instance configured even when Google sign-in is off and no request gets built, which
// is why signIn tests configuration_ and not configured_ before using the request.
void GoogleUser::configure() {
  configured_ = true;
  androidwebClientId = settingText(SETTING_ANDROID_WEB_CLIENT_ID);
  iosWebClientId = settingText(SETTING_IOS_WEB_CLIENT_ID);
  if (!googleLoginEnabled()) return;
  cloud::AccountRequest request;
  // This build is the Android app; the iOS id is the one an iOS build would ask with.
  request.webClientId = androidwebClientId;
  // Both are used later: the e-mail is copied into the local record, and the id token is what
  // SignInWithGoogleOnFirebase exchanges.
  request.requestEmail = true;
  request.requestIdToken = true;
  configuration_ = request;
}

bool GoogleUser::googleLoginEnabled() {
  try {
    return engine::Settings::getBool(SETTING_GOOGLE_LOGIN, true);
  } catch (const std::exception& e) {
    log(std::string("settings: ") + e.what() + "; Google sign-in stays on");
    return true;
  }
}

// The flag covers the steps in this class until ended or signedIn clears it; from then on the
// ledger's own save keeps a second press out.
bool GoogleUser::signInInProgress() const {
  return inProgress_ || UserRepo::saveInFlight();
}

void GoogleUser::ended(bool cancelled, const std::string& detail) {
  // Cleared before the hooks run, so a hook that starts a new sign-in is not turned away by this
  // flag.
  inProgress_ = false;
  if (hideLoadingPanel) hideLoadingPanel();
  if (signInStopped) signInStopped(cancelled, detail);
}

void GoogleUser::signIn() {
  if (signInInProgress()) {
    // Two sign-ins at once would each create a record with its own login bonus.
    log("sign-in is already in progress");
    return;
  }
  inProgress_ = true;
  if (showLoadingPanel) showLoadingPanel();
  if (googleLoginEnabled()) {
    cloud::Analytics::logEvent("clicked_google_login");
    // Switched on after the first use: configure now.
    if (!configuration_) {
      configured_ = false;
      configure();
    }
    // A sign-in started at generation 0 finds 1 after a reset, so its late result cannot touch the
    // cleared instance or call newly installed hooks.
    const std::uint64_t gen = generation;
    cloud::AccountProvider::current().signIn(*configuration_, [gen](cloud::AccountResult result) {
      if (gen == generation) Instance().OnAuthenticationFinished(result);
    });
    return;
  }
  cloud::Analytics::logEvent("clicked_login_anonymously");
  SignInWithAnonymously(UserRepo::getUser());
}

void GoogleUser::OnAuthenticationFinished(const cloud::AccountResult& result) {
  switch (result.outcome) {
    case cloud::AccountOutcome::Faulted:
      loginEvent("google_login", "faulted");
      log("Google sign-in failed: " + result.error);
      return ended(false, result.error);
    case cloud::AccountOutcome::Cancelled:
      loginEvent("google_login", "cancelled_by_user");
      return ended(true, {});
    case cloud::AccountOutcome::Success:
      break;
  }
  loginEvent("google_login", "success");
  // Records the account step alone: it stays true if the credential step then fails, until reset
  // clears it.
  isAuthenticationSuccessGoogle = true;
  User user = UserRepo::getUser();
  user.name = result.account.displayName;
  user.email = result.account.email;
  user.userImageUrl = result.account.photoUrl;
  SignInWithGoogleOnFirebase(result.account.idToken, user);
}

void GoogleUser::SignInWithGoogleOnFirebase(const std::string& idToken, User _user) {
  const std::uint64_t gen = generation;
  authService().signInWithIdToken(idToken, [gen, user = std::move(_user)](
                                               const cloud::AuthResult& result) {
    if (gen != generation) return;
    // Success needs both a completed result and a user. Everything else, a cancellation included,
    // is reported as a failure; an error code of None only skips the log line.
    if (result.isCompleted() && result.user) {
      loginEvent("firebase_authentication", "successs");
      Instance().signedIn(user, result.user->userId);
      return;
    }
    loginEvent("firebase_authentication", "faulted");
    if (result.error.code != cloud::AuthErrorCode::None) {
      log("\nAuthentication Error code = " + std::to_string(static_cast<int>(result.error.code)) +
          " Message = " + result.error.message);
    }
    Instance().ended(false, result.error.message);
  });
}

void GoogleUser::SignInWithAnonymously(User _user) {
  const std::uint64_t gen = generation;
  authService().signInAnonymously([gen, user = std::move(_user)](const cloud::AuthResult& result) {
    if (gen != generation) return;
    // Tested first, because the failure branch below takes every result that is not completed and
    // would report a cancellation as an error.
    if (result.isCanceled()) {
      log("SignInAnonymouslyAsync was canceled.");
      return Instance().ended(true, {});
    }
    if (!result.isCompleted() || !result.user) {
      log("SignInAnonymouslyAsync encountered an error: " + result.error.message);
      return Instance().ended(false, result.error.message);
    }
    loginEvent("firebase_authentication_anonymously", "successs");
    Instance().signedIn(user, result.user->userId);
  });
}

void GoogleUser::signedIn(User user, const std::string& userId) {
  std::string address = engine::Prefs::getString(DataBaseUtils::PREF_USER_GEO_DB, "");
  // An absent preference reads as empty, and a stored NOT_FOUND is no address either; both fall
  // back to the default database.
  if (address.empty() || address == DataBaseUtils::NOT_FOUND) {
    address = cloud::Database::defaultAddress();
  }
  // Both stores are bound before SaveUserDB, so the save runs against the database chosen here.
  UserRepo::Assign_DB_UserRepo(address);
  DussehraRepo::Assign_DussehraRepo(address);
  user.id = userId;
  user.deviceId = userId;
  // From here the ledger's record set-up is what is in progress; it reports its own outcome.
  inProgress_ = false;
  UserRepo::SaveUserDB(user);
}

// Bypasses signedIn: the record keeps the id it already has, no database is bound and inProgress_
// is untouched, so only the ledger's save makes signInInProgress true.
void GoogleUser::failed_Google_Authentication_Assign_DefaultValue() {
  User user = UserRepo::getUser();
  user.name = "unknown";
  user.email = PLACEHOLDER_EMAIL;
  user.userImageUrl = "";
  // Sign-in counts as complete once the ledger has the record in the database.
  UserRepo::SaveUserDB(user);
}

void GoogleUser::reset() {
  ++generation;
  showLoadingPanel = {};
  hideLoadingPanel = {};
  signInStopped = {};
  androidwebClientId.clear();
  iosWebClientId.clear();
  GoogleUser& instance = self();
  instance.auth = nullptr;
  instance.isAuthenticationSuccessGoogle = false;
  // A sign-in dropped by the new generation never reaches ended, so without this line later login
  // presses would be refused.
  instance.inProgress_ = false;
  instance.configuration_.reset();
  instance.configured_ = false;
}

}  // namespace glimora
