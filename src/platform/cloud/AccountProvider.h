// The Google-account flow: the step before the authentication service that asks the player
// for an account and yields an id token for it.
//
// An AccountProvider is the source of accounts. The desktop host offers a local account
// chooser (LocalAccountProvider with the host's chooser UI); scenarios script each outcome
// (ScriptedAccountProvider, fed by the "account" step). The id token a provider yields has the
// issuer ACCOUNT_TOKEN_ISSUER and the requested web client id as its audience, and is what
// Auth::signInWithIdToken accepts: signed with the token secret (AuthToken.h) when the player
// signs in on this device, with the account issuer's key (below) against a database server.
//
// Completions run on the main thread in a later frame than the call (engine::MainThread).
// Main thread only.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Status.h"

namespace glimora::cloud {

inline constexpr const char* ACCOUNT_TOKEN_ISSUER = "accounts.glimora";
// Against a database server, the id tokens are ES256, signed with the P-256 private key in the
// file this setting names: the account issuer's own, made by the operator or a test (never
// shipped), whose public JWKS the server is given (README, "Several players").
inline constexpr const char* ACCOUNT_ISSUER_KEY_SETTING = "account_issuer_key_file";

// What the game asks of the flow.
struct AccountRequest {
  std::string webClientId;  // the OAuth web client id; becomes the id token's audience
  bool requestEmail = true;
  bool requestIdToken = true;
};

// The account the player chose.
struct GoogleAccount {
  std::string displayName;
  std::string email;
  std::string photoUrl;  // picture address, empty when the account has none
  std::string idToken;   // empty unless the request asked for one
};

enum class AccountOutcome { Success, Cancelled, Faulted };

struct AccountResult {
  AccountOutcome outcome = AccountOutcome::Faulted;
  GoogleAccount account;  // Success only
  std::string error;      // Faulted only: what went wrong, for the log
};

// An account as an account source knows it, before a token is issued.
struct AccountProfile {
  std::string displayName;
  std::string email;
  std::string photoUrl;
};

class AccountProvider {
 public:
  virtual ~AccountProvider() = default;
  // Asks for an account. `done` runs exactly once, on the main thread, in a later frame.
  virtual void signIn(const AccountRequest& request, std::function<void(AccountResult)> done) = 0;
  virtual void signOut() {}

  // The provider the game's Google sign-in uses. Starts as a LocalAccountProvider; a host or a
  // scenario replaces it. A clean slate (engine::Statics) restores the default.
  static AccountProvider& current();
  static void setCurrent(std::shared_ptr<AccountProvider> provider);

  // The result of choosing `profile` for `request`: a success carrying a freshly signed id
  // token (when asked for), or a fault naming what was wrong with the request, the profile or
  // the token secret. Shared by the providers below.
  static AccountResult issue(const AccountRequest& request, const AccountProfile& profile);
};

// Outcomes scripted in advance, used in order, one per sign-in. With none left a sign-in
// faults, saying that no outcome was scripted.
class ScriptedAccountProvider : public AccountProvider {
 public:
  struct Outcome {
    AccountOutcome outcome = AccountOutcome::Success;
    AccountProfile profile;  // Success
    std::string error;       // Faulted; a default message when empty
  };

  void push(Outcome outcome) { outcomes_.push_back(std::move(outcome)); }
  std::size_t pending() const { return outcomes_.size(); }
  void signIn(const AccountRequest& request, std::function<void(AccountResult)> done) override;

 private:
  std::deque<Outcome> outcomes_;
};

// The accounts kept on this machine, in <data folder>/accounts.json:
//   {"accounts": [{"name": "...", "email": "...", "picture": "..."}, ...]}
// The chooser (the account picker the game or host shows) is given the list and answers once
// with the index of the chosen account among the accounts on file *when it answers* (so an
// account it has just added with `addAccount` can be chosen), or with nothing when the player
// cancels. Without a chooser a single account on file is taken as chosen; with none or several
// the sign-in faults, saying why.
class LocalAccountProvider : public AccountProvider {
 public:
  static constexpr const char* FILE_NAME = "accounts.json";
  static constexpr std::size_t MAX_NAME_CHARACTERS = 64;
  static constexpr std::size_t MAX_EMAIL_BYTES = 254;  // the longest address mail can carry
  static constexpr std::size_t MAX_ACCOUNTS = 100;

  using Chooser = std::function<void(const std::vector<AccountProfile>& accounts,
                                     std::function<void(std::optional<std::size_t>)> answer)>;

  void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }
  bool hasChooser() const { return static_cast<bool>(chooser_); }
  void signIn(const AccountRequest& request, std::function<void(AccountResult)> done) override;

  // <data folder>/accounts.json.
  static std::filesystem::path filePath();
  // The accounts on file (none when there is no file), or an error naming the file and the
  // fault when it is malformed.
  static Result<std::vector<AccountProfile>> accountsOnFile();

  // Why `profile` cannot be added as a new account, in words for the player; empty when it
  // can. Wants a name of 1 to MAX_NAME_CHARACTERS characters without control characters, and
  // an e-mail address (local part, '@', a domain with a dot; no spaces) of at most
  // MAX_EMAIL_BYTES. Checks the fields only, not the file.
  static std::string checkNewAccount(const AccountProfile& profile);
  // Adds `profile` (name and e-mail trimmed of surrounding spaces) at the end of the accounts
  // on file and returns its index there. Refused, with the file left as it was, when the
  // profile fails `checkNewAccount`, the file is malformed, the address is already on file
  // (compared without case) or the list holds MAX_ACCOUNTS. The file is replaced whole (a
  // temporary file renamed over it), readable by its owner only, keeping any other fields.
  static Result<std::size_t> addAccount(AccountProfile profile);

 private:
  Chooser chooser_;
};

}  // namespace glimora::cloud
