// The authentication service: anonymous sign-in, sign-in with an account provider's id token
// (AccountProvider.h), the current user and its session token.
//
// The signed-in user persists in <folder>/current_user.json (owner-only), together with a
// session token signed by this service, and is the current user again after a restart. A
// stored session whose token does not verify (edited file, changed secret) is refused with a
// log line that says why, and the file is set aside as "current_user.json.rejected". Accounts
// keep their user id across sign-ins: <folder>/accounts.json maps each provider account to the
// user id it was given first.
//
// Against a database server (the "database_url" setting is a ws:// or wss:// address) the
// server signs the player in: anonymous and id-token sign-ins are sent to it, the stored
// session keeps the server's session token and refresh token, and a token about to run out
// is renewed from the refresh token. No signing secret is used or kept then. A session signed
// in by another issuer (this device, another server) is not taken up; the player signs in
// afresh.
//
// Settings: "auth_token_secret" and "auth_token_lifetime_seconds" (AuthToken.h; on this
// device only);
// "auth_anonymous_enabled" (default true); the id tokens accepted are those whose audience is
// the "google_android_web_client_id" or "google_ios_web_client_id" setting.
//
// Every sign-in completes on the main thread in a later frame than the call
// (engine::MainThread); the current user changes in that frame, just before `done` runs.
// Main thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/cloud/AuthToken.h"

namespace glimora::cloud {

inline constexpr const char* AUTH_TOKEN_ISSUER = "auth.glimora";
inline constexpr const char* PROVIDER_ANONYMOUS = "anonymous";
inline constexpr const char* PROVIDER_GOOGLE = "google.com";

struct AuthUser {
  std::string userId;  // 28 characters from [A-Za-z0-9]
  std::string displayName;
  std::string email;
  std::string photoUrl;
  std::string providerId;  // PROVIDER_ANONYMOUS or PROVIDER_GOOGLE
  bool isAnonymous = false;
  std::int64_t createdAtMillis = 0;  // Unix milliseconds of the account's first sign-in
};

// Non-zero codes of a failed operation.
enum class AuthErrorCode : int {
  None = 0,
  InvalidCredential = 1,    // the id token is malformed, forged, expired or for another client
  OperationNotAllowed = 2,  // the sign-in method is switched off
  Misconfigured = 3,        // a setting the service needs is malformed
  StorageFailure = 4,       // the data folder could not be written
};

struct AuthError {
  AuthErrorCode code = AuthErrorCode::None;
  std::string message;
};

enum class AuthStatus { Completed, Canceled, Faulted };

struct AuthResult {
  AuthStatus status = AuthStatus::Faulted;
  std::optional<AuthUser> user;  // Completed only
  AuthError error;               // Faulted only
  bool isCompleted() const { return status == AuthStatus::Completed; }
  bool isCanceled() const { return status == AuthStatus::Canceled; }
  bool isFaulted() const { return status == AuthStatus::Faulted; }
};

class Auth {
 public:
  using Done = std::function<void(const AuthResult&)>;

  // The process's service on <data folder>/auth. A clean slate (engine::Statics) drops what it
  // holds in memory, so it reads the (possibly new) data folder again on next use.
  static Auth& defaultInstance();

  // A service on `folder`; empty means <data folder>/auth, resolved at first use.
  explicit Auth(std::filesystem::path folder = {});
  ~Auth();
  Auth(const Auth&) = delete;
  Auth& operator=(const Auth&) = delete;

  // The signed-in user, or nullopt.
  std::optional<AuthUser> currentUser();

  // Signs in with a new anonymous account, or keeps the current one when it is anonymous.
  void signInAnonymously(Done done);
  // Signs in with an id token from the account provider (the Google credential).
  void signInWithIdToken(const std::string& idToken, Done done);
  // Ends the session at once; the stored user is removed.
  void signOut();

  // The current session token, renewed when it has expired; empty when signed out.
  std::string idToken();
  // A session token valid at `nowSeconds` (Unix seconds by another party's clock, such as a
  // database server's, which a simulated device clock may be far from) and for at least
  // `minLeftSeconds` after it; empty when signed out.
  std::string idTokenAt(std::int64_t nowSeconds, std::int64_t minLeftSeconds = 0);
  // Checks a session token of this service; its claims ("sub" is the user id) or the reason.
  TokenCheck verifySessionToken(const std::string& token);

  // Blocks until every sign-in sent to the database server has its answer (false on
  // timeout); at once when the player signs in on this device.
  bool waitIdle(std::chrono::milliseconds timeout);

  // Drops in-memory state and pending completions (a clean slate).
  void reset();

  struct Impl;  // the state, defined with the service

 private:
  std::shared_ptr<Impl> impl_;
  std::filesystem::path folder_;
};

}  // namespace glimora::cloud
