// Sign-in: with a Google account (the account provider's id token exchanged with the
// authentication service) or anonymously. A successful sign-in binds the coin ledger and the
// chat store to the stored regional database (or the default one), gives the local record the
// authentication user id and has the ledger find or create the cloud record.
//
// Analytics: "clicked_google_login" / "clicked_login_anonymously" when the login button is
// pressed, then the service's login event with "google_login" = "faulted",
// "cancelled_by_user" or "success" (the account step), "firebase_authentication" = "successs"
// or "faulted" (the credential step) and "firebase_authentication_anonymously" = "successs".
//
// Settings: "enable_Google_Login_For_iOS" (default true: Google sign-in; false: anonymous),
// "google_android_web_client_id" and "google_ios_web_client_id" (the OAuth web client ids;
// nothing is built in, and a missing one makes the Google sign-in fault with a message).
//
// A process-wide singleton, reset with engine::Statics. Main thread only; every sign-in step
// completes on the main thread in a later frame.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "economy/User.h"
#include "platform/cloud/AccountProvider.h"
#include "platform/cloud/Auth.h"

namespace glimora {

class GoogleUser {
 public:
  static constexpr const char* SETTING_GOOGLE_LOGIN = "enable_Google_Login_For_iOS";
  static constexpr const char* SETTING_ANDROID_WEB_CLIENT_ID = "google_android_web_client_id";
  static constexpr const char* SETTING_IOS_WEB_CLIENT_ID = "google_ios_web_client_id";
  // The e-mail address of a record signed in with placeholder values.
  static constexpr const char* PLACEHOLDER_EMAIL = "unknown@glimora.invalid";

  // OAuth web client ids, read from the settings when the singleton is first used.
  static std::string androidwebClientId;
  static std::string iosWebClientId;

  // The home screen shows its loading panel (the first thing the login button does).
  static std::function<void()> showLoadingPanel;
  // ... and hides it when a sign-in ends without reaching the ledger (faulted, cancelled).
  static std::function<void()> hideLoadingPanel;
  // ... and is told why: `cancelled` when the player backed out, else `detail` says what
  // failed (for the player's screen; the log has it too).
  static std::function<void(bool cancelled, const std::string& detail)> signInStopped;

  // The singleton; the first use configures the Google sign-in request (when Google sign-in
  // is on).
  static GoogleUser& Instance();

  // The authentication service to use; not owned. The home screen sets it when it starts the
  // cloud services; while it is null the process's default service is used.
  cloud::Auth* auth = nullptr;
  // True once a Google sign-in returned an account.
  bool isAuthenticationSuccessGoogle = false;

  // The login button's action. Ignored (logged) while a sign-in is in progress, so one
  // account never gets two records.
  void signIn();
  // From signIn until it fails or the ledger's record set-up ends.
  bool signInInProgress() const;
  // The Google account step's outcome.
  void OnAuthenticationFinished(const cloud::AccountResult& result);
  // Signs in to the authentication service with a Google id token; `_user` is the local
  // record with the account's name, e-mail and picture address.
  void SignInWithGoogleOnFirebase(const std::string& idToken, User _user);
  void SignInWithAnonymously(User _user);
  // Signs the local record in with placeholder values ("unknown", PLACEHOLDER_EMAIL, no
  // picture); sign-in is complete once the ledger has stored the record.
  void failed_Google_Authentication_Assign_DefaultValue();

  cloud::Auth& authService() { return auth ? *auth : cloud::Auth::defaultInstance(); }
  // Whether the login button signs in with Google (the setting; a malformed value is logged
  // and reads as on).
  static bool googleLoginEnabled();
  // The Google sign-in request, once configured.
  const std::optional<cloud::AccountRequest>& configuration() const { return configuration_; }

  // A clean slate: no service, not signed in with Google, client ids read again at next use.
  static void reset();

 private:
  GoogleUser() = default;
  static GoogleUser& self();  // the instance, configured or not
  void configure();
  // The common end of both successful sign-ins.
  void signedIn(User user, const std::string& userId);
  // A sign-in ended before the ledger took over: cancelled, or failed for `detail`.
  void ended(bool cancelled, const std::string& detail);

  std::optional<cloud::AccountRequest> configuration_;
  bool configured_ = false;
  bool inProgress_ = false;
};

}  // namespace glimora
